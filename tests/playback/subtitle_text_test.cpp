/*
 * Tests the subtitle text helpers. They tell UTF-8, GBK and Big5 subtitle bytes apart and convert
 * them to UTF-8, recognise subtitle file names by their extension, and make a PrivateSubtitleCopy,
 * a UTF-8 copy of a file or of downloaded bytes written into a folder. The GBK and Big5 inputs are
 * made at run time from the UTF-8 constants through Encoded, so each conversion is compared with
 * the text it came from. The copy tests work in a TempDir and check the copy's extension, mode and
 * text, and that the copy is gone once the object is destroyed.
 */
#include "playback/subtitle_text.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vidmora {
namespace {

namespace fs = std::filesystem;

// Subtitles as people write them: simplified Chinese for GBK, traditional
// for Big5, both in UTF-8.
const std::string kSimplified =
    "1\n00:00:01,000 --> 00:00:04,000\n我们今天晚上去看电影吧，好不好？\n\n"
    "2\n00:00:05,000 --> 00:00:08,000\n这部电影讲的是一个普通人的故事。\n\n"
    "3\n00:00:09,000 --> 00:00:12,000\n他说：“没有关系，明天再来。”\n";
const std::string kTraditional =
    "1\n00:00:01,000 --> 00:00:04,000\n我們今天晚上去看電影吧，好不好？\n\n"
    "2\n00:00:05,000 --> 00:00:08,000\n這部電影講的是一個普通人的故事。\n\n"
    "3\n00:00:09,000 --> 00:00:12,000\n他說：「沒有關係，明天再來。」\n";

// Converts UTF-8 test text into encoding with a single iconv call, and records a test failure when
// the conversion stops early.
std::string Encoded(const std::string& utf8, const char* encoding) {
    iconv_t cd = iconv_open(encoding, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Twice the input length is room to spare: a Chinese character takes three bytes in UTF-8 and
    // two in GBK or Big5, and ASCII stays one byte, so the output never needs more than the input.
    std::string out(utf8.size() * 2, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    EXPECT_NE(iconv(cd, &in, &inLeft, &to, &toLeft), static_cast<std::size_t>(-1)) << encoding;
    iconv_close(cd);
    // Trims the unused tail. For a 300-byte input the buffer is 600 bytes; if 220 bytes were
    // written, toLeft is 380 and the string keeps 220.
    out.resize(out.size() - toLeft);
    return out;
}

// GBK input is expected to be reported as GB18030, the superset it is decoded with. The byte order
// mark case expects the mark to be dropped, and plain ASCII counts as UTF-8 and comes back
// unchanged.
TEST(SubtitleText, EncodingsAreToldApartAndConvertedToUtf8) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string encoding;  // what the detection must answer
        std::string utf8;      // what the conversion must give
    };
    const Case cases[] = {
        {"UTF-8, simplified", kSimplified, "UTF-8", kSimplified},
        {"UTF-8, traditional", kTraditional, "UTF-8", kTraditional},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + kSimplified, "UTF-8", kSimplified},
        {"ASCII", "1\n00:00:01,000 --> 00:00:02,000\nHello\n", "UTF-8", "1\n00:00:01,000 --> 00:00:02,000\nHello\n"},
        {"GBK", Encoded(kSimplified, "GBK"), "GB18030", kSimplified},
        {"Big5", Encoded(kTraditional, "BIG5"), "BIG5", kTraditional},
        // One short line: a general detector takes it for Cyrillic.
        {"GBK, one short line", Encoded("中文字幕测试 Subtitle\n", "GBK"), "GB18030", "中文字幕测试 Subtitle\n"},
        {"Big5, one short line", Encoded("中文字幕測試 Subtitle\n", "BIG5"), "BIG5", "中文字幕測試 Subtitle\n"},
    };
    // ASSERT_TRUE ends the whole test at the first case whose conversion gives no value, so the
    // later cases are then not checked.
    for (const Case& c : cases) {
        EXPECT_EQ(DetectTextEncoding(c.bytes), c.encoding) << c.name;
        const std::optional<std::string> utf8 = SubtitleTextAsUtf8(c.bytes);
        ASSERT_TRUE(utf8.has_value()) << c.name;
        EXPECT_EQ(*utf8, c.utf8) << c.name;
    }
    // A lone lead byte at the end is no UTF-8.
    EXPECT_NE(DetectTextEncoding("abc\xE4\xB8"), "UTF-8");
}

// Matching ignores letter case and looks only at the last extension. "a.srt.torrent" and a bare
// "srt" with no dot are refused, while a non-ASCII stem with an extra ".chs" part is accepted.
TEST(SubtitleText, SubtitleNamesByTheirExtension) {
    for (const char* yes : {"a.srt", "B.SRT", "film.ass", "x.ssa", "y.Sub", "z.vtt", "第1集.chs.srt"})
        EXPECT_TRUE(IsSubtitleFileName(yes)) << yes;
    for (const char* no : {"a.mp4", "srt", "a.srt.torrent", "a.txt", ""}) EXPECT_FALSE(IsSubtitleFileName(no)) << no;
}

// The source is GBK under a Chinese name. The copy must hold UTF-8, keep ".srt" and be readable
// and writable by its owner only. It must be deleted when the inner block ends and the copy is
// destroyed. A missing source gives an empty path instead of an exception.
TEST(SubtitleText, ThePrivateCopyIsUtf8ForTheOwnerAloneAndGoesAway) {
    testing::TempDir folder("vidmora-subtitles");
    const fs::path source = fs::path(folder.path()) / "第1集.srt";
    std::ofstream(source, std::ios::binary) << Encoded(kSimplified, "GBK");
    fs::path made;
    {
        PrivateSubtitleCopy copy(source, folder.path());
        ASSERT_FALSE(copy.path().empty());
        made = copy.path();
        EXPECT_EQ(made.extension(), ".srt");
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        std::stringstream text;
        text << std::ifstream(made, std::ios::binary).rdbuf();
        EXPECT_EQ(text.str(), kSimplified);
    }
    EXPECT_FALSE(fs::exists(made));
    PrivateSubtitleCopy missing(fs::path(folder.path()) / "none.srt", folder.path());
    EXPECT_TRUE(missing.path().empty());
}

// A downloaded subtitle is copied the same way from its bytes; its extension
// comes from its listed name, a strange one becomes ".srt".
TEST(SubtitleText, ADownloadedSubtitleIsCopiedFromItsBytes) {
    // Case three is 16 × 1024 × 1024 + 1 = 16,777,217 bytes and must give no copy. Its empty path
    // has an empty extension, which is why its expected extension is "".
    testing::TempDir folder("vidmora-subtitles");
    struct Case {
        std::string bytes, extension, expectedExtension, expectedText;
    };
    const std::vector<Case> cases = {
        {Encoded(kSimplified, "GBK"), ".ass", ".ass", kSimplified},
        {kSimplified, ".exe", ".srt", kSimplified},
        {std::string(16 * 1024 * 1024 + 1, 'a'), ".srt", "", ""},
    };
    for (const Case& c : cases) {
        PrivateSubtitleCopy copy(c.bytes, c.extension, folder.path());
        EXPECT_EQ(copy.path().extension().string(), c.expectedExtension) << c.extension;
        // Reading is skipped when no copy was made, so the over-long case checks only its empty
        // path.
        if (copy.path().empty()) continue;
        std::stringstream text;
        text << std::ifstream(copy.path(), std::ios::binary).rdbuf();
        EXPECT_EQ(text.str(), c.expectedText) << c.extension;
    }
}

}  // namespace
}  // namespace vidmora
