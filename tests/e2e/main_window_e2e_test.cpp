// End to end: the program vidmora with vidmora-server on the demo library,
// under an X server of its own, driven with real input (xdotool, xclip) and
// watched from outside: window names and sizes, screenshots of regions and
// the processes that run. Each test runs in namespaces of its own, since
// the close button ends every process of the program's name.
//
// The main window stands at (50, 50), 960 x 610, on a screen without a
// window manager, so every control has a fixed place on the screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/e2e/namespace_run.h"
#include "tests/e2e/screen_helpers.h"
#include "tests/support/temp_dir.h"

namespace vidmora {
namespace {

namespace fs = std::filesystem;

const std::string kServer = VIDMORA_BINARY_DIR "/server/vidmora-server";
const std::string kCli = VIDMORA_BINARY_DIR "/tools/vidmora-cli";
const std::string kVidmora = VIDMORA_BINARY_DIR "/app/vidmora";
const std::string kDropHelper = VIDMORA_BINARY_DIR "/tests/e2e/drop_helper";
const std::string kCursorHelper = VIDMORA_BINARY_DIR "/tests/e2e/cursor_helper";
const std::string kLongClip = VIDMORA_SOURCE_DIR "/tests/fixtures/clip-long.mp4";
const std::string kMakeLibrary = VIDMORA_SOURCE_DIR "/scripts/make-demo-library";


class MainWindowE2e : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = std::make_unique<testing::TempDir>("vidmora-e2e-app");
        library_ = fs::path(folder_->path()) / "library";
        const std::string make = "VIDMORA_SERVER=" + kServer + " " + kMakeLibrary + " " + library_.string() +
                                 " >/dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0);
        // A 20-second film in two qualities, long enough to switch quality
        // in the middle of it.
        const std::string lib = "'" + library_.string() + "'";
        const std::string longFilm = "cp " + kLongClip + " " + lib + "/films/长彩条.mp4 && cp " + kLongClip + " " +
                                     lib + "/films/quality/长彩条-高清.mp4 && echo 'quality films/长彩条.mp4 2 "
                                     "films/quality/长彩条-高清.mp4' >>" + lib + "/catalogue.txt";
        ASSERT_EQ(std::system(longFilm.c_str()), 0);
    }
    static void TearDownTestSuite() { folder_.reset(); }

