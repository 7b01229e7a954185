// End to end, installed: the client and the server installed into a
// temporary prefix, a fresh home with its own XDG folders, no server
// running, an X server and a local swarm (a tracker and a seeder, DHT off)
// in the test's own namespaces. The desktop's opener plays a magnet link: the
// client starts its own server, which plays the film from the swarm, stays
// the only server, outlives the client and ends once idle. Two clients
// started at once end with one server; a settings file that names a server
// elsewhere is used, and its bad line is reported and skipped.
#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/e2e/namespace_run.h"
#include "tests/e2e/screen_helpers.h"

namespace vidmora {
namespace {

const std::string kBuild = VIDMORA_BINARY_DIR;
const std::string kSwarm = VIDMORA_BINARY_DIR "/tests/e2e/swarm_helper";
const std::string kClip = VIDMORA_SOURCE_DIR "/tests/fixtures/clip-long.mp4";

// The X server, the swarm, the install and a fresh user whose settings
// (`settings`, with "$tracker" at hand) are written before anything runs.
std::string Prelude(const std::string& settings) {
    return std::string(testing::kScreenHelpers) +
           "set -u\n"
           "B='" + kBuild + "'\n"
           "unset DISPLAY\n"
           "Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset +extension RANDR 3>\"$TMPDIR/display\" "
           ">/dev/null 2>&1 &\n"
           "waitfor 30 test -s \"$TMPDIR/display\" || echo 'FAIL no X server'\n"
           "export DISPLAY=\":$(cat \"$TMPDIR/display\")\"\n" +
           kSwarm + " \"$TMPDIR/swarm\" " + kClip + " > \"$TMPDIR/swarm.txt\" 2>&1 &\n"
           "waitfor 30 grep -q '^ready' \"$TMPDIR/swarm.txt\" || { echo 'FAIL no swarm'; cat \"$TMPDIR/swarm.txt\"; }\n"
           "tracker=$(sed -n 's/^tracker //p' \"$TMPDIR/swarm.txt\")\n"
           "hash=$(sed -n 's/^hash \\([0-9A-F]*\\) .*/\\1/p' \"$TMPDIR/swarm.txt\")\n"
           "P=\"$TMPDIR/prefix\"\n"
           "cmake --install \"$B\" --prefix \"$P\" >/dev/null || { echo 'FAIL the install'; exit 90; }\n"
           // A fresh user: every XDG folder of its own; the opener finds the
           // installed desktop entry through the data folders.
           "export HOME=\"$TMPDIR/home\" XDG_CONFIG_HOME=\"$TMPDIR/home/.config\"\n"
           "export XDG_DATA_HOME=\"$TMPDIR/home/.local/share\" XDG_STATE_HOME=\"$TMPDIR/home/.local/state\"\n"
           "export XDG_CACHE_HOME=\"$TMPDIR/home/.cache\" XDG_DATA_DIRS=\"$P/share\" XDG_CONFIG_DIRS=\"$TMPDIR/etc\"\n"
           "export XDG_CURRENT_DESKTOP= PATH=\"$P/bin:/usr/bin:/bin\"\n"
           "mkdir -p \"$XDG_CONFIG_HOME/vidmora\"\n"
           "cat > \"$XDG_CONFIG_HOME/vidmora/vidmora.conf\" <<SETTINGS\n" + settings + "SETTINGS\n"
           "serverlog=\"$XDG_STATE_HOME/vidmora/server.log\"\n"
           "servers() { pgrep -x vidmora-server | wc -l; }\n"
           "noservers() { ! pgrep -x vidmora-server; }\n"
           "ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }\n"
           // Waits, 20 ms a look, until FILE holds PATTERN; false after 60 s.
           "until_in() { n=0; until grep -q \"$2\" \"$1\" 2>/dev/null; do n=$((n+1)); [ $n -ge 3000 ] && return 1; "
           "sleep 0.02; done; }\n"
           "[ \"$(servers)\" = 0 ] || echo 'FAIL a server runs before the client'\n";
}

// The settings of a user whose torrent reaches its peers through the tracker only.
const std::string kSwarmSettings =
    "dht = no\n"
    "server-idle-minutes = 0.1\n";

// Every "ok" line the scenario promised is there, and no "FAIL" line.
void ExpectSaw(const testing::ScriptResult& r, std::initializer_list<const char*> oks) {
    SCOPED_TRACE("the whole output:\n" + r.output);
    EXPECT_EQ(r.output.find("FAIL"), std::string::npos);
    for (const char* ok : oks) EXPECT_NE(r.output.find(std::string("ok ") + ok), std::string::npos) << ok;
}

class InstalledE2e : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::NamespacesPermitted()) GTEST_SKIP() << "namespaces are not permitted here";
        if (std::system("command -v Xvfb xdotool xdg-open import >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "Xvfb, xdotool, xdg-utils or ImageMagick is missing";
    }
};

TEST_F(InstalledE2e, AMagnetOpenedByTheDesktopStartsTheServerPlaysAndTheIdleServerEnds) {
    const auto r = testing::RunInNamespace(Prelude(kSwarmSettings) + R"SH(
trackerarg=$(printf '%s' "$tracker" | sed 's/%/%25/g; s/:/%3A/g; s,/,%2F,g; s/?/%3F/g; s/&/%26/g')
start=$(date +%s%N)
xdg-open "magnet:?xt=urn:btih:$hash&dn=clip-long.mp4&tr=$trackerarg" >"$TMPDIR/client.txt" 2>&1 &
until_in "$serverlog" 'link hello' && echo "ok connected: $(ms $start) ms from the opener's start to the link's hello"
[ "$(servers)" = 1 ] && echo 'ok one server'
server=$(pgrep -x vidmora-server)
tr '\0' ' ' < /proc/$server/cmdline > "$TMPDIR/server-args.txt"
grep -q -- "--library $XDG_DATA_HOME/vidmora/library --log-file $serverlog --exit-when-idle 0.1" \
  "$TMPDIR/server-args.txt" && echo 'ok the server has the user folders and its idle time'
[ -d "$XDG_DATA_HOME/vidmora/library" ] && echo 'ok the library folder was made'
[ $(ps -o sid= -p $server) = "$server" ] && echo 'ok the server leads a session of its own'
waitfor 60 players && echo 'ok the player runs'
waitfor 60 grep -q 'metadata of "clip-long.mp4"' "$serverlog" && echo 'ok the metadata came from the swarm'
sleep 3
region time1 143 621 200 25
region panel 50 76 960 524
busy panel && echo 'ok the panel shows the film'
waitfor 10 changed time1 143 621 200 25 && echo 'ok the time label moves'
[ "$(servers)" = 1 ] && echo 'ok still one server'
# The client crashes: its player goes with it, its server stays, then ends once idle.
kill -KILL $(pgrep -x vidmora)
waitfor 10 noplayers && echo 'ok the player went with the client'
gone=$(date +%s%N)
sleep 1
[ "$(servers)" = 1 ] && echo 'ok the server outlives the client'
waitfor 60 noservers && echo "ok the idle server ended $(ms $gone) ms after the client"
grep -q 'idle: no client' "$serverlog" && echo 'ok the log says why it ended'
echo '--- server log'; cat "$serverlog"; echo '--- client'; cat "$TMPDIR/client.txt"
)SH", 240);
    ExpectSaw(r, {"connected", "one server", "the server has the user folders", "the library folder was made",
                  "the server leads a session", "the player runs", "the metadata came from the swarm",
                  "the panel shows the film", "the time label moves", "still one server",
                  "the player went with the client", "the server outlives the client", "the idle server ended",
                  "the log says why"});
}

TEST_F(InstalledE2e, ATorrentFileOpenedByTheDesktopPlaysThroughItsAnnounce) {
    // The torrent file's announce is its only way to peers (DHT off, no
    // tracker of the server's own), and its metadata comes with it.
    const auto r = testing::RunInNamespace(Prelude(kSwarmSettings) + R"SH(
xdg-open "$TMPDIR/swarm/clip-long.mp4.torrent" >"$TMPDIR/client.txt" 2>&1 &
until_in "$serverlog" 'link hello' && echo 'ok connected'
[ "$(servers)" = 1 ] && echo 'ok one server'
waitfor 60 players && echo 'ok the player runs'
waitfor 60 grep -q 'metadata of "clip-long.mp4" from its torrent file' "$serverlog" && echo 'ok the metadata came with the file'
waitfor 10 shows panel 50 76 960 524 && echo 'ok the panel shows the film'
region time1 143 621 200 25
waitfor 10 changed time1 143 621 200 25 && echo 'ok the time label moves'
kill $(pgrep -x vidmora)
waitfor 10 noplayers && echo 'ok the player went with the client'
waitfor 60 noservers && echo 'ok the idle server ended'
echo '--- server log'; cat "$serverlog"; echo '--- client'; cat "$TMPDIR/client.txt"
)SH", 240);
    ExpectSaw(r, {"connected", "one server", "the player runs", "the metadata came with the file",
                  "the panel shows the film", "the time label moves", "the player went with the client",
                  "the idle server ended"});
}

TEST_F(InstalledE2e, TwoClientsStartedAtOnceEndWithOneServerAndBothConnected) {
    // One window runs per user session: the second client is the same user
    // in another session (a runtime folder of its own), so both know the
    // user's link secret and neither hands its start over to the other.
    const auto r = testing::RunInNamespace(Prelude(kSwarmSettings) + R"SH(
mkdir -m 700 "$TMPDIR/run2"
"$P/bin/vidmora" >"$TMPDIR/client1.txt" 2>&1 &
XDG_RUNTIME_DIR="$TMPDIR/run2" "$P/bin/vidmora" >"$TMPDIR/client2.txt" 2>&1 &
linked() { [ "$(ss -Htn state established '( dport = :7209 )' | wc -l)" -ge 2 ]; }
waitfor 60 linked && echo 'ok both clients are connected'
sleep 2
[ "$(servers)" = 1 ] && echo 'ok one server'
linked && echo 'ok both stay connected'
ss -Htn state established '( dport = :7209 )' | wc -l)" -ge 2 ]; }
waitfor 60 linked && echo 'ok both clients are connected'
sleep 2
[ "$(servers)" = 1 ] && echo 'ok one server'
linked && echo 'ok both stay connected'
ss -Htn state established '( dport = :7209 )'
echo "--- $serverlog"; cat "$serverlog" 2>/dev/null; echo '--- clients'; cat "$TMPDIR/client1.txt" "$TMPDIR/client2.txt"
)SH", 180);
    ExpectSaw(r, {"both clients are connected", "one server", "both stay connected"});
}

