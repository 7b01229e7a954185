#include "text/letter_case.h"

#include <gtest/gtest.h>

#include <clocale>

#include "text/percent_coding.h"

namespace vidmora {
namespace {

TEST(LetterCase, OnlyAsciiLettersFoldWhateverTheLocale) {
    // A locale in which some bytes above 0x7F are letters must not change
    // GBK bytes: 0xC4 is a capital letter in Latin-1, and a GBK lead byte.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    struct Case {
        std::string_view a, b;
        bool equal;
    } cases[] = {
        {"Content-Type", "content-type", true},
        {"HTTPS", "https", true},
        {"", "", true},
        {"abc", "abcd", false},
        {"\xC4\xE3", "\xE4\xE3", false},
        {"\xD6\xD0", "\xD6\xD0", true},
        {"[", "{", false},  // neighbours of the letters in the table are not letters
        {"@", "`", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EqualIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    }
    EXPECT_EQ(AsciiLower("MiXeD \xC4\xD6 Z"), "mixed \xC4\xD6 z");
    EXPECT_EQ(AsciiUpper("MiXeD \xE4\xF6 z"), "MIXED \xE4\xF6 Z");
    std::setlocale(LC_CTYPE, "C");
}

TEST(LetterCase, PrefixAndPartSearches) {
    EXPECT_TRUE(StartsWithIgnoringCase("LocalHost", "localhost"));
    EXPECT_FALSE(StartsWithIgnoringCase("local", "localhost"));
    EXPECT_TRUE(StartsWithIgnoringCase("anything", ""));
    EXPECT_TRUE(ContainsIgnoringCase("Content-Type: text/html; charset=UTF-8", "utf-8"));
    EXPECT_FALSE(ContainsIgnoringCase("charset=gbk", "utf-8"));
    EXPECT_TRUE(ContainsIgnoringCase("x", ""));
    EXPECT_TRUE(ContainsIgnoringCase("x Magnet:?XT=urn:btih:y", "MAGNET:?XT=URN:BTIH:"));
    EXPECT_FALSE(ContainsIgnoringCase("magnet:xt", "MAGNET:?XT"));
}

TEST(PercentCoding, EveryByteIsEscapedInUpperCaseHexadecimal) {
    EXPECT_EQ(PercentEncodeEveryByte(std::string("a |\0\xFF", 5)), "%61%20%7C%00%FF");
    EXPECT_EQ(PercentEncodeEveryByte(""), "");
    Text out = "x";
    AppendPercentEscape(out, 0xAB);
    EXPECT_EQ(out, "x%AB");
}

}  // namespace
}  // namespace vidmora
