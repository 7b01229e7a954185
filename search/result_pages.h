// Reading the two sites' result pages. The client does not parse HTML: it
// cuts a page with fixed markers (letter case ignored) into rows and takes a
// name, an info-hash and a size from each. The companion server writes its
// pages to fit exactly these markers (server/search_pages.h).
//
// Stateless; the search worker calls these on its own thread.
#pragma once

#include <optional>

#include "search/search_state.h"
#include "text/text.h"

namespace vidmora {

// A fetched body as the scrapers read it: up to its first zero byte, with
// every percent code decoded so that encoded magnet links become plain.
Text SearchPageText(const ByteArray& body);

// Site one names its last page in the last "&page=N\"" link of the pager;
// a search without results has no page link at all (no value then).
std::optional<Text> SiteOneLastPage(const Text& page);
// The results table lies between its header's ">播放</th>" and the footer's
// ">Copyright"; each row runs from `<td class="t_"><` to the next "magnet".
// A missing field leaves an empty entry, so the three lists stay in step.
SearchResults ScrapeSiteOne(const Text& page);

// Site two is read once every full-width colon and every "/" is gone.
Text StripSiteTwoPage(const Text& page);
// The pager "当前页：1/7页" reads "当前页17页" once stripped: on the first page
// the last page stands between "页1" and "页".
Text SiteTwoLastPage(const Text& stripped);
// Items run from `href="magnet` to the next `<img src=`; the sizes are cut
// from the whole page apart from them.
SearchResults ScrapeSiteTwo(const Text& stripped);

// The page label: the page, a backslash and the last page ("2\15").
Text PageLabelText(const Text& page, const Text& lastPage);

// What the worker makes of a fetched page, for the UI thread to apply.
struct ResultPage {
    SearchResults results;
    // Set when this was the first page of a search and it named a last page.
    std::optional<Text> lastPage;
    // The first page of a site-one search had no page links.
    bool nothingFound = false;
};
ResultPage ReadResultPage(SearchSite site, const ByteArray& body, bool firstPage);

}  // namespace vidmora
