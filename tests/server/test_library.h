// A library folder built for one test from the fixture clips, with torrents
// made in the test, and a companion server on free ports serving it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "server/companion_server.h"
#include "tests/support/temp_dir.h"

namespace vidmora::server::test {

std::filesystem::path FixtureClip(const std::string& name);  // "clip-sound.mp4", ...

class TempLibrary {
public:
    TempLibrary();
    const std::filesystem::path& Dir() const { return dir_; }
    // Copies a fixture clip to the relative path; gives its file id.
    std::string AddClip(const std::string& relative, const std::string& fixture = "clip-sound.mp4");
    void AddFile(const std::string& relative, const std::string& bytes);
    // Makes <relative>.torrent beside a file or folder; gives the info-hash.
    std::string AddTorrent(const std::string& relative);
    void WriteCatalogue(const std::string& text);

private:
    vidmora::testing::TempDir folder_{"vidmora-library"};
    std::filesystem::path dir_;
};

// The library most tests use:
//   films/Alpha.mp4            loose, three qualities of one file
//   films/Beta.mp4             loose, quality 2 a separate file (hd/Beta HD.mp4)
//   films/Busy.mp4             loose, still transcoding
//   films/中文片名.mp4          loose, a Chinese name
//   torrents/Single.mp4        a single-file torrent
//   torrents/Series/...        three videos and a text file, spaced list
//   torrents/Pair/...          two videos, compact list
// plus two banners, a version line and an update archive with signature.
struct StandardLibrary {
    TempLibrary library;
    std::string alpha, beta, betaHd, busy, chinese, single, singleFile, series, pair;
};
std::unique_ptr<StandardLibrary> MakeStandardLibrary();

// A companion server on free ports, quiet, serving `dir`.
std::unique_ptr<CompanionServer> StartServer(const std::filesystem::path& dir,
                                             std::chrono::milliseconds gap = std::chrono::milliseconds(200));

// A test suite that shares one standard library and one server serving it:
// made before the suite's first test, ended after its last.
class StandardServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        library_ = MakeStandardLibrary();
        server_ = StartServer(library_->library.Dir());
    }
    static void TearDownTestSuite() {
        server_.reset();
        library_.reset();
    }

    static inline std::unique_ptr<StandardLibrary> library_;
    static inline std::unique_ptr<CompanionServer> server_;
};

}  // namespace vidmora::server::test
