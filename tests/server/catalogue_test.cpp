/*
 * Tests the catalogue parser: one text using each directive fills every field with no warnings,
 * and each unreadable line gives exactly one warning that begins with its line number, while the
 * next line is still read.
 */
#include <gtest/gtest.h>

#include "server/catalogue.h"

namespace vidmora::server {
namespace {

// A CRLF ending is accepted, quoted values keep their spaces, and a name keeps inner double spaces
// but loses trailing ones.
TEST(Catalogue, ReadsEveryDirective) {
    std::vector<std::string> warnings;
    Catalogue c = ParseCatalogue(
        "# comment\n"
        "\n"
        "version 4.7 $HTTP/update/v.zip\r\n"
        "update /update/v.zip updates/v.zip\n"
        "banner \"films/a b.mp4\" banners/1.png\n"
        "recommend films/a.mp4\n"
        "name films/a.mp4   A film  with spaces \n"
        "transcoding films/b.mp4\n"
        "list torrents/x.torrent compact\n"
        "quality films/a.mp4 2 \"hd/a b.mp4\"\n"
        "qualities films/c.mp4 1\n",
        &warnings);
    // The streamed warning is only evaluated on failure, when the list is not empty.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_EQ(c.version, "4.7");
    EXPECT_EQ(c.updateAddress, "$HTTP/update/v.zip");
    ASSERT_EQ(c.updates.size(), 1u);
    EXPECT_EQ(c.updates[0].urlPath, "/update/v.zip");
    ASSERT_EQ(c.banners.size(), 1u);
    EXPECT_EQ(c.banners[0].link, "films/a b.mp4");
    EXPECT_EQ(c.banners[0].image, "banners/1.png");
    ASSERT_EQ(c.names.size(), 1u);
    EXPECT_EQ(c.names[0].name, "A film  with spaces");
    ASSERT_EQ(c.listForms.size(), 1u);
    EXPECT_EQ(c.listForms[0].form, ListForm::kCompact);
    ASSERT_EQ(c.qualities.size(), 1u);
    EXPECT_EQ(c.qualities[0].quality, 2);
    EXPECT_EQ(c.qualities[0].file, "hd/a b.mp4");
    ASSERT_EQ(c.qualityCounts.size(), 1u);
    EXPECT_EQ(c.qualityCounts[0].count, 1);
    EXPECT_EQ(c.transcoding.size(), 1u);
    EXPECT_EQ(c.recommended.size(), 1u);
}

TEST(Catalogue, LinesItCannotReadBecomeWarningsWithTheirNumber) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"frobnicate x", "line 1: unknown directive"},
        {"version 4.7", "line 1: \"version\" takes 2 values"},
        {"list a.torrent sideways", "line 1: a list is"},
        {"quality a.mp4 4 b.mp4", "line 1: a quality is 1, 2 or 3"},
        {"qualities a.mp4 0", "line 1: a play answer has 1, 2 or 3"},
        {"update update/v.zip v.zip", "line 1: an update path begins with"},
        {"name a.mp4", "line 1: \"name\" takes an item and a name"},
    };
    for (const auto& [line, expected] : cases) {
        std::vector<std::string> warnings;
        // A valid recommend line follows each bad line, to show that parsing goes on after a
        // warning.
        Catalogue c = ParseCatalogue(line + "\nrecommend ok.mp4\n", &warnings);
        ASSERT_EQ(warnings.size(), 1u) << line;
        // rfind from position 0 returns 0 only when the warning begins with the expected text.
        EXPECT_EQ(warnings[0].rfind(expected, 0), 0u) << warnings[0];
        EXPECT_EQ(c.recommended.size(), 1u) << "the next line is still read after: " << line;
    }
}

}  // namespace
}  // namespace vidmora::server
