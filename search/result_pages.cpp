/*
 * Turns a fetched result page of either site into three result lists and, on a search's first
 * page, the last-page text. ReadResultPage decodes the body once. For site one it reads the pager
 * and scrapes the table from the decoded text. For site two it first strips full-width colons and
 * slashes, then reads the pager and the items from that stripped text.
 */
#include "search/result_pages.h"

#include "text/encoding.h"
#include "text/gbk_text.h"
#include "text/percent_coding.h"
#include "text/text_between.h"

namespace vidmora {
namespace {

// Removes every occurrence of `what`, stepping over GBK characters whole so
// that the trail byte of one character and the lead byte of the next are
// never read as a full-width colon.
Text RemoveEvery(const Text& text, std::string_view what) {
    Text out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, what.size(), what) == 0) {
            i += what.size();
            continue;
        }
        // A lead byte that has a byte after it is copied as a pair; a lead byte that ends the text
        // is copied alone.
        const std::size_t step = IsGbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        out.append(text, i, step);
        i += step;
    }
    return out;
}

TextList AllBetween(const Text& source, std::string_view left, std::string_view right) {
    TextList found;
    // Every text between the two markers is collected, in page order.
    TextBetween(source, left, right, BetweenMode::kAll, &found);
    return found;
}

}  // namespace

Text SearchPageText(const ByteArray& body) { return PercentDecode(CutAtZero(body)); }

std::optional<Text> SiteOneLastPage(const Text& page) {
    // The pager's last link names the last page: links "&page=2\"" through "&page=15\"" give "15".
    TextList links = AllBetween(page, "&page=", "\"");
    if (links.Empty()) return std::nullopt;
    return links.Item(links.Count());
}

SearchResults ScrapeSiteOne(const Text& page) {
    static const Text kTableStart = Gbk(">播放</th>");
    const Text table = TextBetween(page, kTableStart, ">Copyright");
    SearchResults results;
    // Each field is cut within its own row, so a row missing a field adds an empty text and all
    // three lists still grow by one.
    for (const Text& row : AllBetween(table, "<td class=\"t_\"><", "magnet")) {
        results.names.Add(TextBetween(row, "\" target=\"_blank\">", "</a"));
        results.hashes.Add(TextBetween(row, "/view/", "\" "));
        results.sizes.Add(TextBetween(row, "<td>", "</td>"));
    }
    return results;
}

Text StripSiteTwoPage(const Text& page) {
    static const Text kFullWidthColon = Gbk("：");
    // Colons are removed from the whole page first, then slashes.
    return RemoveEvery(RemoveEvery(page, kFullWidthColon), "/");
}

Text SiteTwoLastPage(const Text& stripped) {
    static const Text kPageWordOne = Gbk("页1");
    static const Text kPageWord = Gbk("页");
    return TextBetween(stripped, kPageWordOne, kPageWord);
}

SearchResults ScrapeSiteTwo(const Text& stripped) {
    static const Text kSizeStart = Gbk("放\"><a>");
    SearchResults results;
    for (const Text& found : AllBetween(stripped, "href=\"magnet", "<img src=")) {
        // In a magnet link the colons of "xt=urn:btih:" and the "&" before
        // "dn=" are gone now, so the hash stands between these two markers.
        const Text item = RemoveEvery(RemoveEvery(found, "&"), ":");
        // For example, "xt=urn:btih:ABC&dn=x" reads "xt=urnbtihABCdn=x" here, which gives "ABC".
        results.hashes.Add(TextBetween(item, "xt=urnbtih", "dn="));
        results.names.Add(TextBetween(item, " title=\"", "\">"));
    }
    // The sizes are counted apart from the items, so their count need not match the other two
    // lists.
    results.sizes = AllBetween(stripped, kSizeStart, "<a hr");
    return results;
}

Text PageLabelText(const Text& page, const Text& lastPage) { return page + "\\" + lastPage; }

ResultPage ReadResultPage(SearchSite site, const ByteArray& body, bool firstPage) {
    ResultPage read;
    const Text page = SearchPageText(body);
    if (site == SearchSite::kOne) {
        if (firstPage) {
            read.lastPage = SiteOneLastPage(page);
            // Only site one reports nothing found, and only from its first page; for site two this
            // flag stays false.
            read.nothingFound = !read.lastPage;
        }
        read.results = ScrapeSiteOne(page);
    } else {
        const Text stripped = StripSiteTwoPage(page);
        // On a first page this always sets lastPage, to an empty text when the pager is missing,
        // and that text then replaces the stored last page.
        if (firstPage) read.lastPage = SiteTwoLastPage(stripped);
        read.results = ScrapeSiteTwo(stripped);
    }
    return read;
}

}  // namespace vidmora
