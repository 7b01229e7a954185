// End to end: vidmora-server on a small library and the command-line player
// (the client's link, answers, session and player in a real window), each
// test in namespaces of its own.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>

#include "source/link_input.h"
#include "tests/e2e/namespace_run.h"
#include "tests/support/temp_dir.h"

namespace vidmora {
namespace {

namespace fs = std::filesystem;

const std::string kServer = VIDMORA_BINARY_DIR "/server/vidmora-server";
const std::string kCli = VIDMORA_BINARY_DIR "/tools/vidmora-cli";
const fs::path kFixtures = VIDMORA_SOURCE_DIR "/tests/fixtures";
constexpr int kLongClipSeconds = 20;  // clip-long.mp4

// The library: a clip to play by magnet link, a two-file torrent, a clip the
// catalogue marks as still transcoding, and a file that is no torrent. The
// files whose length a test needs are the 20-second clip: the client keeps
// asking for the length while the clip plays, and on a busy machine the
// answers of a 5-second clip can all be lost.
class E2eLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = std::make_unique<testing::TempDir>("vidmora-e2e-lib");
        dir_ = folder_->path();
        ASSERT_FALSE(dir_.empty());
        fs::create_directories(dir_ / "multi");
        fs::copy_file(kFixtures / "clip-long.mp4", dir_ / "clip-long.mp4");
        fs::copy_file(kFixtures / "clip-silent.mp4", dir_ / "busy.mp4");
        fs::copy_file(kFixtures / "clip-long.mp4", dir_ / "multi" / "part1.mp4");
        fs::copy_file(kFixtures / "clip-silent.mp4", dir_ / "multi" / "part2.mp4");
        fs::create_directories(dir_ / "pack");
        fs::copy_file(kFixtures / "clip-long.mp4", dir_ / "pack" / "first.mp4");
        fs::copy_file(kFixtures / "clip-sound.mp4", dir_ / "pack" / "second.mp4");
        for (const char* name : {"multi", "pack"}) {
            const std::string make = kServer + " make-torrent " + (dir_ / name).string() + " " +
                                     (dir_ / (std::string(name) + ".torrent")).string() + " >/dev/null";
            ASSERT_EQ(std::system(make.c_str()), 0);
        }
        std::ofstream(dir_ / "catalogue.txt") << "transcoding busy.mp4\nlist pack.torrent compact\n";
        std::ofstream(dir_ / "broken.torrent") << "d4:infoi3e";
    }
    static void TearDownTestSuite() { folder_.reset(); }

    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        if (!testing::NamespacesPermitted()) GTEST_SKIP() << "namespaces are not permitted here";
    }

    // A loose file's item id: the SHA-1 of its path in the library.
    static std::string ItemHash(const std::string& relative) {
        const std::string command = "printf %s '" + relative + "' | sha1sum";
        std::string out;
        if (FILE* p = ::popen(command.c_str(), "r")) {
            char b[128];
            while (std::fgets(b, sizeof b, p)) out += b;
            ::pclose(p);
        }
        out = out.substr(0, 40);
        for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return out;
    }

    // Starts the server, waits for its link port (a loaded machine may take
    // seconds), then runs the command-line player with the arguments. A play
    // that is to reach a position ends as soon as it has; its --seconds is
    // only the upper bound.
    static testing::ScriptResult Play(const std::string& args) { return testing::RunInNamespace(MakeScript(args), 150); }
    static std::string MakeScript(const std::string& args) {
        return kServer + " --library " + dir_.string() + " --quiet &\n" +
               "i=0\n"
               "until " + kCli + " server-request vmhome >/dev/null 2>&1; do\n"
               "  i=$((i+1)); if [ $i -ge 300 ]; then echo 'e2e: no answer from the server within 30 s'; break; fi\n"
               "  sleep 0.1\n"
               "done\n" +
               kCli + " play " + args + "\n";
    }

    static std::unique_ptr<testing::TempDir> folder_;
    static fs::path dir_;
};

std::unique_ptr<testing::TempDir> E2eLibrary::folder_;
fs::path E2eLibrary::dir_;

