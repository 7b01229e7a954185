// Result-page addresses of both sites.
#include <gtest/gtest.h>

#include "search/search_address.h"
#include "text/encoding.h"

namespace vidmora {
namespace {

TEST(SearchAddressTest, BothFormsCarryTheKeywordAsPercentCodedUtf8) {
    struct Case {
        SearchSite site;
        Text keyword, page, expected;
    } cases[] = {
        {SearchSite::kOne, "ab", "1", "http://h:7210/?keyword=%61%62&page=1"},
        {SearchSite::kTwo, "ab", "12", "http://h:7210/search/%61%62/12.html"},
        // Every UTF-8 byte of a Chinese keyword is encoded (中 is E4 B8 AD).
        {SearchSite::kOne, Gbk("中文"), "2", "http://h:7210/?keyword=%E4%B8%AD%E6%96%87&page=2"},
        {SearchSite::kTwo, Gbk("中"), "1", "http://h:7210/search/%E4%B8%AD/1.html"},
        // Nothing in a keyword can add a query field or leave the path.
        {SearchSite::kOne, "a&page=9", "1", "http://h:7210/?keyword=%61%26%70%61%67%65%3D%39&page=1"},
        {SearchSite::kTwo, "../x", "1", "http://h:7210/search/%2E%2E%2F%78/1.html"},
        {SearchSite::kOne, "", "1", "http://h:7210/?keyword=&page=1"},
    };
    for (const Case& c : cases) EXPECT_EQ(SearchAddress(c.site, "h:7210", c.keyword, c.page), c.expected);
}

}  // namespace
}  // namespace vidmora
