// The self-update end to end, in a network and PID namespace of its own: a
// client installed in a temporary prefix meets vidmora-server announcing a
// newer version with a signed archive of the built client, downloads it,
// checks it, unpacks it, starts the replacement script and ends; the script
// then puts the new client in place, and the new client starts. A tampered
// archive, a missing signature and version 4.10 replace nothing. A second
// start of the client hands its argument to the running copy.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/e2e/namespace_run.h"

namespace vidmora {
namespace {

const std::string kBuild = VIDMORA_BINARY_DIR;
const std::string kSource = VIDMORA_SOURCE_DIR;
// The demo's updates are signed with the TEST key, which the client trusts
// only when told so.
const std::string kTestKey = "--update-key \"$S/tests/fixtures/TEST-update-key/update-public.key\"";

// Every script's start: the build and source folders, a home of its own, a
// demo library made with `library_options` and then changed by `prepare`,
// and vidmora-server on it, logging to "$TMPDIR/server.log".
std::string LibraryAndServer(const std::string& library_options, const std::string& prepare = {}) {
    return "set -u\n"
           "B='" + kBuild + "'; S='" + kSource + "'\n"
           "export HOME=\"$TMPDIR/home\"; mkdir -p \"$HOME/Documents\"; L=\"$TMPDIR/lib\"\n"
           "VIDMORA_SERVER=\"$B/server/vidmora-server\" VIDMORA_CLIENT=\"$B/app/vidmora\" "
           "\"$S/scripts/make-demo-library\" \"$L\" " + library_options + " >/dev/null || exit 91\n" +
           prepare +
           "\"$B/server/vidmora-server\" --library \"$L\" > \"$TMPDIR/server.log\" 2>&1 & server=$!\n"
           "for i in $(seq 100); do curl -sf -o /dev/null http://127.0.0.1:7210/ && break; sleep 0.1; done\n";
}

// The common part: the client installed (and marked, so that a replaced copy
// shows), a demo library offering the built client as version 4.7, `prepare`
// run on the library, the server started, and the installed client run
// with `client_options` until it ends or `client_seconds` pass. The user's
// confirm is a click on the updater's confirm button once it shows.
std::string Script(const std::string& prepare, int client_seconds, const std::string& client_options = kTestKey) {
    return LibraryAndServer("--update 4.7", prepare) +
           "P=\"$TMPDIR/prefix with space\"\n"
           "cmake --install \"$B\" --prefix \"$P\" --component programs >/dev/null || exit 90\n"
           "printf OLD >> \"$P/bin/vidmora\"\n"
           "timeout " + std::to_string(client_seconds) + " \"$P/bin/vidmora\" " + client_options + " & client=$!\n"
           // The updater stands at (50, 50); its confirm button's middle is
           // 306, 129 inside it.
           "for i in $(seq 300); do\n"
           "  xdotool search --name '^修复及更新' >/dev/null 2>&1 && break; kill -0 $client 2>/dev/null || break; sleep 0.1\n"
           "done\n"
           "if xdotool search --name '^修复及更新' >/dev/null 2>&1; then\n"
           "  echo UPDATER-SHOWN; sleep 1\n"
           "  grep -q 'GET /update/Vidmora.zip' \"$TMPDIR/server.log\" && echo FETCHED-BEFORE-CONFIRM\n"
           "  xdotool mousemove 356 179 click 1\n"
           "fi\n"
           "wait $client; echo \"client-exit=$?\"\n"
           "for i in $(seq 100); do cmp -s \"$P/bin/vidmora\" \"$B/app/vidmora\" && break; sleep 0.1; done\n"
           "cmp -s \"$P/bin/vidmora\" \"$B/app/vidmora\" && echo REPLACED\n"
           "[ -e \"$HOME/Documents/Vidmora\" ] || [ -e \"$HOME/Vidmora\" ] && echo UNPACKED-LEFT\n"
           "[ -e \"$HOME/Documents/nevmor.sh\" ] || [ -e \"$HOME/nevmor.sh\" ] && echo SCRIPT-WRITTEN\n"
           "kill $server; wait $server\n"
           // The server logs each request: whether the updater fetched the archive.
           "grep -q 'GET /update/Vidmora.zip 200' \"$TMPDIR/server.log\" && echo ARCHIVE-FETCHED\n"
           "if cmp -s \"$P/bin/vidmora\" \"$B/app/vidmora\"; then\n"
           "  \"$P/bin/vidmora\" & client=$!\n"
           "  sleep 2; kill -0 $client && echo NEW-CLIENT-RUNS; kill $client\n"
           "fi\n"
           "exit 0\n";
}

class UpdateEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        if (!testing::NamespacesPermitted()) GTEST_SKIP() << "namespaces are not permitted here";
    }
};

