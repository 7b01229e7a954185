/*
 * Checks TextBetween, which finds the text between a left and a right marker in a source. In
 * first-match mode it returns the first piece and leaves the given TextList as it was. In
 * all-occurrences mode it appends every piece to the caller's list and returns how many it found,
 * as decimal text. Markers are matched as patterns, with letter case ignored unless
 * LetterCase::kMatch is passed; an empty marker, or one that is not a valid pattern, gives no
 * piece.
 */
#include "text/text_between.h"

#include <gtest/gtest.h>

#include "text/encoding.h"

namespace vidmora {
namespace {

// One first-match case; letter_case defaults to ignoring case, so only the row that passes kMatch
// overrides it.
struct FirstCase {
    const char* what;
    std::string source, left, right;
    std::string expected;
    LetterCase letter_case = LetterCase::kIgnore;
};

TEST(TextBetween, FirstMatch) {
    // Worked example: in "XbXcY" the first X ends at offset 1 and the first Y after it is at
    // offset 4, so the piece is "bXc"; the second X does not restart the search.
    const FirstCase cases[] = {
        {"first left, nearest right", "aXbYcXdY", "X", "Y", "b"},
        {"the group is lazy", "XaYbY", "X", "Y", "a"},
        {"right marker searched after the left's end", "XbXcY", "X", "Y", "bXc"},
        {"letter case ignored", "xFill42-", "fill", "-", "42"},
        {"letter case kept when asked", "xFill42-", "fill", "-", "", LetterCase::kMatch},
        {"line ends are ordinary bytes", "X\r\na\nY", "X", "Y", "\r\na\n"},
        {"right right after left", "aXYb", "X", "Y", ""},
        {"left without a right after it", "aYbX", "X", "Y", ""},
        {"empty left marker", "aXbY", "", "Y", ""},
        {"empty right marker", "aXbY", "X", "", ""},
        {"empty source", "", "X", "Y", ""},
        {"markers are patterns", "abc1Z", "a.c", "Z", "1"},
        {"a marker that is no pattern", "a(b)x", "(", "x", ""},
        {"multi-word markers", "Set-Cookie: a=1; path=/", "Set-Cookie:", ";", " a=1"},
        {"GBK texts", Gbk("中文X值Y"), "X", "Y", Gbk("值")},
    };
    for (const auto& c : cases) {
        // The list starts with one item, so the check below shows that first-match mode neither
        // clears it nor appends to it.
        TextList list{"kept"};
        EXPECT_EQ(TextBetween(c.source, c.left, c.right, BetweenMode::kFirst, &list, c.letter_case), c.expected)
            << c.what;
        EXPECT_EQ(list, TextList{"kept"}) << c.what << ": the first-match mode leaves the list alone";
    }
}

// count is compared as text because that is what TextBetween returns; appended holds only the
// items added after the list's existing entry.
struct AllCase {
    const char* what;
    std::string source, left, right;
    std::string count;
    TextList appended;
};

TEST(TextBetween, AllOccurrencesAppendToTheCallersList) {
    // In the "XYXY" row the lowercase markers still match because case is ignored by default. In
    // the last row an empty right marker returns empty text, not "0", and appends nothing.
    const AllCase cases[] = {
        {"two matches", "aXbYcXdY", "X", "Y", "2", {"b", "d"}},
        {"none", "abc", "X", "Y", "0", {}},
        {"each search resumes after the right marker", "XaYbYXcY", "X", "Y", "2", {"a", "c"}},
        {"empty pieces count", "XYXY", "x", "y", "2", {"", ""}},
        {"a marker that is no pattern", "a(b)x", "(", "x", "0", {}},
        {"empty marker touches nothing", "aXbY", "X", "", "", {}},
    };
    for (const auto& c : cases) {
        TextList list{"earlier"};
        EXPECT_EQ(TextBetween(c.source, c.left, c.right, BetweenMode::kAll, &list), c.count) << c.what;
        // The expected list is the earlier item followed by the appended ones, so the check proves
        // that pieces go on the end and nothing is cleared.
        TextList expected{"earlier"};
        for (const auto& item : c.appended) expected.Add(item);
        EXPECT_EQ(list, expected) << c.what;
    }
}

TEST(TextBetween, RepeatedCallsKeepEveryResultInOrder) {
    TextList list;
    // The returned count covers this call only: it is "2" and then "1", while the list grows to
    // three items in order. With a null list the call only counts.
    EXPECT_EQ(TextBetween("<1><2>", "<", ">", BetweenMode::kAll, &list), "2");
    EXPECT_EQ(TextBetween("<3>", "<", ">", BetweenMode::kAll, &list), "1");
    EXPECT_EQ(list, (TextList{"1", "2", "3"}));
    EXPECT_EQ(TextBetween("<3><4>", "<", ">", BetweenMode::kAll, nullptr), "2");  // counting only
}

TEST(TextBetween, PatternsThatMatchNothingDoNotLoop) {
    // Markers that may match the empty text must not make the scan stand still.
    TextList list;
    // The test asks only that the scan ends, that the count text agrees with the list size, and
    // that a 3-byte source yields at most 8 pieces.
    Text count = TextBetween("abc", "x?", "y?", BetweenMode::kAll, &list);
    EXPECT_EQ(count, std::to_string(list.Count()));
    EXPECT_LE(list.Count(), 8u);
}

}  // namespace
}  // namespace vidmora
