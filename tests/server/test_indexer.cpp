/*
 * Runs a Torznab indexer on loopback for tests. The /api handler reads each query's parameters,
 * records the query under the mutex, optionally sleeps, and replies with whatever the test's
 * Answer function builds. The /files/ handler counts each fetch by name, then replies with an
 * added redirect if there is one, else the added bytes, else 404. Both handlers and all accessors
 * share one mutex, so files and redirects can be added after the server has started. The free
 * functions build feed XML, and NumberedItems returns an Answer that pages a fixed numbered list
 * by offset and limit.
 */
#include "tests/server/test_indexer.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "server/ids.h"

namespace vidmora::server::test {

TestIndexer::TestIndexer(Answer answer, std::chrono::milliseconds delay) : answer_(std::move(answer)), delay_(delay) {
    http_.server().Get("/api", [this](const httplib::Request& request, httplib::Response& response) {
        IndexerQuery query;
        query.type = request.get_param_value("t");
        query.keyword = request.get_param_value("q");
        query.key = request.get_param_value("apikey");
        // The "0" prefix turns a missing parameter into "0", since std::stoul would throw on an
        // empty string. "20" becomes "020", which still gives 20.
        query.offset = std::stoul("0" + request.get_param_value("offset"));
        query.limit = std::stoul("0" + request.get_param_value("limit"));
        {
            // The lock covers only the push. The Answer call and the delay run outside it, so
            // Queries() can already see a query whose reply is still delayed.
            std::lock_guard lock(mutex_);
            queries_.push_back(query);
        }
        if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
        response.set_content(answer_(query), "application/rss+xml; charset=utf-8");
    });
    http_.server().Get(R"(/files/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        // The fetch is counted before the redirect and 404 checks, so redirected and missing names
        // are counted too.
        ++fetches_[request.matches[1].str()];
        if (auto redirect = redirects_.find(request.matches[1].str()); redirect != redirects_.end()) {
            response.set_redirect(redirect->second);
            return;
        }
        auto it = files_.find(request.matches[1].str());
        if (it == files_.end()) {
            response.status = 404;
            return;
        }
        response.set_content(it->second, "application/x-bittorrent");
    });
    http_.Start();
}

void TestIndexer::AddFile(const std::string& name, std::string bytes) {
    std::lock_guard lock(mutex_);
    files_[name] = std::move(bytes);
}

void TestIndexer::AddRedirect(const std::string& name, std::string location) {
    std::lock_guard lock(mutex_);
    redirects_[name] = std::move(location);
}

std::vector<IndexerQuery> TestIndexer::Queries() const {
    std::lock_guard lock(mutex_);
    return queries_;
}

int TestIndexer::Fetches(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = fetches_.find(name);
    return it == fetches_.end() ? 0 : it->second;
}

std::string TorznabDocument(const std::string& items, long long total) {
    std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\" "
        "xmlns:torznab=\"http://torznab.com/schemas/2015/feed\" "
        "xmlns:newznab=\"http://www.newznab.com/DTD/2010/feeds/attributes/\">\n<channel>\n<title>Test</title>\n";
    // A negative total leaves out the newznab:response element, so the feed states no total.
    if (total >= 0) document += "<newznab:response offset=\"0\" total=\"" + std::to_string(total) + "\"/>\n";
    return document + items + "</channel>\n</rss>\n";
}

std::string HashItem(const std::string& title, const std::string& hash, unsigned long long size, int seeders) {
    return "<item><title>" + title + "</title><size>" + std::to_string(size) +
           "</size><torznab:attr name=\"infohash\" value=\"" + hash +
           "\"/><torznab:attr name=\"seeders\" value=\"" + std::to_string(seeders) + "\"/></item>\n";
}

std::string NumberedHash(int n) { return Sha1Hex("item " + std::to_string(n)); }

TestIndexer::Answer NumberedItems(int count, bool say_total) {
    return [count, say_total](const IndexerQuery& query) {
        std::string items;
        const int first = static_cast<int>(query.offset);
        // A limit of 0 means 100. For example, count 35, offset 10 and limit 19 give first 10 and
        // end min(35, 29) = 29, so items 11 to 29 are sent.
        const int end = std::min<int>(count, first + static_cast<int>(query.limit == 0 ? 100 : query.limit));
        for (int n = first + 1; n <= end; ++n) {
            char title[32];
            std::snprintf(title, sizeof title, "Item %03d", n);
            // Size grows and seeders fall with n, so sorting by seeders keeps the numbered order.
            items += HashItem(title, NumberedHash(n), 1000ull * static_cast<unsigned long long>(n), 10000 - n);
        }
        return TorznabDocument(items, say_total ? count : -1);
    };
}

}  // namespace vidmora::server::test
