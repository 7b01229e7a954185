/*
 * Builds throwaway library folders for server tests by copying fixture clips and writing files
 * under a temporary directory, and makes torrents from what is on disk. TempLibrary owns the
 * temporary folder, so its files go away with it. MakeStandardLibrary fills one with the fixed
 * layout and catalogue that the suites expect. StartServer runs a companion server on ports chosen
 * by the OS over any such folder.
 */
#include "tests/server/test_library.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "server/ids.h"
#include "server/torrent_maker.h"

namespace vidmora::server::test {
namespace fs = std::filesystem;

// Resolved from the VIDMORA_SOURCE_DIR macro, so fixtures are found whatever the working directory
// is.
fs::path FixtureClip(const std::string& name) { return fs::path(VIDMORA_SOURCE_DIR) / "tests" / "fixtures" / name; }

TempLibrary::TempLibrary() : dir_(folder_.path()) { EXPECT_FALSE(dir_.empty()); }

std::string TempLibrary::AddClip(const std::string& relative, const std::string& fixture) {
    fs::path target = dir_ / relative;
    fs::create_directories(target.parent_path());
    fs::copy_file(FixtureClip(fixture), target, fs::copy_options::overwrite_existing);
    // The id comes from Sha1Hex of the relative path string, not of the copied bytes, so two paths
    // holding the same clip get different ids.
    return Sha1Hex(relative);
}

void TempLibrary::AddFile(const std::string& relative, const std::string& bytes) {
    fs::path target = dir_ / relative;
    fs::create_directories(target.parent_path());
    // The temporary stream writes and closes at the end of the statement, so the file is complete
    // before the next call.
    std::ofstream(target, std::ios::binary) << bytes;
}

std::string TempLibrary::AddTorrent(const std::string& relative) {
    std::string error;
    auto hash = MakeTorrent(dir_ / relative, dir_ / (relative + ".torrent"), &error);
    // A failure is a non-fatal expectation, and the caller then gets an empty hash.
    EXPECT_TRUE(hash) << error;
    return hash.value_or("");
}

void TempLibrary::WriteCatalogue(const std::string& text) { AddFile("catalogue.txt", text); }

std::unique_ptr<StandardLibrary> MakeStandardLibrary() {
    auto s = std::make_unique<StandardLibrary>();
    TempLibrary& l = s->library;
    // Each folder's clips are added before AddTorrent hashes that folder, because the torrent
    // covers only what is on disk at that moment. The catalogue below refers to these same paths.
    s->alpha = l.AddClip("films/Alpha.mp4");
    s->beta = l.AddClip("films/Beta.mp4", "clip-silent.mp4");
    s->betaHd = l.AddClip("films/hd/Beta HD.mp4");
    s->busy = l.AddClip("films/Busy.mp4");
    s->chinese = l.AddClip("films/中文片名.mp4");
    s->singleFile = l.AddClip("torrents/Single.mp4");
    s->single = l.AddTorrent("torrents/Single.mp4");
    l.AddClip("torrents/Series/ep1.mp4");
    l.AddClip("torrents/Series/ep2.mp4", "clip-silent.mp4");
    l.AddClip("torrents/Series/extras/making of.mp4");
    l.AddFile("torrents/Series/readme.txt", "not a video");
    s->series = l.AddTorrent("torrents/Series");
    l.AddClip("torrents/Pair/a.mp4");
    l.AddClip("torrents/Pair/b.mp4", "clip-silent.mp4");
    s->pair = l.AddTorrent("torrents/Pair");
    l.AddFile("banners/one.png", "banner one");
    l.AddFile("banners/two.png", "banner two");
    l.AddFile("updates/Vidmora-4.7.zip", "zip bytes");
    l.AddFile("updates/Vidmora-4.7.zip.sig", "signature bytes");
    l.WriteCatalogue(
        "# test catalogue\n"
        "version 4.7 $HTTP/update/Vidmora-4.7.zip\n"
        "update /update/Vidmora-4.7.zip updates/Vidmora-4.7.zip\n"
        "banner films/Alpha.mp4 banners/one.png\n"
        "banner http://example.org/page.html banners/two.png\n"
        "quality films/Beta.mp4 2 \"films/hd/Beta HD.mp4\"\n"
        "transcoding films/Busy.mp4\n"
        "list torrents/Pair.torrent compact\n"
        "name torrents/Series.torrent The Series\n"
        "recommend films/Alpha.mp4\n"
        "recommend torrents/Series.torrent\n"
        "recommend films/中文片名.mp4\n");
    return s;
}

std::unique_ptr<CompanionServer> StartServer(const fs::path& dir, std::chrono::milliseconds gap) {
    ServerOptions options;
    options.library = dir;
    // Port 0 lets the OS choose free ports. The actual ports are read back from the server.
    options.linkPort = 0;
    options.httpPort = 0;
    options.messageGap = gap;
    auto server = std::make_unique<CompanionServer>(options);
    std::string error;
    EXPECT_TRUE(server->Start(&error)) << error;
    return server;
}

}  // namespace vidmora::server::test
