// The two sites' result pages, cut with their markers: small pages written
// the way the companion server writes them, and the ways a page can go wrong.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "search/result_pages.h"
#include "text/encoding.h"

namespace vidmora {
namespace {

using ::testing::ElementsAre;

// Four distinct 40-digit hex hashes, so each result can be traced to its row.
const Text kHashA = "0123456789ABCDEF0123456789ABCDEF01234567";
const Text kHashB = "89ABCDEF0123456789ABCDEF0123456789ABCDEF";
const Text kHashC = "FEDCBA9876543210FEDCBA9876543210FEDCBA98";
const Text kHashD = "00112233445566778899AABBCCDDEEFF00112233";

std::vector<Text> Items(const TextList& list) { return list.Items(); }

// A site-one row as the server writes it; the magnet link ends the row.
Text SiteOneRow(const Text& hash, const Text& name, const Text& size) {
    // The hash appears twice, in the view link and in the magnet link; the name and size are
    // placed as given.
    return "<tr><td class=\"t_\"><a href=\"/view/" + hash + "\" target=\"_blank\">" + name + "</a></td><td>" + size +
           "</td><td><a href=\"magnet:?xt=urn:btih:" + hash + "&dn=x\">" + Gbk("播放") + "</a></td></tr>\n";
}

// The header row uses th cells rather than the marked td, and the pager and a footer come after
// the table.
Text SiteOnePage(const Text& rows, const Text& pager) {
    return "<html><body><table>\n<tr><th>" + Gbk("名称") + "</th><th>" + Gbk("大小") + "</th><th>" + Gbk("播放") +
           "</th></tr>\n" + rows + "</table>\n<div class=\"pager\">" + pager +
           "</div>\n<div class=\"footer\">Copyright Vidmora</div></body></html>\n";
}

// The current page is bold and every other page is a link. Pager(2, 3) gives a link to 1, a bold 2
// and a link to 3.
Text Pager(int page, int last) {
    Text out;
    for (int p = 1; p <= last; ++p)
        out += p == page ? "<b>" + std::to_string(p) + "</b> "
                         : "<a href=\"/?keyword=%41&page=" + std::to_string(p) + "\">" + std::to_string(p) + "</a> ";
    return out;
}

TEST(SiteOnePageTest, EveryRowGivesItsNameHashAndSizeTheLastRowIncluded) {
    const Text page = SiteOnePage(SiteOneRow(kHashA, Gbk("第一部"), "1.2 GB") + SiteOneRow(kHashB, "Two", "700 MB") +
                                      SiteOneRow(kHashC, "Three", "4 GB"),
                                  Pager(1, 3));
    SearchResults r = ScrapeSiteOne(page);
    EXPECT_THAT(Items(r.names), ElementsAre(Gbk("第一部"), "Two", "Three"));
    EXPECT_THAT(Items(r.hashes), ElementsAre(kHashA, kHashB, kHashC));
    EXPECT_THAT(Items(r.sizes), ElementsAre("1.2 GB", "700 MB", "4 GB"));
}

// The first occurrence of each marker is replaced by its upper-case form of the same length. The
// first "</a>" follows the name and the first "<td>" opens the size cell, so those are the cells
// changed.
TEST(SiteOnePageTest, MarkersAreFoundInAnyLetterCase) {
    Text row = SiteOneRow(kHashA, "Loud", "1.0 KB");
    for (const char* tag : {"<td class=\"t_\">", "target=\"_blank\"", "</a>", "<td>"}) {
        Text upper = tag;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        row.replace(row.find(tag), upper.size(), upper);
    }
    SearchResults r = ScrapeSiteOne(SiteOnePage(row, Pager(1, 1)));
    EXPECT_THAT(Items(r.names), ElementsAre("Loud"));
    EXPECT_THAT(Items(r.sizes), ElementsAre("1.0 KB"));
}

// With the hash and size missing from the middle row, names and hashes still have three entries
// each, with an empty hash in the middle. Sizes also keeps three entries, ending in "3 MB".
TEST(SiteOnePageTest, AMissingFieldLeavesAnEmptyEntrySoTheListsStayInStep) {
    // The second row lost its size cell and its view link.
    const Text broken = "<tr><td class=\"t_\"><a href=\"#\" target=\"_blank\">NoHash</a></td><td><a href=\"magnet:?\">";
    SearchResults r = ScrapeSiteOne(
        SiteOnePage(SiteOneRow(kHashA, "One", "1 MB") + broken + SiteOneRow(kHashC, "Three", "3 MB"), Pager(1, 1)));
    EXPECT_THAT(Items(r.names), ElementsAre("One", "NoHash", "Three"));
    EXPECT_THAT(Items(r.hashes), ElementsAre(kHashA, "", kHashC));
    EXPECT_EQ(r.sizes.Count(), 3u);
    EXPECT_EQ(r.sizes.Item(3), "3 MB");
}

// An empty page, a table with only its header, and rows that sit outside any table must all give
// nothing.
TEST(SiteOnePageTest, PagesWithoutRowsGiveEmptyLists) {
    const Text withoutTable = "<html><body><p>" + SiteOneRow(kHashA, "Outside", "1 MB") + "</p></body></html>";
    for (const Text& page : {Text(), SiteOnePage("", ""), withoutTable}) {
        SearchResults r = ScrapeSiteOne(page);
        EXPECT_TRUE(r.names.Empty() && r.hashes.Empty() && r.sizes.Empty()) << page;
    }
}

// A pager holding a single bold page, or no pager at all, names no last page.
TEST(SiteOnePageTest, TheLastPageLinkNamesTheLastPage) {
    struct Case {
        Text pager;
        std::optional<Text> last;
    } cases[] = {
        {Pager(1, 15), "15"},
        {Pager(15, 15), "14"},  // on the last page the last link is the one before it
        {Pager(2, 3) + "<a href=\"/?keyword=%41&page=3\">" + Gbk("尾页") + "</a>", "3"},
        {"", std::nullopt},     // a search without results has no page link
        {"<b>1</b>", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SiteOneLastPage(SiteOnePage("", c.pager)), c.last) << c.pager;
}

// A site-two item as the server writes it (before the client strips it).
Text SiteTwoItem(const Text& hash, const Text& name, std::optional<Text> size) {
    Text out = "<li><a href=\"magnet:?xt=urn:btih:" + hash + "&dn=" + name + "\" title=\"" + name +
               "\"><img src=\"/static/film.png\" alt=\"\">" + name + "</a>\n<span class=\"info\">" + Gbk("大小：");
    if (size) out += "<a class=\"play\" title=\"" + Gbk("点击播放") + "\"></a>" + *size;
    return out + "<a href=\"/detail/" + hash + ".html\">" + Gbk("详情") + "</a></span></li>\n";
}

// The pager text holds the page and the last page as "p/l" between GBK words, and the item list
// follows it.
Text SiteTwoPage(int page, int last, const Text& items) {
    return "<html><body><div class=\"pager\">" + Gbk("当前页：") + std::to_string(page) + "/" + std::to_string(last) +
           Gbk("页") + "</div>\n<ul>\n" + items + "</ul></body></html>\n";
}

// Names and hashes keep four entries while sizes keep three, so the lists fall out of step after
// the third item. The last page comes from the pager's 7.
TEST(SiteTwoPageTest, FourItemsWithThreeSizesKeepTheSizesApart) {
    const Text page = SiteTwoPage(1, 7,
                                  SiteTwoItem(kHashA, Gbk("甲片"), "1.2 GB") + SiteTwoItem(kHashB, "Bee", "700 MB") +
                                      SiteTwoItem(kHashC, "Sea", std::nullopt) + SiteTwoItem(kHashD, "Dee", "4 GB"));
    const Text stripped = StripSiteTwoPage(page);
    SearchResults r = ScrapeSiteTwo(stripped);
    EXPECT_THAT(Items(r.names), ElementsAre(Gbk("甲片"), "Bee", "Sea", "Dee"));
    EXPECT_THAT(Items(r.hashes), ElementsAre(kHashA, kHashB, kHashC, kHashD));
    // The sizes are cut from the whole page: the third item has none, so
    // the fourth item's size is the third entry.
    EXPECT_THAT(Items(r.sizes), ElementsAre("1.2 GB", "700 MB", "4 GB"));
    EXPECT_EQ(SiteTwoLastPage(stripped), "7");
}

TEST(SiteTwoPageTest, ThePagerNamesTheLastPageOnTheFirstPage) {
    struct Case {
        int page, last;
        Text expected;
    } cases[] = {{1, 7, "7"}, {1, 1, "1"}, {1, 12, "12"}, {1, 100, "100"}};
    // Only first pages are built here, and a page without a pager gives an empty string.
    for (const Case& c : cases)
        EXPECT_EQ(SiteTwoLastPage(StripSiteTwoPage(SiteTwoPage(c.page, c.last, ""))), c.expected) << c.last;
    EXPECT_EQ(SiteTwoLastPage(StripSiteTwoPage("<html>no pager</html>")), "");
}

// The full-width colon and the slash are removed, so "3/9" becomes "39" and "</a>" becomes "<a>".
// The joined pair shows that the colon must not be matched across the boundary between two
// characters.
TEST(SiteTwoPageTest, StrippingRemovesColonsAndSlashesButNoHalfOfAChineseCharacter) {
    EXPECT_EQ(StripSiteTwoPage(Gbk("当前页：3/9页</a>")), Gbk("当前页39页<a>"));
    // "埃" ends in A3 and "好" begins with BA: together they hold the bytes of "：".
    const Text joined = Gbk("埃好");
    ASSERT_NE(joined.find(Gbk("：")), Text::npos);
    EXPECT_EQ(StripSiteTwoPage(joined), joined);
}

TEST(SiteTwoPageTest, PagesWithoutItemsGiveEmptyLists) {
    // The third page breaks off after a magnet prefix and a hash, with no closing quote, name or
    // size.
    for (const Text& page : {Text(), SiteTwoPage(1, 1, ""), Text("<a href=\"magnet:?xt=urn:btih:") + kHashA}) {
        SearchResults r = ScrapeSiteTwo(StripSiteTwoPage(page));
        EXPECT_TRUE(r.names.Empty() && r.hashes.Empty() && r.sizes.Empty()) << page;
    }
}

// The view link is percent-encoded, yet kHashA is still found. The row after the zero byte is not
// read, so only one hash comes back. The last page is 2 because the body is read as a first page.
TEST(ResultPageTest, PercentCodesAreDecodedBeforeCuttingAndTheBodyEndsAtItsFirstZero) {
    Text row = SiteOneRow(kHashA, "One", "1 MB");
    row.replace(row.find("/view/"), 6, "%2Fview%2F");
    ByteArray body = SiteOnePage(row, Pager(1, 2));
    body += ByteArray(1, '\0') + SiteOneRow(kHashB, "Hidden", "2 MB");
    ResultPage read = ReadResultPage(SearchSite::kOne, body, true);
    EXPECT_THAT(Items(read.results.hashes), ElementsAre(kHashA));
    EXPECT_EQ(read.lastPage, "2");
    EXPECT_FALSE(read.nothingFound);
}

// Site one reports nothing found only on a first page without rows, an empty body included. Site
// two never reports it, and its empty first page gives "" rather than no value.
TEST(ResultPageTest, TheLastPageIsReadOnTheFirstPageOnly) {
    struct Case {
        SearchSite site;
        ByteArray body;
        bool firstPage;
        std::optional<Text> last;
        bool nothingFound;
    } cases[] = {
        {SearchSite::kOne, SiteOnePage(SiteOneRow(kHashA, "A", "1 MB"), Pager(1, 4)), true, "4", false},
        {SearchSite::kOne, SiteOnePage(SiteOneRow(kHashA, "A", "1 MB"), Pager(2, 4)), false, std::nullopt, false},
        {SearchSite::kOne, SiteOnePage("", ""), true, std::nullopt, true},
        {SearchSite::kOne, "", true, std::nullopt, true},  // a failed fetch
        {SearchSite::kOne, "", false, std::nullopt, false},
        {SearchSite::kTwo, SiteTwoPage(1, 7, ""), true, "7", false},
        {SearchSite::kTwo, SiteTwoPage(3, 7, ""), false, std::nullopt, false},
        {SearchSite::kTwo, "", true, "", false},  // site two has no nothing-found notice
    };
    for (const Case& c : cases) {
        ResultPage read = ReadResultPage(c.site, c.body, c.firstPage);
        EXPECT_EQ(read.lastPage, c.last) << c.body;
        EXPECT_EQ(read.nothingFound, c.nothingFound) << c.body;
    }
}

// An empty last page still leaves the backslash, as in "1\".
TEST(ResultPageTest, ThePageLabelJoinsPageAndLastPageWithABackslash) {
    EXPECT_EQ(PageLabelText("2", "15"), "2\\15");
    EXPECT_EQ(PageLabelText("1", ""), "1\\");
}

}  // namespace
}  // namespace vidmora