TEST_F(UpdateEndToEnd, AnnouncedSignedUpdateReplacesTheInstalledClient) {
    const auto r = testing::RunInNamespace(Script("", 60), 150);
    EXPECT_NE(r.output.find("client-exit=0"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("ARCHIVE-FETCHED"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("REPLACED"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("SCRIPT-WRITTEN"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("UNPACKED-LEFT"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("NEW-CLIENT-RUNS"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("UPDATER-SHOWN"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("FETCHED-BEFORE-CONFIRM"), std::string::npos) << r.output;
}

// The client keeps running (the time limit ends it: 124), and nothing of
// the update is left or put in place.
TEST_F(UpdateEndToEnd, RefusedOrNotNewerUpdatesReplaceNothing) {
    struct Case {
        const char* what;
        std::string prepare;
        bool fetched;  // the updater opened and downloaded the archive
        std::string client_options = kTestKey;
        std::string said;  // on stderr
    };
    const Case cases[] = {
        {"tampered archive", "printf x >> \"$L/update/Vidmora.zip\"\n", true},
        {"missing signature", "rm \"$L/update/Vidmora.zip.sig\"\n", true},
        {"version 4.10", "sed -i 's/^version 4.7 /version 4.10 /' \"$L/catalogue.txt\"\n", false},
        // The 4.7 archive, rightly signed, announced as 9.9.
        {"old archive announced as newer", "sed -i 's/^version 4.7 /version 9.9 /' \"$L/catalogue.txt\"\n", true},
        // A default build trusts no key, not even the TEST key it was signed with.
        {"a client started without a key", "", false, "", "vidmora: updates are off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = testing::RunInNamespace(Script(c.prepare, 15, c.client_options), 150);
        EXPECT_NE(r.output.find("client-exit=124"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("ARCHIVE-FETCHED") != std::string::npos, c.fetched) << r.output;
        EXPECT_EQ(r.output.find("REPLACED"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("UNPACKED-LEFT"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("SCRIPT-WRITTEN"), std::string::npos) << r.output;
        if (!c.said.empty()) EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
    }
}

// Another user (uid 65534, through setpriv) listens first where the client
// would hand over (the private folder's fallback place in $TMPDIR, made by
// the squatter, and the abstract name older clients used): the client gives
// it nothing and opens its own window.
TEST_F(UpdateEndToEnd, AnotherUsersSquatterGetsNothingAndTheClientOpensItsWindow) {
    const std::string script =
        "B='" + kBuild + "'\n"
        "setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null || { echo SKIP-NO-SETPRIV; exit 0; }\n"
        "chmod 711 \"$TMPDIR/..\"; chmod 1777 \"$TMPDIR\"; unset XDG_RUNTIME_DIR\n"
        "setpriv --reuid=65534 --regid=65534 --clear-groups \"$B/tests/updater/instance_squatter\" listen "
        "\"$TMPDIR/vidmora-$(id -u)/client.socket\" \"vidmora-client-$(id -u)\" > \"$TMPDIR/../squat.log\" 2>&1 &\n"
        "for i in $(seq 100); do grep -q ready \"$TMPDIR/../squat.log\" && break; sleep 0.1; done\n"
        "grep -q ready \"$TMPDIR/../squat.log\" && echo SQUATTER-READY\n"
        "\"$B/app/vidmora\" 'magnet:?xt=urn:btih:0123456789ABCDEF0123456789ABCDEF01234567' & client=$!\n"
        "for i in $(seq 200); do xdotool search --name '^Vidmora媒体$' >/dev/null 2>&1 && echo OWN-WINDOW && break; sleep 0.1; done\n"
        "kill -0 $client && echo CLIENT-RUNS\n"
        "kill $client; wait $client\n"
        "sleep 1; cat \"$TMPDIR/../squat.log\"\n"
        "exit 0\n";
    const auto r = testing::RunInNamespace(script, 120);
    if (r.output.find("SKIP-NO-SETPRIV") != std::string::npos) GTEST_SKIP() << "setpriv cannot run as another user here";
    EXPECT_NE(r.output.find("SQUATTER-READY"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("OWN-WINDOW"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("CLIENT-RUNS"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("got "), std::string::npos) << r.output;
}

// The desktop starts the client again for each link it opens: the second
// start hands its torrent file to the running copy, which asks the server
// for it, and ends at once.
TEST_F(UpdateEndToEnd, ASecondStartHandsItsTorrentToTheRunningCopy) {
    const std::string script =
        LibraryAndServer("") +
        "\"$B/app/vidmora\" & first=$!\n"
        // The first copy is up once the server has greeted it.
        "for i in $(seq 300); do grep -q '^vidmora-server: link hello' \"$TMPDIR/server.log\" && break; sleep 0.1; done\n"
        "timeout 20 \"$B/app/vidmora\" \"$L/torrents/Single Clip.mp4.torrent\"; echo \"second-exit=$?\"\n"
        "for i in $(seq 300); do\n"
        "  grep -q '^vidmora-server: link hash .* plays ' \"$TMPDIR/server.log\" && echo HANDED && break\n"
        "  sleep 0.1\n"
        "done\n"
        "kill -0 $first && echo FIRST-RUNS\n"
        "kill $first $server\n"
        "exit 0\n";
    const auto r = testing::RunInNamespace(script, 120);
    EXPECT_NE(r.output.find("second-exit=0"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("HANDED"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("FIRST-RUNS"), std::string::npos) << r.output;
}

// The installed desktop entry starts the real client through the desktop's
// opener: first on a .torrent file, then, while that copy runs, on a magnet
// link, which the new start hands over. The server answers both.
TEST_F(UpdateEndToEnd, TheDesktopOpenerStartsTheInstalledClientOnTorrentsAndMagnets) {
    const std::string script =
        LibraryAndServer("") +
        "P=\"$TMPDIR/prefix\"\n"
        "cmake --install \"$B\" --prefix \"$P\" >/dev/null || exit 90\n"
        // XDG_CONFIG_HOME stays the script's own, where the server found
        // the link secret.
        "export XDG_DATA_HOME=\"$P/share\" XDG_DATA_DIRS=\"$P/share\"\n"
        "export XDG_CONFIG_DIRS=\"$XDG_CONFIG_HOME\" XDG_CURRENT_DESKTOP= PATH=\"$P/bin:/usr/bin:/bin\"\n"
        "plays() { grep -c '^vidmora-server: link hash .* plays ' \"$TMPDIR/server.log\"; }\n"
        "xdg-open \"$L/torrents/Single Clip.mp4.torrent\" & opener=$!\n"
        "for i in $(seq 300); do [ \"$(plays)\" -ge 1 ] && echo TORRENT-PLAYED && break; sleep 0.1; done\n"
        "hash=$(grep -o 'link hash [0-9A-F]*' \"$TMPDIR/server.log\" | head -1 | cut -d' ' -f3)\n"
        "timeout 20 xdg-open \"magnet:?xt=urn:btih:$hash&dn=clip\"; echo \"magnet-opener-exit=$?\"\n"
        "for i in $(seq 300); do [ \"$(plays)\" -ge 2 ] && echo MAGNET-PLAYED && break; sleep 0.1; done\n"
        // The client goes with the namespace when the script ends.
        "kill $server\n"
        "exit 0\n";
    const auto r = testing::RunInNamespace(script, 150);
    EXPECT_NE(r.output.find("TORRENT-PLAYED"), std::string::npos) << r.output;
    // The opener runs the client in the foreground: a second copy that kept
    // running would hold it until its time limit (exit 124).
    EXPECT_NE(r.output.find("magnet-opener-exit=0"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("MAGNET-PLAYED"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace vidmora
