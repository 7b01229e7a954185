// Fault drill: the client is killed with SIGKILL, which runs none of its own
// clean-up, while a film plays with the player's stream cache and after the
// film has ended. Afterwards no player process (nor its cache process) may
// run and no player copy may lie in the temporary folder. Each case runs the
// server and the command-line player in network and PID namespaces of their
// own, so the processes counted are only the drill's.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>

#include "tests/e2e/namespace_run.h"
#include "tests/support/temp_dir.h"

namespace vidmora::drill_leftover_player {
namespace {

namespace fs = std::filesystem;

const std::string kServer = VIDMORA_BINARY_DIR "/server/vidmora-server";
const std::string kCli = VIDMORA_BINARY_DIR "/tools/vidmora-cli";
const fs::path kFixtures = VIDMORA_SOURCE_DIR "/tests/fixtures";

struct Case {
    const char* name;
    const char* film;        // the library file played
    const char* waitForLine;  // a regular expression the client's output must show before the kill
    int settleSeconds;        // then this long (the short film ends meanwhile)
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class LeftoverPlayerDrill : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        if (!testing::NamespacesPermitted()) GTEST_SKIP() << "namespaces are not permitted here";
        library_ = std::make_unique<testing::TempDir>("vidmora-drill-lib");
        ASSERT_FALSE(library_->path().empty());
        fs::copy_file(kFixtures / "clip-long.mp4", fs::path(library_->path()) / "long.mp4");
        fs::copy_file(kFixtures / "clip-sound.mp4", fs::path(library_->path()) / "short.mp4");
    }
    std::unique_ptr<testing::TempDir> library_;
};

// The script prints "left-players: N" (processes whose arguments carry the
// player's -slave option) and "left-copies: N" (hidden files in $TMPDIR).
std::string DrillScript(const std::string& library, const Case& c) {
    return kServer + " --library " + library + " --quiet &\n" +
           "i=0\n"
           "until " + kCli + " server-request vmhome >/dev/null 2>&1; do\n"
           "  i=$((i+1)); [ $i -ge 300 ] && { echo 'drill: no server'; exit 3; }\n"
           "  sleep 0.1\n"
           "done\n"
           "hash=$(printf %s '" + c.film + "' | sha1sum | cut -c1-40 | tr a-f A-F)\n" +
           kCli + " play \"magnet:?xt=urn:btih:$hash\" --seconds 100 > \"$TMPDIR/../play.log\" 2>&1 &\n"
           "client=$!\n"
           "i=0\n"
           "until grep -Eq '" + c.waitForLine + "' \"$TMPDIR/../play.log\"; do\n"
           "  i=$((i+1)); [ $i -ge 600 ] && { echo 'drill: the film did not play'; cat \"$TMPDIR/../play.log\"; exit 4; }\n"
           "  sleep 0.1\n"
           "done\n"
           "echo \"players-while-playing: $(pgrep -c -f -- ' -slave ')\"\n"
           "sleep " + std::to_string(c.settleSeconds) + "\n"
           "kill -9 $client\n"
           "wait $client 2>/dev/null\n"
           // Whatever ends the players after the client has gone gets a moment.
           "i=0\n"
           "while pgrep -f -- ' -slave ' >/dev/null && [ $i -lt 30 ]; do i=$((i+1)); sleep 0.1; done\n"
           "echo \"left-players: $(pgrep -c -f -- ' -slave ')\"\n"
           "echo \"left-copies: $(ls -A \"$TMPDIR\" | grep -c '^\\.')\"\n";
}

int Count(const std::string& output, const std::string& label) {
    std::smatch m;
    if (!std::regex_search(output, m, std::regex(label + R"(: (\d+))"))) return -1;
    return std::stoi(m[1]);
}

TEST_P(LeftoverPlayerDrill, NothingOfThePlayerOutlivesAKilledClient) {
    const Case& c = GetParam();
    const auto r = testing::RunInNamespace(DrillScript(library_->path(), c), 150);
    SCOPED_TRACE("the whole output:\n" + r.output);
    ASSERT_EQ(r.exitCode, 0);
    // The player's cache runs in a process of its own: two while playing.
    if (c.settleSeconds == 1) {
        EXPECT_GE(Count(r.output, "players-while-playing"), 1);
    }
    EXPECT_EQ(Count(r.output, "left-players"), 0);
    EXPECT_EQ(Count(r.output, "left-copies"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Drill, LeftoverPlayerDrill,
    ::testing::Values(Case{"WhilePlaying", "long.mp4", R"(time: .*\(([1-9]|1[0-9]) of 20 s\))", 1},
                      Case{"AfterTheFilmEnded", "short.mp4", R"(time: .*\([3-5] of 5 s\))", 4}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vidmora::drill_leftover_player
