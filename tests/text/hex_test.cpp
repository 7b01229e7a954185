/*
 * Checks the hex helpers. Encoding gives two upper-case digits per byte. Decoding accepts either
 * case but rejects odd lengths and any non-digit. A round trip over all 256 byte values gives the
 * input back.
 */
#include "text/hex.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vidmora {
namespace {

TEST(Hex, EncodesEveryByteAsTwoUpperCaseDigits) {
    EXPECT_EQ(HexEncode(""), "");
    // The explicit length 7 keeps the leading zero byte, which would otherwise end the literal.
    EXPECT_EQ(HexEncode(std::string("\x00\x0F\x10\x7F\x80\xAB\xFF", 7)), "000F107F80ABFF");
    std::string out = "%";
    // Appends to the text already there instead of replacing it.
    AppendHexByte(out, 0xE4);
    EXPECT_EQ(out, "%E4");
}

TEST(Hex, DecodesEvenRunsOfDigitsInEitherCase) {
    struct Case {
        const char* hex;
        // nullopt marks input the decoder must reject, while empty input decodes to an empty
        // string.
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {"", std::string()},
        {"00", std::string(1, '\0')},
        {"e4B8aD", std::string("\xE4\xB8\xAD")},
        {"FFff", std::string("\xFF\xFF")},
        {"0", std::nullopt},       // odd length
        {"abc", std::nullopt},     // odd length
        {"0g", std::nullopt},      // not a digit
        {"g0", std::nullopt},
        {" 00", std::nullopt},     // no trimming here
        {"0x10", std::nullopt},
        {"/:@`GG", std::nullopt},  // the characters around the digit ranges
    };
    // The quotes show leading spaces in a failure message.
    for (const Case& c : cases) EXPECT_EQ(HexDecode(c.hex), c.bytes) << "\"" << c.hex << "\"";
}

TEST(Hex, DigitValuesAndTheirNeighbours) {
    EXPECT_EQ(HexDigitValue('0'), 0);
    EXPECT_EQ(HexDigitValue('9'), 9);
    EXPECT_EQ(HexDigitValue('a'), 10);
    EXPECT_EQ(HexDigitValue('F'), 15);
    // These are the characters just outside the 0-9, A-F and a-f ranges, plus space and zero.
    for (char c : {'/', ':', '@', 'G', '`', 'g', ' ', '\0'}) EXPECT_EQ(HexDigitValue(c), -1) << int(c);
}

TEST(Hex, DecodingUndoesEncoding) {
    std::string all;
    // Covers zero and every byte above 0x7F.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(HexDecode(HexEncode(all)), all);
}

}  // namespace
}  // namespace vidmora
