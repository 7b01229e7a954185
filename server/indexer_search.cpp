/*
 * Searches the library and every configured Torznab indexer for a keyword, and pages the merged
 * list. Find searches the library, gets the keyword's Session under the object's lock and then
 * holds that session's own lock. Gather then queries, each on its own thread, every indexer that
 * may still add rows. Each Gathered keeps one indexer's rows, next offset and end flags across
 * pages, and every row records the round that fetched it. Find hands the rows of the indexers that
 * did not fail to MergeSearchRows.
 */
#include "server/indexer_search.h"

#include <algorithm>
#include <set>
#include <thread>

#include "server/ids.h"

namespace vidmora::server {

// Rows are sorted through pointers, so a row is copied only when it is kept. The library's hashes
// enter the seen set first, so an indexer row for a torrent the library already lists is dropped,
// and of two indexer rows with one hash only the first in sorted order stays.
SearchAnswer MergeSearchRows(std::vector<SearchHit> library_hits, const std::vector<std::vector<IndexerRow>>& indexer_rows,
                             std::size_t still_held) {
    std::vector<const IndexerRow*> rows;
    for (const auto& answer : indexer_rows)
        for (const IndexerRow& row : answer) rows.push_back(&row);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const IndexerRow* a, const IndexerRow* b) {
                         return a->round != b->round ? a->round < b->round : a->seeders > b->seeders;
                     });
    SearchAnswer merged;
    merged.hits = std::move(library_hits);
    std::set<std::string> seen;
    for (const SearchHit& hit : merged.hits) seen.insert(AsciiUpper(hit.hash));
    for (const IndexerRow* row : rows)
        if (seen.insert(row->hit.hash).second) merged.hits.push_back(row->hit);
    // The total counts the merged hits plus what the indexers still hold, so the pager can offer
    // pages not fetched yet.
    merged.total = merged.hits.size() + still_held;
    return merged;
}

IndexerSearch::IndexerSearch(const Library& library, TorznabOptions options, LogFunction log,
                             KnownTorrentFunction known)
    : library_(library), options_(std::move(options)), log_(std::move(log)), torrents_(options_.limits.torrentCacheBytes) {
    for (const TorznabIndexer& indexer : options_.indexers)
        clients_.push_back(std::make_unique<TorznabClient>(indexer, options_.limits, torrents_, log_, known));
}

IndexerSearch::~IndexerSearch() { Stop(); }

void IndexerSearch::Stop() { stop_.request_stop(); }

std::shared_ptr<IndexerSearch::Session> IndexerSearch::SessionFor(const std::string& keyword) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    // Expired sessions go first, so a stale keyword starts again at round zero. An erased session
    // stays alive for any Find still holding its shared_ptr.
    std::erase_if(sessions_, [&](const auto& entry) { return now - entry.second->created > options_.keep; });
    auto it = sessions_.find(keyword);
    if (it != sessions_.end()) return it->second;
    if (sessions_.size() >= options_.keywords) {
        auto oldest = std::min_element(sessions_.begin(), sessions_.end(), [](const auto& a, const auto& b) {
            return a.second->created < b.second->created;
        });
        sessions_.erase(oldest);
    }
    auto session = std::make_shared<Session>();
    session->created = now;
    session->indexers.resize(clients_.size());
    sessions_.emplace(keyword, session);
    return session;
}

void IndexerSearch::Gather(Session& session, const std::string& keyword, std::size_t wanted) {
    const int round = session.rounds++;
    // The jthreads join when this vector leaves scope, so Gather returns only after every query
    // has ended. This keeps the captured references to g and keyword valid, and each thread writes
    // only its own Gathered.
    std::vector<std::jthread> queries;
    for (std::size_t i = 0; i < clients_.size(); ++i) {
        Gathered& g = session.indexers[i];
        if (g.failed || g.exhausted || (g.asked && g.rows.size() >= wanted)) continue;
        // A far page asks for what it needs, but no more than a sane answer holds.
        const std::size_t missing = wanted > g.rows.size() ? wanted - g.rows.size() : 0;
        // Example: wanted 60 with 15 rows held gives missing 45, which is asked for as max(askFor,
        // 45); a missing count of 5000 is capped at 1000 unless askFor is larger.
        const std::size_t limit = std::max(options_.limits.askFor, std::min<std::size_t>(missing, 1000));
        queries.emplace_back([this, &g, &keyword, limit, round, client = clients_[i].get()] {
            IndexerAnswer answer = client->Ask(keyword, g.nextOffset, limit, stop_.get_token());
            g.asked = true;
            if (!answer.error.empty()) {
                g.failed = true;
                if (log_ && !stop_.stop_requested())
                    log_("torznab " + client->Name() + ": " + answer.error + "; its items are left out");
                return;
            }
            g.nextOffset += answer.items;
            if (answer.total) g.total = answer.total;
            // An indexer that ignores the offset answers what it gave
            // before: nothing new, so nothing more to ask it for.
            std::set<std::string> had;
            for (const IndexerRow& row : g.rows) had.insert(row.hit.hash);
            std::size_t fresh = 0;
            for (IndexerRow& row : answer.rows) {
                if (had.count(row.hit.hash)) continue;
                ++fresh;
                row.round = round;
                g.rows.push_back(std::move(row));
            }
            // An indexer is exhausted when its answer came short of the limit, when the offset
            // reached its stated total, or when a later query brought no new hash.
            g.exhausted = answer.items < limit || (g.total && g.nextOffset >= *g.total) || (g.nextOffset > answer.items && fresh == 0);
        });
    }
}

SearchAnswer IndexerSearch::Find(const std::string& keyword, int page) {
    std::vector<SearchHit> library_hits = SearchLibrary(library_, keyword);
    if (stop_.stop_requested()) return LibraryAnswer(std::move(library_hits));
    std::shared_ptr<Session> session = SessionFor(keyword);
    std::lock_guard lock(session->mutex);
    const std::size_t shown = static_cast<std::size_t>(page) * kResultsPerPage;
    // The indexers must supply the rows the pages show beyond the library hits. Example: page 3 at
    // 20 results per page with 10 library hits asks each indexer for 50.
    Gather(*session, keyword, shown > library_hits.size() ? shown - library_hits.size() : 0);

    std::vector<std::vector<IndexerRow>> rows;
    std::size_t still_held = 0;
    for (const Gathered& g : session->indexers) {
        if (g.failed) continue;
        rows.push_back(g.rows);
        // An indexer that is not exhausted adds its stated remainder (a total of 300 at offset 100
        // adds 200), or one askFor when it gave no total.
        if (!g.exhausted)
            still_held += g.total && *g.total > g.nextOffset ? static_cast<std::size_t>(*g.total - g.nextOffset)
                                                             : options_.limits.askFor;
    }
    return MergeSearchRows(std::move(library_hits), rows, still_held);
}

}  // namespace vidmora::server