    void SetUp() override {
        if (!testing::NamespacesPermitted()) GTEST_SKIP() << "namespaces are not permitted here";
        if (std::system("command -v Xvfb xdotool xclip import >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "Xvfb, xdotool, xclip or ImageMagick is missing";
    }

    // Runs `scenario` with the X server and the main window up (and the
    // server too unless `withServer` is false). The scenario prints "ok"
    // lines for what it saw and "FAIL" lines for what it did not.
    static testing::ScriptResult Run(const std::string& scenario, bool withServer = true) {
        std::string script = testing::kScreenHelpers;
        script += "unset DISPLAY\n";
        // Without the server the client must not start one: settings of the
        // test's own say so (beside the temporary folder, whose leftovers a
        // test checks).
        if (!withServer)
            script += "export XDG_CONFIG_HOME=\"$TMPDIR/../config\"; mkdir -p \"$XDG_CONFIG_HOME/vidmora\"\n"
                      "echo 'start-server = no' > \"$XDG_CONFIG_HOME/vidmora/vidmora.conf\"\n";
        if (withServer) {
            script += kServer + " --library " + library_.string() + " --quiet &\n"
                      "waitfor 30 " + kCli + " server-request vmhome || echo 'FAIL the server did not answer'\n";
        }
        script += "Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset +extension RANDR 3>\"$TMPDIR/display\" "
                  ">/dev/null 2>&1 &\n"
                  "waitfor 30 test -s \"$TMPDIR/display\" || echo 'FAIL no X server'\n"
                  "export DISPLAY=\":$(cat \"$TMPDIR/display\")\"\n" +
                  kVidmora + " &\n"
                  "vidmora=$!\n"
                  "waitfor 30 named '^Vidmora媒体$' || echo 'FAIL the main window did not come up'\n"
                  "sleep 1\n"
                  "pointer() { " + kCursorHelper + "; }\n" +
                  scenario;
        return testing::RunInNamespace(script, 150);
    }

    static std::unique_ptr<testing::TempDir> folder_;
    static fs::path library_;
};

std::unique_ptr<testing::TempDir> MainWindowE2e::folder_;
fs::path MainWindowE2e::library_;

// Every "ok" line the scenario promised is there, and no "FAIL" line.
void ExpectSaw(const testing::ScriptResult& r, std::initializer_list<const char*> oks) {
    SCOPED_TRACE("the whole output:\n" + r.output);
    EXPECT_EQ(r.output.find("FAIL"), std::string::npos);
    for (const char* ok : oks) EXPECT_NE(r.output.find(std::string("ok ") + ok), std::string::npos) << ok;
}

TEST_F(MainWindowE2e, WithTheServerDownTheWindowComesUpCompleteWithTheConnectNotice) {
    const auto r = Run(R"SH(
waitfor 20 named '尝试连接服务器出错' && echo 'ok notice'
region bar 48 600 964 60
busy bar && echo 'ok play bar drawn'
region strip 50 50 960 26
busy strip && echo 'ok title strip drawn'
)SH",
                       false);
    ExpectSaw(r, {"notice", "play bar drawn", "title strip drawn"});
}

TEST_F(MainWindowE2e, APastedMagnetLinkPlaysInThePanelAndTheNoticeCloses) {
    const auto r = Run(R"SH(
playlink 'films/彩条测试.mp4'
waitfor 10 named '开始分析视频来源信息' && echo 'ok analysing notice'
waitfor 20 players && echo 'ok player runs'
sleep 1
region time1 143 621 200 25
region panel 50 76 960 524
busy panel && echo 'ok the panel shows the film'
sleep 1.2
region time2 143 621 200 25
same time1 time2 || echo 'ok the time label moves'
named '开始分析视频来源信息' || echo 'ok the notice has closed'
)SH");
    ExpectSaw(r, {"analysing notice", "player runs", "the panel shows the film", "the time label moves",
                  "the notice has closed"});
}

TEST_F(MainWindowE2e, TheQualityButtonsFollowTheAnswerAndAnotherQualityStartsAnotherPlayer) {
    const auto r = Run(R"SH(
region super1 636 612 80 40
playlink 'films/无声彩条.mp4'
waitfor 20 players && echo 'ok player runs'
sleep 1
region super2 636 612 80 40
same super1 super2 || echo 'ok super definition is offered'
first=$(players | head -1)
click 596 632
waitfor 20 sh -c "pgrep -f -- '-sla[v]e' | grep -qv '^$first\$'" && echo 'ok high definition plays in a new player'
)SH");
    ExpectSaw(r, {"player runs", "super definition is offered", "high definition plays in a new player"});
}

TEST_F(MainWindowE2e, TheHomeScreenListsTheRecommendedVideosAndADoubleClickPlaysOne) {
    const auto r = Run(R"SH(
sleep 1
region rows 50 386 400 100
busy rows && echo 'ok rows shown'
xdotool mousemove 200 398 click --repeat 2 --delay 80 1
waitfor 20 players && echo 'ok a row plays'
)SH");
    ExpectSaw(r, {"rows shown", "a row plays"});
}

TEST_F(MainWindowE2e, ADroppedTorrentPlays) {
    const auto r = Run("w=$(named '^Vidmora媒体$' | head -1)\n" + kDropHelper + " \"$w\" 500 300 '" +
                       (library_ / "torrents/Single Clip.mp4.torrent").string() +
                       "' && echo 'ok the drop was taken'\n"
                       "waitfor 20 players && echo 'ok the torrent plays'\n");
    ExpectSaw(r, {"the drop was taken", "the torrent plays"});
}

TEST_F(MainWindowE2e, TheBannerArrowsWalkTheImages) {
    const auto r = Run(R"SH(
sleep 2
region first 100 100 700 200
click 997 209
sleep 0.5
region second 100 100 700 200
same first second || echo 'ok next shows another banner'
click 63 209
sleep 0.5
region back 100 100 700 200
same first back && echo 'ok previous shows the first again'
click 63 209
sleep 0.5
region still 100 100 700 200
same first still && echo 'ok previous at the first stays'
)SH");
    ExpectSaw(r, {"next shows another banner", "previous shows the first again", "previous at the first stays"});
}

TEST_F(MainWindowE2e, FullScreenListPanelAndTheMinimumSize) {
    const auto r = Run(R"SH(
w=$(named '^Vidmora媒体$' | head -1)
xdotool windowsize "$w" 700 500
sleep 0.5
xdotool getwindowgeometry "$w" | grep -q 'Geometry: 960x610' && echo 'ok snapped back to the minimum'
xdotool mousemove 1009 300 mousedown 1
xdotool mousemove 1050 300
sleep 0.3
xdotool mousemove 1110 300 mouseup 1
sleep 0.5
xdotool getwindowgeometry "$w" | grep -qE 'Geometry: 106[01]x610' && echo 'ok the right edge band sizes the window'
xdotool windowsize "$w" 960 610
sleep 0.5
region video1 710 200 300 200
click 991 637
sleep 0.5
region video2 710 200 300 200
same video1 video2 || echo 'ok the list panel slid in'
click 991 637
click 965 637
sleep 0.5
xdotool getwindowgeometry "$w" | grep -q 'Geometry: 1280x1024' && echo 'ok full screen'
region corner 1130 0 150 22
busy corner || echo 'ok the frame buttons are hidden'
)SH");
    ExpectSaw(r, {"snapped back to the minimum", "the right edge band sizes the window", "the list panel slid in", "full screen", "the frame buttons are hidden"});
}

TEST_F(MainWindowE2e, InFullScreenAStillPointerHidesAndAMoveShowsItAgain) {
    // The hide-mouse timer ticks every 6 s and hides a pointer whose x has
    // not changed since the tick before: 6 to 12 s after it stopped.
    const auto r = Run(R"SH(
hidden() { [ "$(pointer)" = hidden ]; }
shown() { [ "$(pointer)" = shown ]; }
xdotool mousemove 500 300
shown && echo 'ok the pointer shows in the window'
click 965 637
sleep 0.5
xdotool mousemove 640 500
waitfor 20 hidden && echo 'ok the still pointer hides in full screen'
xdotool mousemove 700 520
waitfor 5 shown && echo 'ok a move shows it again'
)SH");
    ExpectSaw(r, {"the pointer shows in the window", "the still pointer hides in full screen",
                  "a move shows it again"});
}

TEST_F(MainWindowE2e, AnotherQualityResumesAboutTwoSecondsBack) {
    // The progress bar's filled part (960 pixels for the 20-second film, 48
    // a second) tells the position, read off the screen in whole seconds.
    // The new player starts at 0 and seeks once it has reported its length:
    // after a few low positions the bar shows two seconds before the switch.
    // A player that started over would climb through the seconds between.
    const auto r = Run(R"SH(
progress() {
  import -window root -crop 960x1+50+603 +repage "$shots/bar.png"
  convert "$shots/bar.png" -channel B -separate -threshold 60% -format '%[fx:int(mean*w/48+0.5)]' info:
}
atleast() { [ "$(progress)" -ge "$1" ]; }
playlink 'films/长彩条.mp4'
waitfor 20 players && echo 'ok player runs'
waitfor 40 atleast 12 && echo 'ok the film has played 12 s'
first=$(players | head -1)
before=$(progress)
click 596 632
waitfor 20 sh -c "pgrep -f -- '-sla[v]e' | grep -qv '^$first\$'" && echo 'ok high definition plays in a new player'
seen=
for _ in $(seq 40); do
  p=$(progress)
  seen="$seen $p"
  [ "$p" -ge 4 ] && [ "$p" -le $((before - 4)) ] && echo 'FAIL the new player started over'
  [ "$p" -ge $((before - 3)) ] && [ "$p" -le $((before - 1)) ] && { echo 'ok it resumed about two seconds back'; break; }
  sleep 0.1
done
echo "switched at $before s; the bar showed then:$seen"
)SH");
    ExpectSaw(r, {"player runs", "the film has played 12 s", "high definition plays in a new player",
                  "it resumed about two seconds back"});
}

TEST_F(MainWindowE2e, TheCloseButtonEndsTheProgramAndItsPlayer) {
    const auto r = Run(R"SH(
playlink 'torrents/Single Clip.mp4'
waitfor 20 players && echo 'ok player runs'
click 990 60
waitfor 10 sh -c "! kill -0 $vidmora" && echo 'ok the program has ended'
waitfor 5 noplayers && echo 'ok no player is left'
ls -A "$TMPDIR" | grep -v -e shots -e display -e '^\.X' | grep . && echo 'FAIL files left in the temporary folder'
true
)SH");
    ExpectSaw(r, {"player runs", "the program has ended", "no player is left"});
}

}  // namespace
}  // namespace vidmora