TEST_F(InstalledE2e, ASettingsFileNamingAServerElsewhereIsUsedAndItsBadLineSkipped) {
    const auto r = testing::RunInNamespace(Prelude(
        "# a server on another port\n"
        "link-port = 8209\n"
        "this line is bad\n"
        "http-port = 8210\n") + R"SH(
mkdir -p "$TMPDIR/elsewhere"
"$P/bin/vidmora-server" --library "$TMPDIR/elsewhere" --port 8209 --http-port 8210 --no-dht \
  --log-file "$TMPDIR/elsewhere.log" &
waitfor 30 grep -q 'server link on' "$TMPDIR/elsewhere.log" || echo 'FAIL the server elsewhere did not start'
start=$(date +%s%N)
"$P/bin/vidmora" >"$TMPDIR/client.txt" 2>&1 &
until_in "$TMPDIR/elsewhere.log" 'link hello' && echo "ok connected: $(ms $start) ms from the client's start to the link's hello"
sleep 3
[ "$(servers)" = 1 ] && echo 'ok no server was started'
[ -e "$serverlog" ] && echo 'FAIL a server of the client logged'
grep -q 'vidmora.conf:3: .*the line is ignored' "$TMPDIR/client.txt" && echo 'ok the bad line is reported'
[ "$(grep -c 'vidmora.conf' "$TMPDIR/client.txt")" = 1 ] && echo 'ok reported once'
cat "$TMPDIR/client.txt"
)SH", 120);
    ExpectSaw(r, {"connected", "no server was started", "the bad line is reported", "reported once"});
}

}  // namespace
}  // namespace vidmora
