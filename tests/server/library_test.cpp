/*
 * These tests cover subtitle matching, the SHA-1, MD4 and ed2k digests, and Library::Scan over
 * temporary folders built by TempLibrary and MakeStandardLibrary. A scan turns torrents, loose
 * video files and the catalogue's lines into items, playable files, media and quality lists. It
 * also yields banners, recommendations and updates. The tests check that nothing outside the
 * folder or hidden is served, and that broken torrents or missing content are dropped with a
 * warning. They also check that videos can be found by file name or ed2k hash.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <libtorrent/torrent_info.hpp>

#include "server/ed2k_hash.h"
#include "server/ids.h"
#include "server/library.h"
#include "server/subtitle_match.h"
#include "tests/server/test_library.h"

namespace vidmora::server::test {
namespace {
namespace fs = std::filesystem;

// An item holds indices into the library's playable list, so each one goes back through
// Library::Playable to get its name.
std::vector<std::string> PlayableNames(const Library& library, const Item& item) {
    std::vector<std::string> names;
    for (std::size_t p : item.playables) names.push_back(library.Playable(p).name);
    return names;
}

// Which subtitle names go with a video: its own name, letter case ignored,
// with or without a language tag; any name when it is the only video.
TEST(SubtitleMatch, SubtitlesGoWithTheVideoNamedLikeThem) {
    // The count of videos is passed with each case because a lone video takes any subtitle. The
    // expected values are indices into the subtitles list, not names.
    struct Case {
        std::string video;
        std::vector<std::string> subtitles;
        std::size_t videos;
        std::vector<std::size_t> expected;
    };
    // In the first case Show/Film.srt and Show/film.ASS match despite the letter case, so the
    // result is {0, 2}. In the fourth the film is the only video, so Notes.srt matches too, while
    // Film.nfo does not.
    const std::vector<Case> cases = {
        {"Show/Film.mp4", {"Show/Film.srt", "Show/Other.srt", "Show/film.ASS"}, 2, {0, 2}},
        {"Film.mkv", {"Film.zh.srt", "Film.chs.ass", "Film.Part2.srt", "Film.zh.txt"}, 2, {0, 1}},
        {"Film.Part2.mkv", {"Film.srt", "Film.Part2.cht.srt", "Sub/Film.Part2.vtt"}, 3, {1, 2}},
        {"Film.mp4", {"Notes.srt", "Film.nfo", "Film.sub"}, 1, {0, 2}},
        {"Film.mp4", {}, 1, {}},
    };
    // Streaming the video name shows which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(MatchingSubtitles(c.video, c.subtitles, c.videos), c.expected) << c.video;
}

TEST(Ids, Sha1AndMd4MatchKnownDigests) {
    EXPECT_EQ(Sha1Hex("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ(HexUpper(Md4("")), "31D6CFE0D16AE931B73C59D7E0C089C0");
    EXPECT_EQ(HexUpper(Md4("abc")), "A448017AAF21D8525FC10AE87AA6729D");
    EXPECT_EQ(HexUpper(Md4("12345678901234567890123456789012345678901234567890123456789012345678901234567890")),
              "E33B4DDC9C38F2199C3E7B164FCC0536");
}

// A file shorter than one chunk hashes to the MD4 of its bytes. A file of exactly kEd2kChunkSize
// bytes hashes to the MD4 of its chunk's MD4 followed by the MD4 of an empty tail. A missing file
// gives an empty result.
TEST(Ids, Ed2kHashOfSmallFileIsItsMd4AndAWholeChunkAddsAnEmptyOne) {
    TempLibrary l;
    l.AddFile("small.bin", "abc");
    EXPECT_EQ(Ed2kHashOfFile(l.Dir() / "small.bin"), HexUpper(Md4("abc")));
    std::string chunk(kEd2kChunkSize, 'x');
    l.AddFile("chunk.bin", chunk);
    EXPECT_EQ(Ed2kHashOfFile(l.Dir() / "chunk.bin"), HexUpper(Md4(Md4(chunk) + Md4(""))));
    EXPECT_FALSE(Ed2kHashOfFile(l.Dir() / "missing.bin"));
}

TEST(Library, FindsTorrentsLooseFilesAndTheCatalogueSwitches) {
    auto s = MakeStandardLibrary();
    std::vector<std::string> warnings;
    auto library = Library::Scan(s->library.Dir(), &warnings);
    ASSERT_TRUE(library);
    // Google Test evaluates the streamed message only when the check fails, so warnings.front() is
    // never read from an empty vector.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_EQ(library->Items().size(), 7u) << "four loose films (not the HD variant) and three torrents";

    // A torrent's id is the info-hash a BitTorrent reader computes.
    lt::torrent_info info((s->library.Dir() / "torrents/Series.torrent").string());
    // libtorrent prints the v1 info-hash as hex. It is upper-cased before comparing, because the
    // library's ids are upper case.
    std::ostringstream v1;
    v1 << info.info_hashes().v1;
    EXPECT_EQ(s->series, AsciiUpper(v1.str()));

    // The lower-cased id must still be found, so item lookup ignores letter case.
    const Item* series = library->FindItem(AsciiLower(s->series));
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(series->kind, ItemKind::kTorrent);
    EXPECT_EQ(series->name, "The Series");
    EXPECT_EQ(PlayableNames(*library, *series),
              (std::vector<std::string>{"ep1.mp4", "ep2.mp4", "extras/making of.mp4"}));
    EXPECT_EQ(series->listForm, ListForm::kSpaced);
    EXPECT_EQ(library->FindItem(s->pair)->listForm, ListForm::kCompact);

    const Item* single = library->FindItem(s->single);
    ASSERT_NE(single, nullptr);
    ASSERT_EQ(single->playables.size(), 1u);
    // A single-file torrent's one playable carries the file's own id as its gcid, yet that file
    // must not also show up as a loose item.
    EXPECT_EQ(library->Playable(single->playables[0]).gcid, s->singleFile);
    EXPECT_EQ(library->FindItem(s->singleFile), nullptr) << "a torrent's content is no loose item";

    const Item* alpha = library->FindItem(s->alpha);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->name, "Alpha");
    const PlayableFile* alpha_file = library->FindPlayable(s->alpha);
    ASSERT_NE(alpha_file, nullptr);
    // Alpha's catalogue entry gives three qualities, and the last of them is the file's own media.
    EXPECT_EQ(alpha_file->qualities.size(), 3u);
    EXPECT_EQ(alpha_file->qualities[2], alpha_file->media);

    const PlayableFile* beta = library->FindPlayable(s->beta);
    ASSERT_NE(beta, nullptr);
    ASSERT_EQ(beta->qualities.size(), 2u);
    // Beta's second quality is the HD file's media entry, and that file is kept out of the item
    // list.
    EXPECT_EQ(library->Media(beta->qualities[1]).id, s->betaHd);
    EXPECT_EQ(library->FindItem(s->betaHd), nullptr) << "a quality file is no item of its own";
    EXPECT_TRUE(library->FindPlayable(s->busy)->transcoding);
    EXPECT_FALSE(beta->transcoding);

    // Banner, recommendation and update lists come from the catalogue in its line order, and a
    // banner may link to an item id or to an outside address.
    ASSERT_EQ(library->Banners().size(), 2u);
    EXPECT_EQ(library->Banners()[0].link, s->alpha);
    EXPECT_EQ(library->Banners()[1].link, "http://example.org/page.html");
    ASSERT_EQ(library->Recommended().size(), 3u);
    EXPECT_EQ(library->ItemAt(library->Recommended()[1]).id, s->series);
    EXPECT_EQ(library->ItemAt(library->Recommended()[2]).name, "中文片名");
    ASSERT_EQ(library->Updates().size(), 2u);
    EXPECT_EQ(library->Updates()[1].urlPath, "/update/Vidmora-4.7.zip.sig");
}

// The folder holds a hidden file, a hidden folder, a symlink to a file outside it and a symlinked
// outside folder. Its catalogue also points outside through relative and absolute paths.
TEST(Library, NothingOutsideTheFolderOrHiddenBecomesServable) {
    TempLibrary outside;
    outside.AddClip("secret.mp4");
    TempLibrary l;
    l.AddClip("films/ok.mp4");
    l.AddClip("films/.hidden.mp4");
    l.AddClip(".cache/x.mp4");
    fs::create_symlink(outside.Dir() / "secret.mp4", l.Dir() / "films/link-out.mp4");
    fs::create_directory_symlink(outside.Dir(), l.Dir() / "linked-folder");
    l.WriteCatalogue("quality films/ok.mp4 2 ../" + outside.Dir().filename().string() + "/secret.mp4\n"
                     "banner films/ok.mp4 /etc/hostname\n"
                     "update /u.zip ../../etc/passwd\n");
    std::vector<std::string> warnings;
    auto library = Library::Scan(l.Dir(), &warnings);
    ASSERT_TRUE(library);
    // Of all the clips and links, only films/ok.mp4 is scanned as media.
    ASSERT_EQ(library->MediaFiles().size(), 1u);
    EXPECT_EQ(library->MediaFiles()[0].relative, "films/ok.mp4");
    EXPECT_EQ(library->FindPlayable(Sha1Hex("films/ok.mp4"))->qualities.size(), 3u);
    EXPECT_TRUE(library->Banners().empty());
    EXPECT_TRUE(library->Updates().empty());
    // Exactly three warnings are expected from this scan.
    EXPECT_EQ(warnings.size(), 3u);
}

TEST(Library, BadTorrentsAndMissingContentAreSkippedWithAWarning) {
    TempLibrary l;
    // The content is a dictionary whose info entry is an integer, so libtorrent cannot read it as
    // a torrent.
    l.AddFile("broken.torrent", "d4:infoi3ee");
    l.AddClip("gone/a.mp4");
    std::string gone = l.AddTorrent("gone");
    // The torrent file stays but its content folder is deleted, so the scan must skip it.
    fs::remove_all(l.Dir() / "gone");
    l.AddClip("kept.mp4");
    std::vector<std::string> warnings;
    auto library = Library::Scan(l.Dir(), &warnings);
    ASSERT_TRUE(library);
    EXPECT_EQ(library->Items().size(), 1u);
    EXPECT_EQ(library->FindItem(gone), nullptr);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("broken.torrent"), std::string::npos);
    // The warnings name the broken torrent first and the one with missing content second.
    EXPECT_NE(warnings[1].find("gone.torrent"), std::string::npos);
    // A folder that does not exist makes Scan return an empty result rather than an empty library.
    EXPECT_FALSE(Library::Scan(l.Dir() / "no-such-folder", &warnings));
}

TEST(Library, WithoutRecommendLinesTheFirstItemsByNameAreRecommended) {
    TempLibrary l;
    // Sixty files are added from f160 down to f101, so the order in which files are created cannot
    // give the expected order. Items are named without the extension.
    for (int i = 60; i >= 1; --i) l.AddFile("f" + std::to_string(100 + i) + ".mp4", "x");
    auto library = Library::Scan(l.Dir(), nullptr);
    ASSERT_TRUE(library);
    ASSERT_EQ(library->Recommended().size(), kDefaultRecommendations);
    EXPECT_EQ(library->ItemAt(library->Recommended().front()).name, "f101");
    // Sorted by name, the first recommendation is f101 and the last is f150, fifty in a row.
    EXPECT_EQ(library->ItemAt(library->Recommended().back()).name, "f150");
}

TEST(Library, FindsAVideoByFileNameOrEd2kHash) {
    auto s = MakeStandardLibrary();
    auto library = Library::Scan(s->library.Dir(), nullptr);
    ASSERT_TRUE(library);
    ASSERT_NE(library->FindByFileName("ALPHA.MP4"), nullptr);
    EXPECT_EQ(library->FindByFileName("ALPHA.MP4")->gcid, s->alpha);
    // A bare file name also finds a file inside a torrent folder, here extras/making of.mp4.
    EXPECT_EQ(library->FindByFileName("making of.mp4")->name, "extras/making of.mp4");
    EXPECT_EQ(library->FindByFileName("nothing.mp4"), nullptr);

    std::string hash = *Ed2kHashOfFile(FixtureClip("clip-silent.mp4"));
    auto size = fs::file_size(FixtureClip("clip-silent.mp4"));
    // A lower-case hash is accepted, but the size has to match as well: one byte more finds
    // nothing.
    const PlayableFile* found = library->FindByEd2k(AsciiLower(hash), size);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(library->Media(found->media).size, size);
    EXPECT_EQ(library->FindByEd2k(hash, size + 1), nullptr);
    EXPECT_EQ(library->FindByEd2k(std::string(32, '0'), size), nullptr);
}

}  // namespace
}  // namespace vidmora::server::test
