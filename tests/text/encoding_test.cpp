#include "text/encoding.h"

#include <gtest/gtest.h>

namespace vidmora {
namespace {

const std::string kZhongGbk = "\xD6\xD0";          // 中 in code page 936
const std::string kZhongUtf8 = "\xE4\xB8\xAD";     // 中 in UTF-8

TEST(Encoding, GbkAndUtf8RoundTrip) {
    EXPECT_EQ(GbkToUtf8(kZhongGbk), kZhongUtf8);
    EXPECT_EQ(Utf8ToGbkText(kZhongUtf8), kZhongGbk);
    EXPECT_EQ(Gbk("首页展示"), "\xCA\xD7\xD2\xB3\xD5\xB9\xCA\xBE");
    EXPECT_EQ(GbkToUtf8("plain ascii"), "plain ascii");
    EXPECT_EQ(GbkToUtf8(""), "");
    EXPECT_EQ(Utf8ToGbkText(""), "");
}

TEST(Encoding, CharactersGbkCannotHoldBecomeQuestionMarks) {
    // U+1F600 (an emoji) and U+0E01 (Thai) are not in GBK.
    EXPECT_EQ(Utf8ToGbkText("a\xF0\x9F\x98\x80" "b\xE0\xB8\x81" "c"), "a?b?c");
}

TEST(Encoding, InvalidUtf8IsReplacedNotFatal) {
    EXPECT_EQ(Utf8ToGbkText("a\xFF" "b"), "a?b");
    EXPECT_EQ(Utf8ToGbkText("a\xE4\xB8"), "a?");  // truncated sequence at the end
    EXPECT_EQ(Utf8ToU16("\xC0\xAF"), std::u16string(u"\uFFFD\uFFFD"));  // overlong
}

TEST(Encoding, InvalidGbkIsReplacedNotFatal) {
    EXPECT_EQ(GbkToUtf8("a\xD6"), "a\xEF\xBF\xBD");  // lead byte without its trail
}

TEST(Encoding, GbkBytesKeepZerosAndTextCutsThere) {
    std::string with_zero("a\0b", 3);
    EXPECT_EQ(Utf8ToGbkBytes(with_zero), with_zero);
    EXPECT_EQ(Utf8ToGbkText(with_zero), "a");
}

TEST(Encoding, Utf16IsLittleEndianWithSurrogatePairs) {
    EXPECT_EQ(Utf8ToUtf16("A" + kZhongUtf8), std::string("A\0\x2D\x4E", 4));
    EXPECT_EQ(Utf8ToU16("\xF0\x9F\x98\x80"), std::u16string(u"\U0001F600"));
    EXPECT_EQ(U16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(U16ToGbk(GbkToU16(kZhongGbk)), kZhongGbk);
}

}  // namespace
}  // namespace vidmora

#include "text/percent_coding.h"

namespace vidmora {
namespace {

TEST(PercentCoding, DecodeEncodeCases) {
    EXPECT_EQ(PercentDecode("a%2fb+c"), "a/b+c");
    EXPECT_EQ(PercentDecode("%E4%B8%AD"), kZhongUtf8);  // bytes as they are
    EXPECT_EQ(PercentDecodeUtf8("%E4%B8%AD"), kZhongGbk);
    EXPECT_EQ(PercentDecode("50%"), "50%");             // a "%" among the last two bytes
    EXPECT_EQ(PercentDecode("%zz1"), "%zz1");           // not hexadecimal: kept
    EXPECT_EQ(PercentEncodeUtf8(""), "");
    EXPECT_EQ(PercentEncodeUtf8("A B"), "%41%20%42");
    EXPECT_EQ(PercentEncodeUtf8("ab"), "%61%62");
    EXPECT_EQ(PercentEncodeUtf8(kZhongGbk), "%E4%B8%AD");
}

}  // namespace
}  // namespace vidmora
