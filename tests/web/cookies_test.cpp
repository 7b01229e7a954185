/*
 * Checks the text helpers behind cookie handling by feeding literal strings and comparing exact
 * results. They merge old and new cookie pairs, drop repeated items, read Location and Set-Cookie
 * out of raw header text, and decide whether a page is UTF-8. MergeCookies is checked both for
 * what it returns and for how it rewrites its two arguments.
 */
#include "web/cookies.h"

#include <gtest/gtest.h>

#include "web/response_headers.h"

namespace vidmora {
namespace {

// One row per case: merged is both the return value and what the first argument holds afterwards,
// and new_after is the second argument once its pairs have lost their surrounding spaces.
struct MergeCase {
    const char* what;
    const char* cookies;
    const char* new_cookies;
    const char* merged;
    const char* new_after;
};

TEST(MergeCookies, NewPairsReplaceAndLead) {
    // For "a=1; b=2" with "b=3; c=4", the new pairs lead, b=2 goes because b is set again, and a=1
    // follows, giving "b=3; c=4; a=1".
    const MergeCase cases[] = {
        {"replace and add", "a=1; b=2", "b=3; c=4", "b=3; c=4; a=1", "b=3;c=4"},
        {"deleted cookie goes", "a=1; b=2", "a=deleted", "b=2", "a=deleted"},
        {"nothing new", "a=1; b=2", "", "a=1; b=2", ""},
        {"nothing old", "", "x=1", "x=1", "x=1"},
        {"both empty", "", "", "", ""},
        {"repeats dropped", "a=1;a=2", "", "a=1", ""},
        {"names compared without spaces", "a =1", "a= 2", "a=2", "a=2"},
        {"a pair without =", "flag; a=1", "b=2", "b=2; flag; a=1", "b=2"},
        {"a trailing separator", "a=1;", "b=2;", "b=2; a=1", "b=2;"},
        {"values with =", "t=x=y", "t=z", "t=z", "t=z"},
    };
    for (const auto& c : cases) {
        // Copies are needed because MergeCookies writes into both of its arguments.
        Text cookies = c.cookies, new_cookies = c.new_cookies;
        EXPECT_EQ(MergeCookies(cookies, new_cookies), c.merged) << c.what;
        EXPECT_EQ(cookies, c.merged) << c.what;
        EXPECT_EQ(new_cookies, c.new_after) << c.what;
    }
}

TEST(JoinUnique, KeepsFirstOccurrences) {
    EXPECT_EQ(JoinUnique("a; b; a; c; b", "; "), "a; b; c");
    EXPECT_EQ(JoinUnique("", "; "), "");
    EXPECT_EQ(JoinUnique("x", "|"), "x");
    EXPECT_EQ(JoinUnique("x||x|", "|"), "x|");  // the inner empty piece is an item
}

TEST(HeaderFacts, LocationAndCookiesFromTheHeaderText) {
    HeaderFacts facts = ReadHeaderFacts(
        "HTTP/1.1 302 Found\r\nSet-Cookie: a=1; path=/\r\nLocation:  http://x/y \r\n"
        "Set-Cookie: b=2; HttpOnly\r\nSet-Cookie: c=3\r\nlocation: lower/case/ignored\r\n"
        "Location: http://later/wins");
    EXPECT_EQ(facts.location, "http://later/wins");
    EXPECT_EQ(facts.new_cookies, "a=1; b=2; ");  // "c=3" has no ";" after it: an empty pair
    EXPECT_EQ(ReadHeaderFacts("").new_cookies, "");
    EXPECT_EQ(ReadHeaderFacts("HTTP/1.1 200 OK").location, "");
}

TEST(BodyIsUtf8, MarkNearTheTopOrInTheHeaders) {
    const std::string early = "<meta charset=utf-8>";
    // The lower-case mark is found after 498 leading spaces but not after 499; in the header text
    // its case does not matter.
    const std::string late = std::string(499, ' ') + "utf-8";
    EXPECT_TRUE(BodyIsUtf8(early, ""));
    EXPECT_TRUE(BodyIsUtf8(std::string(498, ' ') + "utf-8", ""));
    EXPECT_FALSE(BodyIsUtf8(late, ""));
    EXPECT_FALSE(BodyIsUtf8("<meta charset=UTF-8>", ""));
    EXPECT_TRUE(BodyIsUtf8("<meta charset=UTF-8>", "Content-Type: text/html; charset=UTF-8"));
    EXPECT_TRUE(BodyIsUtf8(late, "charset=Utf-8"));
    EXPECT_FALSE(BodyIsUtf8("plain", "Content-Type: text/html; charset=gbk"));
}

}  // namespace
}  // namespace vidmora
