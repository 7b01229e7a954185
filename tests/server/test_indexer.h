// A Torznab indexer on loopback for tests (cpp-httplib): "/api" answers what
// the test's function gives for the query, after an optional delay, and
// "/files/<name>" serves files the test added (.torrent files). Every query
// is recorded.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/loopback_http.h"

namespace vidmora::server::test {

struct IndexerQuery {
    std::string keyword, key, type;
    std::size_t offset = 0, limit = 0;
};

class TestIndexer {
public:
    using Answer = std::function<std::string(const IndexerQuery& query)>;
    explicit TestIndexer(Answer answer, std::chrono::milliseconds delay = std::chrono::milliseconds(0));

    // The address to give the server (it adds "/api").
    std::string Address() const { return http_.Url(""); }
    std::string FileUrl(const std::string& name) const { return http_.Url("/files/" + name); }
    void AddFile(const std::string& name, std::string bytes);
    // /files/<name> answers 302 to `location` (Jackett's download address of
    // a magnet-only item does that).
    void AddRedirect(const std::string& name, std::string location);
    std::vector<IndexerQuery> Queries() const;
    int Fetches(const std::string& name) const;  // of /files/<name>

private:
    Answer answer_;
    std::chrono::milliseconds delay_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::map<std::string, int> fetches_;
    std::map<std::string, std::string> redirects_;
    std::vector<IndexerQuery> queries_;
    vidmora::testing::LoopbackHttpServer http_;
};

// A feed document around the items' XML, with the torznab and newznab
// namespaces declared; `total` adds the newznab:response element.
std::string TorznabDocument(const std::string& items, long long total = -1);

// One item with an infohash attribute, its size and seeders.
std::string HashItem(const std::string& title, const std::string& hash, unsigned long long size, int seeders);

// Answers `count` numbered items "Item 001" … (hashes Sha1Hex("item n"),
// seeders falling, so the merged order is the numbered one), paged by the
// query's offset and limit.
TestIndexer::Answer NumberedItems(int count, bool say_total = false);
std::string NumberedHash(int n);

}  // namespace vidmora::server::test
