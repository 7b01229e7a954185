// A fetched page of search results: any bytes a search site (or something
// posing as one) sends back. Both sites' scrapers read it, as a first page
// and as a later one, and every row a site-one page gives must keep its
// name, hash and size lists in step, as the result list relies on that.
#include <cstdint>
#include <cstdlib>

#include "search/result_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vidmora;
    const ByteArray body(reinterpret_cast<const char*>(data), size);
    for (const SearchSite site : {SearchSite::kOne, SearchSite::kTwo}) {
        for (const bool firstPage : {true, false}) {
            const ResultPage read = ReadResultPage(site, body, firstPage);
            const SearchResults& r = read.results;
            if (r.names.Count() != r.hashes.Count()) std::abort();
            if (site == SearchSite::kOne && r.sizes.Count() != r.names.Count()) std::abort();
            if (read.lastPage) PageLabelText("1", *read.lastPage);
        }
    }
    return 0;
}