// The "time:" lines as (position, length) pairs.
std::vector<std::pair<int, int>> Times(const std::string& out) {
    std::vector<std::pair<int, int>> times;
    const std::regex line(R"(time: \S* / \S* \((\d+) of (\d+) s\))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        times.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
    return times;
}

std::vector<std::string> Addresses(const std::string& out) {
    std::vector<std::string> found;
    const std::regex line(R"(address: (http\S+))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

TEST_F(E2eLibrary, AMagnetLinkPlays) {
    const auto r = Play("'magnet:?xt=urn:btih:" + ItemHash("clip-long.mp4") + "' --until-position 2 --seconds 60");
    SCOPED_TRACE("the whole output:\n" + r.output);
    ASSERT_EQ(r.exitCode, 0);
    // The notice, then the play start with its resolved address, then play.
    const auto notice = r.output.find("notice: 开始分析视频来源信息,用于加速视频播放...");
    const auto address = r.output.find("address: http");
    const auto time = r.output.find("time: ");
    ASSERT_NE(notice, std::string::npos);
    ASSERT_NE(address, std::string::npos);
    ASSERT_NE(time, std::string::npos);
    EXPECT_LT(notice, address);
    EXPECT_LT(address, time);
    ASSERT_EQ(Addresses(r.output).size(), 1u);
    EXPECT_NE(Addresses(r.output)[0].find("/media/"), std::string::npos);
    const auto times = Times(r.output);
    ASSERT_FALSE(times.empty());
    EXPECT_EQ(times.back().second, kLongClipSeconds);
    EXPECT_GT(times.back().first, times.front().first);  // the position advances
}

TEST_F(E2eLibrary, AMultiFileTorrentListsItsFilesPlaysTheFirstThenRowTwo) {
    const auto r = Play((dir_ / "multi.torrent").string() + " --row 2 --until-position 1 --seconds 60");
    SCOPED_TRACE("the whole output:\n" + r.output);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("list: 1. part1.mp4"), std::string::npos);
    EXPECT_NE(r.output.find("list: 2. part2.mp4"), std::string::npos);
    const auto addresses = Addresses(r.output);
    ASSERT_EQ(addresses.size(), 2u);
    EXPECT_NE(addresses[0], addresses[1]);
    EXPECT_NE(r.output.find("double-click: row 2"), std::string::npos);
}

TEST_F(E2eLibrary, ACompactListShowsOneRowAndPlaysTheFirstFile) {
    const auto r = Play((dir_ / "pack.torrent").string() + " --until-position 1 --seconds 60");
    SCOPED_TRACE("the whole output:\n" + r.output);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("list: 1. first.mp4"), std::string::npos);
    EXPECT_EQ(r.output.find("list: 2."), std::string::npos);
    ASSERT_EQ(Addresses(r.output).size(), 1u);
    ASSERT_FALSE(Times(r.output).empty());
    EXPECT_EQ(Times(r.output).back().second, kLongClipSeconds);
}

TEST_F(E2eLibrary, ATranscodingItemShowsTheNotice) {
    const auto r = Play("'magnet:?xt=urn:btih:" + ItemHash("busy.mp4") + "' --seconds 2");
    SCOPED_TRACE("the whole output:\n" + r.output);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("notice: 该视频来源里的影片正在转码,暂时无法为你播放!!!"), std::string::npos);
    EXPECT_TRUE(Addresses(r.output).empty());
}

TEST_F(E2eLibrary, ABrokenTorrentGetsItsNoticeAndAsksNothing) {
    const auto r = Play((dir_ / "broken.torrent").string() + " --seconds 2");
    SCOPED_TRACE("the whole output:\n" + r.output);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("notice: 种子文件已损坏,无法分析!!!"), std::string::npos);
    EXPECT_EQ(r.output.find("notice: 开始分析视频来源信息"), std::string::npos) << "no request went out";
    EXPECT_TRUE(Addresses(r.output).empty());
}

TEST_F(E2eLibrary, AnUnreachableServerShowsTheConnectNoticeAndStillTheAnalysingOne) {
    const auto r = testing::RunInNamespace(kCli + " play 'magnet:?xt=urn:btih:" + ItemHash("clip-long.mp4") +
                                        "' --seconds 1\n");
    SCOPED_TRACE("the whole output:\n" + r.output);
    ASSERT_EQ(r.exitCode, 0);
    const auto connect = r.output.find("notice: 尝试连接服务器出错,可能服务器在维护！");
    const auto analysing = r.output.find("notice: 开始分析视频来源信息,用于加速视频播放...");
    ASSERT_NE(connect, std::string::npos);
    ASSERT_NE(analysing, std::string::npos);
    EXPECT_LT(connect, analysing);
    EXPECT_TRUE(Addresses(r.output).empty());
}

// The player copy lives in memory only: nothing of it is ever in the
// temporary folder, and a client ended by a signal leaves no player behind.
TEST_F(E2eLibrary, AClientEndedByASignalLeavesNoCopyAndNoPlayer) {
    const struct {
        const char* name;
        int status;  // the shell's status of a process ended by the signal
    } cases[] = {{"TERM", 128 + SIGTERM}, {"INT", 128 + SIGINT}, {"HUP", 128 + SIGHUP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("SIG") + c.name);
        // A background job starts with SIGINT ignored; env gives it back.
        const auto r = testing::RunInNamespace(
            "out=\"$TMPDIR/../cli.out\"\n"
            "env --default-signal=INT " + kCli + " play 'magnet:?xt=urn:btih:" + ItemHash("clip-long.mp4") +
            "' --seconds 60 >\"$out\" 2>&1 &\n"
            "i=0; until grep -q 'time: ' \"$out\" || [ $i -ge 300 ]; do i=$((i+1)); sleep 0.1; done\n"
            "echo \"copies while it runs: $(ls -A \"$TMPDIR\" | wc -l)\"\n"
            "kill -" + std::string(c.name) + " $!; wait $!; echo \"status: $?\"\n"
            "i=0; while pgrep -f -- ' -slave ' >/dev/null && [ $i -lt 30 ]; do i=$((i+1)); sleep 0.1; done\n"
            "echo \"players after: $(pgrep -c -f -- ' -slave ')\"\n"
            "echo \"copies after: $(ls -A \"$TMPDIR\" | wc -l)\"\n"
            "cat \"$out\"\n");
        SCOPED_TRACE("the whole output:\n" + r.output);
        EXPECT_NE(r.output.find("copies while it runs: 0\n"), std::string::npos);
        EXPECT_NE(r.output.find("status: " + std::to_string(c.status) + "\n"), std::string::npos);
        EXPECT_NE(r.output.find("players after: 0\n"), std::string::npos);
        EXPECT_NE(r.output.find("copies after: 0\n"), std::string::npos);
    }
}

}  // namespace
}  // namespace vidmora
