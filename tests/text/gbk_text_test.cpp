#include "text/gbk_text.h"

#include <gtest/gtest.h>

#include "text/encoding.h"

namespace vidmora {
namespace {

// 亅 is the GBK double byte 81 7C: its second byte is "|".
const Text kPipeTrail = "\x81\x7C";

TEST(GbkText, SplitNeverCutsTheSecondByteOfACharacter) {
    struct Case {
        Text text;
        TextList pieces;
    } cases[] = {
        {"a|b|c", {"a", "b", "c"}},
        {"a|b|", {"a", "b"}},
        {"|b", {"", "b"}},
        {"a||b", {"a", "", "b"}},
        {"", {}},
        {"x" + kPipeTrail + "y|z", {"x" + kPipeTrail + "y", "z"}},
        {kPipeTrail + "|" + kPipeTrail, {kPipeTrail, kPipeTrail}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitGbk(c.text, '|'), c.pieces) << c.text;
}

TEST(GbkText, RemoveSpacesTakesHalfAndFullWidthSpacesOnly) {
    EXPECT_EQ(RemoveSpaces(" a b\t\n c "), "ab\t\nc");
    EXPECT_EQ(RemoveSpaces(Gbk("磁　力")), Gbk("磁力"));  // U+3000 is GBK A1 A1
    // A1 A1 made of the end of one character and the start of the next is
    // no space: 啊 is B0 A1, then 　 (A1 A1).
    EXPECT_EQ(RemoveSpaces("\xB0\xA1\xA1\xA1"), "\xB0\xA1");
}

TEST(GbkText, UpperAsciiLeavesDoubleByteCharactersAlone) {
    // 乛 is GBK 81 61: its second byte is "a".
    EXPECT_EQ(UpperAscii("ab\x81\x61" "c"), "AB\x81\x61" "C");
}

}  // namespace
}  // namespace vidmora
