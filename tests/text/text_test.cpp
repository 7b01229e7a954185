/*
 * Checks small text helpers. SplitText keeps empty pieces before and between separators but drops
 * one trailing empty piece. TextList items are numbered from one, and 0 or an out-of-range number
 * reads as empty text. IntegerValue reads the leading integer and clamps it to the long long
 * range, AddSaturating clamps sums at the ends of that range, and CutAtZero ends the text at the
 * first zero byte.
 */
#include "text/text.h"

#include <gtest/gtest.h>

#include <climits>

namespace vidmora {
namespace {

TEST(SplitText, KeepsInnerEmptiesAndDropsOneTrailingEmpty) {
    struct Case {
        const char* text;
        TextList expected;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a|b|c", {"a", "b", "c"}},
        {"|b", {"", "b"}},
        {"a||c", {"a", "", "c"}},
        {"a|b|", {"a", "b"}},
        {"a||", {"a", ""}},
        {"|", {""}},
    };
    // Worked example: "a||" splits into a, empty, empty; only the last empty piece is dropped,
    // which leaves {"a", ""}. In the same way "|" leaves {""}.
    for (const auto& c : cases) EXPECT_EQ(SplitText(c.text, "|"), c.expected) << c.text;
}

TEST(TextList, IsNumberedFromOneAndZeroMeansNone) {
    TextList list{"x", "y"};
    EXPECT_EQ(list.Item(0), "");
    EXPECT_EQ(list.Item(1), "x");
    EXPECT_EQ(list.Item(2), "y");
    EXPECT_EQ(list.Item(3), "");
    // Setting item 4 on a two-item list grows it to four items, so item 3 exists and reads as
    // empty text.
    list.SetItem(4, "w");
    EXPECT_EQ(list.Count(), 4u);
    EXPECT_EQ(list.Item(3), "");
}

TEST(IntegerValue, TakesTheLeadingIntegerPart) {
    struct Case {
        const char* text;
        long long expected;
    } cases[] = {
        {"42", 42},      {"  7x", 7},   {"\n\t10.00\n", 10}, {"-3.9", -3},
        {"abc", 0},      {"", 0},       {"+5", 5},           {"12 34", 12},
        // Beyond the range: the range's end, never an overflow (the
        // player once answered ANS_LENGTH=92233720368547758090).
        {"99999999999999999999999", LLONG_MAX},
        {"92233720368547758090", LLONG_MAX},
        {"9223372036854775807", LLONG_MAX},
        {"9223372036854775808", LLONG_MAX},
        {"-9223372036854775808", LLONG_MIN},
        {"-9223372036854775809", LLONG_MIN},
        {"-92233720368547758090.5", LLONG_MIN},
        {"000000000000000000000000042", 42},
    };
    // Leading whitespace is skipped and any fraction is cut towards zero: "\n\t10.00\n" gives 10
    // and "-3.9" gives -3, not -4.
    for (const auto& c : cases) EXPECT_EQ(IntegerValue(c.text), c.expected) << c.text;
}

TEST(AddSaturating, HoldsAtTheEndsOfTheRange) {
    EXPECT_EQ(AddSaturating(3, -2), 1);
    EXPECT_EQ(AddSaturating(LLONG_MAX - 2, 5), LLONG_MAX);
    EXPECT_EQ(AddSaturating(LLONG_MIN, -2), LLONG_MIN);
    // Only a sum that overflows is clamped; LLONG_MIN plus 5 stays exact.
    EXPECT_EQ(AddSaturating(LLONG_MIN, 5), LLONG_MIN + 5);
}

TEST(CutAtZero, EndsAtTheFirstZeroByte) {
    EXPECT_EQ(CutAtZero(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(CutAtZero("abc"), "abc");
}

}  // namespace
}  // namespace vidmora
