// The search behind both search sites once Torznab indexers are set: the
// library's own hits first, then what the indexers found, by seeders (most
// first), a torrent the list already holds (same info-hash) left out.
//
// A keyword's first page asks every indexer at once for its first items; a
// later page that needs more asks again, with the offset where the last
// answer ended. What the indexers answered is kept per keyword for a while
// (`keep`), so paging does not ask again for what it has. An indexer that
// fails (no answer in time, an error document, not a feed) adds nothing to
// that keyword's list, is named once in the log and is not asked again for
// it. While an indexer may hold more than it gave, the pager counts what it
// said it holds (or one more query's worth when it did not say).
//
// Thread contract: Find is called on the HTTP side's connection threads,
// several at once; it blocks only its caller (at most about the indexers'
// time limit for each query it has to make). Two pages of one keyword asked
// at once wait for each other instead of asking twice. Stop, from any
// thread, ends every query at once; later searches find the library only.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "server/library.h"
#include "server/search_pages.h"
#include "server/torznab_client.h"

namespace vidmora::server {

struct TorznabOptions {
    std::vector<TorznabIndexer> indexers;
    TorznabLimits limits;
    std::chrono::milliseconds keep{std::chrono::minutes(5)};  // how long a keyword's answers are reused
    std::size_t keywords = 64;                               // keywords kept at most
};

class IndexerSearch {
public:
    using LogFunction = TorznabClient::LogFunction;
    using KnownTorrentFunction = TorznabClient::KnownTorrentFunction;

    IndexerSearch(const Library& library, TorznabOptions options, LogFunction log, KnownTorrentFunction known);
    ~IndexerSearch();
    IndexerSearch(const IndexerSearch&) = delete;
    IndexerSearch& operator=(const IndexerSearch&) = delete;

    SearchAnswer Find(const std::string& keyword_utf8, int page);
    void Stop();

private:
    struct Gathered {
        std::vector<IndexerRow> rows;
        std::size_t nextOffset = 0;
        bool asked = false;
        bool exhausted = false;
        bool failed = false;
        std::optional<std::uint64_t> total;
    };
    struct Session {
        std::mutex mutex;
        std::chrono::steady_clock::time_point created;
        std::vector<Gathered> indexers;
        int rounds = 0;
    };

    std::shared_ptr<Session> SessionFor(const std::string& keyword);
    void Gather(Session& session, const std::string& keyword, std::size_t wanted);

    const Library& library_;
    TorznabOptions options_;
    LogFunction log_;
    TorrentFileCache torrents_;
    std::vector<std::unique_ptr<TorznabClient>> clients_;
    std::stop_source stop_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Session>> sessions_;
};

// The library's hits, then the indexers' rows: those of an earlier round of
// queries before those of a later one (so the pages already shown keep their
// rows), within a round by seeders (for equal counts the indexers' order,
// then each answer's), without a hash seen before. The total adds what the indexers still hold.
SearchAnswer MergeSearchRows(std::vector<SearchHit> library_hits, const std::vector<std::vector<IndexerRow>>& indexer_rows,
                             std::size_t still_held);

}  // namespace vidmora::server
