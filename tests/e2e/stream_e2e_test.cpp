// End to end: a magnet link of a torrent no library holds plays through the
// server, which finds the torrent's seeder through a tracker inside the
// test's own network namespace and streams it to the player. The tracker
// is the server's own (--tracker), or only the magnet link's "tr=" or the
// .torrent's announce, handed over by the client.
#include <gtest/gtest.h>

#include <regex>

#include "tests/e2e/namespace_run.h"

namespace vidmora {
namespace {

const std::string kServer = VIDMORA_BINARY_DIR "/server/vidmora-server";
const std::string kCli = VIDMORA_BINARY_DIR "/tools/vidmora-cli";
const std::string kSwarm = VIDMORA_BINARY_DIR "/tests/e2e/swarm_helper";
const std::string kClip = VIDMORA_SOURCE_DIR "/tests/fixtures/clip-long.mp4";
const std::string kShortClip = VIDMORA_SOURCE_DIR "/tests/fixtures/clip-sound.mp4";
constexpr int kClipSeconds = 20;

// Script lines: the swarm of `files` started and ready, its tracker in
// $tracker; then the server with `options` started and answering.
std::string SwarmAndServer(const std::string& files, const std::string& options) {
    return "mkdir -p \"$TMPDIR/library\"\n" +
           kSwarm + " \"$TMPDIR/swarm\" " + files + " > \"$TMPDIR/swarm.txt\" &\n"
           "i=0\n"
           "until grep -q '^ready' \"$TMPDIR/swarm.txt\"; do\n"
           "  i=$((i+1)); if [ $i -ge 300 ]; then echo 'e2e: the swarm did not get ready'; cat \"$TMPDIR/swarm.txt\"; exit 3; fi\n"
           "  sleep 0.1\n"
           "done\n"
           "tracker=$(sed -n 's/^tracker //p' \"$TMPDIR/swarm.txt\")\n" +
           kServer + " --library \"$TMPDIR/library\" --no-dht " + options + " --peer-port 0 "
                     "--cache \"$TMPDIR/cache\" --log-every 2 &\n"
           "i=0\n"
           "until " + kCli + " server-request vmhome >/dev/null 2>&1; do\n"
           "  i=$((i+1)); if [ $i -ge 300 ]; then echo 'e2e: no answer from the server within 30 s'; break; fi\n"
           "  sleep 0.1\n"
           "done\n";
}

TEST(StreamE2e, AMagnetLinkOfATorrentNoLibraryHoldsPlaysToItsLength) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    if (!testing::NamespacesPermitted()) GTEST_SKIP() << "namespaces are not permitted here";
    const std::string script =
        SwarmAndServer(kClip, "--tracker \"$tracker\"") +
        "hash=$(sed -n 's/^hash \\([0-9A-F]*\\) .*/\\1/p' \"$TMPDIR/swarm.txt\")\n"
        "echo \"swarm: $hash via $tracker\"\n" +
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

// The output between the line "=== name" and the next such line.
std::string Part(const std::string& output, const std::string& name) {
    const std::size_t from = output.find("=== " + name + "\n");
    if (from == std::string::npos) return {};
    const std::size_t to = output.find("=== ", from + 4);
    return output.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

TEST(StreamE2e, WithoutTrackersOfItsOwnTheServerPlaysWhatTheClientHandsOver) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    if (!testing::NamespacesPermitted()) GTEST_SKIP() << "namespaces are not permitted here";
    const std::string play = kCli + " play ";
    // No --tracker: the built-in public trackers, unreachable in here.
    const std::string script =
        SwarmAndServer(kClip + " " + kShortClip, "") +
        "long=$(sed -n 's/^hash \\([0-9A-F]*\\) clip-long.mp4$/\\1/p' \"$TMPDIR/swarm.txt\")\n"
        "short=$(sed -n 's/^hash \\([0-9A-F]*\\) clip-sound.mp4$/\\1/p' \"$TMPDIR/swarm.txt\")\n"
        "echo \"swarm: $long and $short via $tracker\"\n"
        "encoded=$(printf %s \"$tracker\" | sed 's/:/%3A/g; s|/|%2F|g')\n"
        "echo '=== magnet'\n" +
        play + "\"magnet:?xt=urn:btih:$long&dn=clip&tr=$encoded\" --until-position 4 --seconds 60\n"
        "echo '=== torrent'\n" +
        play + "\"$TMPDIR/swarm/clip-sound.mp4.torrent\" --until-position 2 --seconds 60\n"
        "echo '=== broken'\n"
        "printf 'd4:infod' > \"$TMPDIR/broken.torrent\"\n" +
        play + "\"$TMPDIR/broken.torrent\" --seconds 2\n"
        "echo '=== oversized'\n"
        "truncate -s 9M \"$TMPDIR/big.torrent\"\n" +
        play + "\"$TMPDIR/big.torrent\" --seconds 2\n"
        "echo '=== end'\n";
    const testing::ScriptResult r = testing::RunInNamespace(script, 240);
    SCOPED_TRACE("the whole output:\n" + r.output);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_NE(Part(r.output, "magnet").find("reached: 4 s"), std::string::npos) << "the magnet link played";
    EXPECT_NE(Part(r.output, "torrent").find("reached: 2 s"), std::string::npos) << "the torrent file played";
    EXPECT_NE(r.output.find(": metadata of \"clip-long.mp4\" from its swarm"), std::string::npos);
    EXPECT_NE(r.output.find(": metadata of \"clip-sound.mp4\" from its torrent file"), std::string::npos);
    // The torrent file's hash never looked for metadata among peers.
    const std::regex short_hash(R"(swarm: [0-9A-F]{40} and ([0-9A-F]{40}) via)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.output, m, short_hash));
    EXPECT_EQ(r.output.find("stream " + m[1].str() + ": looking for peers and metadata"), std::string::npos);
    EXPECT_NE(Part(r.output, "broken").find("notice: 种子文件已损坏,无法分析!!!"), std::string::npos);
    EXPECT_NE(Part(r.output, "oversized").find("notice: 种子文件太大,无法打开!!!"), std::string::npos);
    EXPECT_EQ(Part(r.output, "broken").find("time: "), std::string::npos) << "nothing played";
}

}  // namespace
}  // namespace vidmora
