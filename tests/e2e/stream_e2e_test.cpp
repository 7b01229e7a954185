// End to end: a magnet link of a torrent no library holds plays through the
// server, which finds the torrent's seeder through a tracker inside the
// test's own network namespace and streams it to the player.
#include <gtest/gtest.h>

#include <regex>

#include "tests/e2e/namespace_run.h"

namespace vidmora {
namespace {

const std::string kServer = VIDMORA_BINARY_DIR "/server/vidmora-server";
const std::string kCli = VIDMORA_BINARY_DIR "/tools/vidmora-cli";
const std::string kSwarm = VIDMORA_BINARY_DIR "/tests/e2e/swarm_helper";
const std::string kClip = VIDMORA_SOURCE_DIR "/tests/fixtures/clip-long.mp4";
constexpr int kClipSeconds = 20;

TEST(StreamE2e, AMagnetLinkOfATorrentNoLibraryHoldsPlaysToItsLength) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    if (!testing::NamespacesPermitted()) GTEST_SKIP() << "namespaces are not permitted here";
    const std::string script =
        "mkdir -p \"$TMPDIR/library\"\n" +
        kSwarm + " \"$TMPDIR/swarm\" " + kClip + " > \"$TMPDIR/swarm.txt\" &\n"
        "i=0\n"
        "until grep -q '^ready' \"$TMPDIR/swarm.txt\"; do\n"
        "  i=$((i+1)); if [ $i -ge 300 ]; then echo 'e2e: the swarm did not get ready'; cat \"$TMPDIR/swarm.txt\"; exit 3; fi\n"
        "  sleep 0.1\n"
        "done\n"
        "tracker=$(sed -n 's/^tracker //p' \"$TMPDIR/swarm.txt\")\n"
        "hash=$(sed -n 's/^hash \\([0-9A-F]*\\) .*/\\1/p' \"$TMPDIR/swarm.txt\")\n"
        "echo \"swarm: $hash via $tracker\"\n" +
        kServer + " --library \"$TMPDIR/library\" --no-dht --tracker \"$tracker\" --peer-port 0 "
                  "--cache \"$TMPDIR/cache\" --log-every 2 &\n"
        "i=0\n"
        "until " + kCli + " server-request vmhome >/dev/null 2>&1; do\n"
        "  i=$((i+1)); if [ $i -ge 300 ]; then echo 'e2e: no answer from the server within 30 s'; break; fi\n"
        "  sleep 0.1\n"
        "done\n" +
        kCli + " play \"magnet:?xt=urn:btih:$hash\" --until-position " + std::to_string(kClipSeconds - 2) +
        " --seconds 120\n";
    const testing::ScriptResult r = testing::RunInNamespace(script, 200);
    SCOPED_TRACE("the whole output:\n" + r.output);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("metadata of \"clip-long.mp4\""), std::string::npos);
    const std::regex line(R"(time: \S* / \S* \((\d+) of (\d+) s\))");
    int last = -1, length = -1;
    for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), line); it != std::sregex_iterator(); ++it) {
        last = std::stoi((*it)[1]);
        length = std::stoi((*it)[2]);
    }
    EXPECT_EQ(length, kClipSeconds);
    EXPECT_GE(last, kClipSeconds - 2) << "the streamed clip played to its end";
}

}  // namespace
}  // namespace vidmora
