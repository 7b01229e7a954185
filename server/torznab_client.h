// Asking one Torznab indexer (Jackett, Prowlarr, …) for a keyword over HTTP,
// and fetching the .torrent files of items that name no hash.
//
// One query is `<address>/api?t=search&q=KEYWORD&apikey=KEY&offset=N&limit=M`
// (an address that already ends in "/api" is used as it stands). The query
// and every .torrent fetched for its items share one time limit; answers and
// .torrent files are bounded in size. A .torrent is read by libtorrent, which
// gives the SHA-1 of its info dictionary; fetched torrents are kept by
// address (bounded in bytes) and handed on through `known`, so that playing
// such a row needs no metadata from its peers.
//
// Thread contract: Ask may be called from several threads at once (the
// torrent cache locks for itself); it blocks its caller until the answer is
// read or the time limit passes, and ends at once when `stop` is requested.
// `log` and `known` are called on the asking thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "server/search_pages.h"

namespace vidmora::server {

struct TorznabIndexer {
    std::string address;  // e.g. http://127.0.0.1:9117/api/v2.0/indexers/all/results/torznab
    std::string key;      // the indexer's API key; may be empty
};

struct TorznabLimits {
    std::chrono::milliseconds time{std::chrono::seconds(10)};  // per indexer and query
    std::size_t answerBytes = 8u << 20;
    std::size_t torrentBytes = 4u << 20;
    std::size_t torrentCacheBytes = 64u << 20;
    unsigned torrentsAtOnce = 8;  // .torrent fetches of one query running together
    std::size_t askFor = 100;     // items asked for at least, per query
};

// A row of an indexer, with what the merge needs.
struct IndexerRow {
    SearchHit hit;
    long long seeders = -1;
    int round = 0;  // which query of the keyword found it (pages already shown keep their rows)
};

struct IndexerAnswer {
    std::string error;  // empty when the indexer answered a feed
    std::vector<IndexerRow> rows;
    std::size_t items = 0;  // items in the answer, kept or not: the next offset moves on by this
    std::optional<std::uint64_t> total;
};

// The hash and the bytes of a .torrent, by the address it came from.
class TorrentFileCache {
public:
    explicit TorrentFileCache(std::size_t capacity_bytes) : capacity_(capacity_bytes) {}
    struct Entry {
        std::string hash;
        std::string metainfo;
    };
    std::optional<Entry> Find(const std::string& address);
    void Keep(const std::string& address, Entry entry);

private:
    std::mutex mutex_;
    std::size_t capacity_;
    std::size_t bytes_ = 0;
    std::list<std::string> order_;  // most recently used first
    std::map<std::string, std::pair<Entry, std::list<std::string>::iterator>> entries_;
};

// The info-hash of a .torrent's bytes (40 upper-case hex digits); nothing
// when libtorrent cannot read them as a torrent.
std::optional<std::string> TorrentFileHash(std::string_view metainfo);

// The query's address for that indexer.
std::string TorznabQueryAddress(const TorznabIndexer& indexer, std::string_view keyword_utf8, std::size_t offset,
                                std::size_t limit);

// The indexer as the log names it: its address without the key.
std::string TorznabIndexerName(const TorznabIndexer& indexer);

class TorznabClient {
public:
    using LogFunction = std::function<void(const std::string&)>;
    using KnownTorrentFunction = std::function<void(const std::string& hash, const std::string& metainfo)>;

    TorznabClient(TorznabIndexer indexer, TorznabLimits limits, TorrentFileCache& torrents, LogFunction log,
                  KnownTorrentFunction known);

    IndexerAnswer Ask(std::string_view keyword_utf8, std::size_t offset, std::size_t limit, std::stop_token stop);

    const TorznabIndexer& Indexer() const { return indexer_; }
    std::string Name() const { return TorznabIndexerName(indexer_); }

private:
    TorznabIndexer indexer_;
    TorznabLimits limits_;
    TorrentFileCache& torrents_;
    LogFunction log_;
    KnownTorrentFunction known_;
};

}  // namespace vidmora::server
