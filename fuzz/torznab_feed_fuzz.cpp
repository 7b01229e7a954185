// An indexer's answer: any bytes a Torznab indexer (or something posing as
// one) sends back. The feed is read, its items become rows, and the rows are
// written into both search sites' pages; the client's own scrapers must then
// read back exactly the rows' hashes, in order, whatever the titles, sizes
// and magnet links held.
#include <cstdint>
#include <cstdlib>

#include "search/result_pages.h"
#include "server/ids.h"
#include "server/search_pages.h"
#include "server/torznab_feed.h"
#include "text/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vidmora;
    const std::string document(reinterpret_cast<const char*>(data), size);
    const server::TorznabFeed feed = server::ReadTorznabFeed(document);
    if (!feed.error.empty() && !feed.items.empty()) std::abort();
    server::SearchAnswer answer;
    for (const server::TorznabItem& item : feed.items) {
        if (item.hash.empty() && item.torrentAddress.empty()) std::abort();
        if (item.hash.empty() || answer.hits.size() == server::kResultsPerPage) continue;
        if (!server::IsHex(item.hash, 40) || item.hash != AsciiUpper(item.hash)) std::abort();
        answer.hits.push_back(server::RowOfItem(item, feed.trackers));
    }
    answer.total = answer.hits.size();
    const std::string pages[] = {server::SiteOnePage("k", 1, answer), server::SiteTwoPage("k", 1, answer)};
    for (const SearchSite site : {SearchSite::kOne, SearchSite::kTwo}) {
        const std::string& page = pages[site == SearchSite::kOne ? 0 : 1];
        const SearchResults read = ReadResultPage(site, Utf8ToGbkText(page), true).results;
        if (read.hashes.Count() != answer.hits.size()) std::abort();
        for (std::size_t i = 0; i < answer.hits.size(); ++i)
            if (read.hashes.Item(i + 1) != answer.hits[i].hash) std::abort();
    }
    return 0;
}
