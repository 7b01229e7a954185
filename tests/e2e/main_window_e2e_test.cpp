// End to end: the program vidmora with vidmora-server on the demo library,
// under an X server of its own, driven with real input (xdotool, xclip) and
// watched from outside: window names and sizes, screenshots of regions and
// the processes that run. Each test runs in namespaces of its own, since
// the close button ends every process of the program's name.
//
// The main window stands at (50, 50), 960 x 610, on a screen without a
// window manager, so every control has a fixed place on the screen. The
// desktop tests add openbox (which keeps that place) and a dock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
const std::string kDockHelper = VIDMORA_BINARY_DIR "/tests/e2e/dock_helper";
const std::string kWindowNamesHelper = VIDMORA_BINARY_DIR "/tests/e2e/window_names_helper";
const std::string kDesktopEntry = VIDMORA_SOURCE_DIR "/packaging/vidmora.desktop";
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
        // The long film with its sound twice: two audio tracks.
        const std::string twoTracks = "command -v mkvmerge >/dev/null && mkvmerge -q -o " + lib +
                                      "/films/双音轨.mkv " + kLongClip + " -D -S " + kLongClip;
        hasTwoTrackFilm_ = std::system(twoTracks.c_str()) == 0;
        // A torrent of one film with its subtitle beside it, in GBK.
        const std::string subbed = "mkdir -p " + lib + "/torrents/字幕片 && cp " + kLongClip + " " + lib +
                                   "/torrents/字幕片/字幕片.mp4 && printf '1\\n00:00:00,000 --> 00:01:00,000\\n"
                                   "种子字幕测试 Subtitle\\n' | iconv -f UTF-8 -t GBK > " + lib +
                                   "/torrents/字幕片/字幕片.srt && " + kServer + " make-torrent " + lib +
                                   "/torrents/字幕片 " + lib + "/torrents/字幕片.torrent >/dev/null";
        ASSERT_EQ(std::system(subbed.c_str()), 0);
    }
    static void TearDownTestSuite() { folder_.reset(); }

    void SetUp() override {
        if (!testing::NamespacesPermitted()) GTEST_SKIP() << "namespaces are not permitted here";
        if (std::system("command -v Xvfb xdotool xclip import >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "Xvfb, xdotool, xclip or ImageMagick is missing";
    }

    // Runs `scenario` with the X server and the main window up (and the
    // server too unless `withServer` is false). `desktop` runs once the X
    // server is up, before the program starts (a window manager, a dock);
    // it may set VIDMORA_ENV to NAME=VALUE words for the program alone.
    // The scenario prints "ok" lines for what it saw and "FAIL" lines for
    // what it did not.
    static testing::ScriptResult Run(const std::string& scenario, bool withServer = true,
                                     const std::string& desktop = "") {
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
                  desktop + "\nenv ${VIDMORA_ENV:-} " + kVidmora + " &\n"
                  "vidmora=$!\n"
                  "waitfor 30 named '^Vidmora媒体$' || echo 'FAIL the main window did not come up'\n"
                  "waitfor 10 shows strip 50 50 960 26 || echo 'FAIL the title strip was not drawn'\n"
                  "pointer() { " + kCursorHelper + "; }\n" +
                  scenario;
        return testing::RunInNamespace(script, 150);
    }

    static std::unique_ptr<testing::TempDir> folder_;
    static fs::path library_;
    static bool hasTwoTrackFilm_;
};

std::unique_ptr<testing::TempDir> MainWindowE2e::folder_;
fs::path MainWindowE2e::library_;
bool MainWindowE2e::hasTwoTrackFilm_ = false;

// The progress bar's filled part (960 pixels for the 20-second film, 48 a
// second) tells the position, read off the screen in whole seconds.
const std::string kProgressReading = R"SH(
progress() {
  import -window root -crop 960x1+50+603 +repage "$shots/bar.png"
  convert "$shots/bar.png" -channel B -separate -threshold 60% -format '%[fx:int(mean*w/48+0.5)]' info:
}
atleast() { [ "$(progress)" -ge "$1" ]; }
# A film played again after a stop at $1 s: true once the bar shows about
# 5 s before the stop; a bar that climbs through the seconds between the
# start and there first is a film that started over.
resumes5sBefore() {
  seen=
  for _ in $(seq 80); do
    p=$(progress)
    seen="$seen $p"
    [ "$p" -ge 3 ] && [ "$p" -le $(($1 - 8)) ] && echo 'FAIL the film started over'
    [ "$p" -ge $(($1 - 7)) ] && [ "$p" -le $(($1 - 3)) ] && return 0
    sleep 0.1
  done
  echo "stopped at $1 s; the bar showed then:$seen"
  return 1
}
# Two pictures alike up to a shade (a list drawn over what lies under it,
# a film's frames): not a pixel differs by more than 15 %.
alike() { compare -metric AE -fuzz 15% "$shots/$1.png" "$shots/$2.png" null: >/dev/null 2>&1; }
)SH";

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
    // The notice may close within milliseconds once the film starts: the
    // window names are taken from the server's events, not by polling.
    const auto r = Run(kWindowNamesHelper + " >\"$TMPDIR/names.txt\" &\n" + R"SH(
waitfor 10 grep -qx ready "$TMPDIR/names.txt" || echo 'FAIL the window names are not watched'
playlink 'films/彩条测试.mp4'
waitfor 10 grep -q '^开始分析视频来源信息' "$TMPDIR/names.txt" && echo 'ok analysing notice'
waitfor 20 players && echo 'ok player runs'
waitfor 10 shows panel 50 76 960 524 && echo 'ok the panel shows the film'
region time1 143 621 200 25
waitfor 5 changed time1 143 621 200 25 && echo 'ok the time label moves'
waitfor 10 gone '开始分析视频来源信息' && echo 'ok the notice has closed'
)SH");
    ExpectSaw(r, {"analysing notice", "player runs", "the panel shows the film", "the time label moves",
                  "the notice has closed"});
}

TEST_F(MainWindowE2e, TheQualityButtonsFollowTheAnswerAndAnotherQualityStartsAnotherPlayer) {
    const auto r = Run(R"SH(
region super1 636 612 80 40
playlink 'films/无声彩条.mp4'
waitfor 20 players && echo 'ok player runs'
waitfor 5 changed super1 636 612 80 40 && echo 'ok super definition is offered'
first=$(players | head -1)
click 596 632
waitfor 20 sh -c "pgrep -f -- '-sla[v]e' | grep -qv '^$first\$'" && echo 'ok high definition plays in a new player'
)SH");
    ExpectSaw(r, {"player runs", "super definition is offered", "high definition plays in a new player"});
}

TEST_F(MainWindowE2e, TheHomeScreenListsTheRecommendedVideosAndADoubleClickPlaysOne) {
    const auto r = Run(R"SH(
waitfor 10 shows rows 50 386 400 100 && echo 'ok rows shown'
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
again() { region back 100 100 700 200 >/dev/null && same first back; }
waitfor 10 shows first 100 100 700 200 || echo 'FAIL no banner'
region first 100 100 700 200
click 997 209
waitfor 5 changed first 100 100 700 200 && echo 'ok next shows another banner'
click 63 209
waitfor 5 again && echo 'ok previous shows the first again'
click 63 209
# Nothing is to change: give it the time a change took above, then look.
sleep 0.5
region still 100 100 700 200
same first still && echo 'ok previous at the first stays'
)SH");
    ExpectSaw(r, {"next shows another banner", "previous shows the first again", "previous at the first stays"});
}

TEST_F(MainWindowE2e, FullScreenListPanelAndTheMinimumSize) {
    const auto r = Run(R"SH(
w=$(main)
xdotool windowsize "$w" 700 500
waitfor 5 geometry 960x610 && echo 'ok snapped back to the minimum'
xdotool mousemove 1009 300 mousedown 1
xdotool mousemove 1050 300
# The sizing loop has begun once the first move has widened the window.
waitfor 5 sh -c "! xdotool getwindowgeometry $w | grep -q 'Geometry: 960x610'"
xdotool mousemove 1110 300 mouseup 1
waitfor 5 geometry '106[01]x610' && echo 'ok the right edge band sizes the window'
xdotool windowsize "$w" 960 610
waitfor 5 geometry 960x610 || echo 'FAIL the window did not go back to 960x610'
region video1 710 200 300 200
click 991 637
waitfor 5 changed video1 710 200 300 200 && echo 'ok the list panel slid in'
click 991 637
click 965 637
waitfor 5 geometry 1280x1024 && echo 'ok full screen'
plain_corner() { region corner 1130 0 150 22 >/dev/null && flat corner; }
waitfor 5 plain_corner && echo 'ok the frame buttons are hidden'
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
waitfor 5 geometry 1280x1024 || echo 'FAIL no full screen'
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
    const auto r = Run(kProgressReading + R"SH(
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

TEST_F(MainWindowE2e, AFilmStoppedAt12sResumesAbout5sBackAfterTheProgramRestarts) {
    // The progress bar tells the position as in the quality test above. The
    // close button ends the program; the history it wrote makes the same
    // film, played again by a new program, seek to 5 s before the stop.
    const auto r = Run(kProgressReading + R"SH(
playlink 'films/长彩条.mp4'
waitfor 20 players && echo 'ok player runs'
waitfor 40 atleast 12 && echo 'ok the film has played 12 s'
stopped=$(progress)
click 990 60
waitfor 10 sh -c "! kill -0 $vidmora" && echo 'ok the program has ended'
test -s "$XDG_STATE_HOME/vidmora/history.sqlite3" && echo 'ok the history is on disk'
waitfor 5 noplayers || echo 'FAIL a player is left'
env ${VIDMORA_ENV:-} )SH" + kVidmora + R"SH( &
vidmora=$!
waitfor 30 named '^Vidmora媒体$' || echo 'FAIL the main window did not come up again'
waitfor 10 shows strip 50 50 960 26 || echo 'FAIL the title strip was not drawn again'
playlink 'films/长彩条.mp4'
waitfor 20 players && echo 'ok the film plays again'
resumes5sBefore "$stopped" && echo 'ok it resumed about 5 s back'
)SH");
    ExpectSaw(r, {"player runs", "the film has played 12 s", "the program has ended", "the history is on disk",
                  "the film plays again", "it resumed about 5 s back"});
}

TEST_F(MainWindowE2e, ABrokenHistoryIsMovedAsideWithANoticeAndFilmsStillPlay) {
    // A history cut short after its header (its pages are zeros), in place
    // before the program starts.
    const auto r = Run(R"SH(
waitfor 20 named '播放记录已损坏' && echo 'ok the notice says the history was moved aside'
ls "$XDG_STATE_HOME"/vidmora/history.sqlite3.broken-* >/dev/null && echo 'ok the broken file is kept aside'
playlink 'films/彩条测试.mp4'
waitfor 20 players && echo 'ok a film still plays'
)SH",
                       true,
                       "mkdir -p \"$XDG_STATE_HOME/vidmora\" && { printf 'SQLite format 3\\000'; head -c 2000 /dev/zero; } "
                       "> \"$XDG_STATE_HOME/vidmora/history.sqlite3\"\n");
    ExpectSaw(r, {"the notice says the history was moved aside", "the broken file is kept aside", "a film still plays"});
}

// For the README: VIDMORA_CONTINUE_SCREENSHOT=FILE.png keeps a picture of
// the window with its "继续观看" group.
std::string KeepWindowPicture(const char* variable, const std::string& shot) {
    const char* file = std::getenv(variable);
    if (!file || !*file) return "";
    return "import -window root -crop 960x610+50+50 +repage \"$shots/" + shot + ".png\" && cp \"$shots/" + shot +
           ".png\" '" + std::string(file) + "'\n";
}

TEST_F(MainWindowE2e, TheHomeScreenListsTheFilmLeftOffOnTopAndADoubleClickPlaysOn) {
    // The result list's rows are 29 pixels high from y 386: after a film was
    // left, the heading "继续观看" takes row 1, the film row 2, and the first
    // recommended video moves to row 3.
    const auto r = Run(kProgressReading + R"SH(
waitfor 10 shows rows 50 386 400 100 && echo 'ok rows shown'
region first 50 386 400 23
playlink 'films/长彩条.mp4'
waitfor 20 players && echo 'ok player runs'
waitfor 40 atleast 12 && echo 'ok the film has played 12 s'
stopped=$(progress)
click 285 63
waitfor 10 changed first 50 386 400 23 && echo 'ok a group heads the list'
region second 50 415 400 23
region third 50 444 400 23 && alike first third && echo 'ok the recommended videos follow the group'
alike first second && echo 'FAIL the pictures are alike whatever they show'
)SH" + KeepWindowPicture("VIDMORA_CONTINUE_SCREENSHOT", "continue") + R"SH(
xdotool mousemove 200 420 click --repeat 2 --delay 80 1
resumes5sBefore "$stopped" && echo 'ok it played on about 5 s back'
)SH");
    ExpectSaw(r, {"rows shown", "player runs", "the film has played 12 s", "a group heads the list",
                  "the recommended videos follow the group", "it played on about 5 s back"});
}

// How many pixels of a shot are near white (subtitle letters).
const char* kWhiteCounting = R"SH(
white() { convert "$shots/$1.png" -fx 'min(r,min(g,b))>0.8' -format '%[fx:int(mean*w*h)]' info:; }
)SH";

TEST_F(MainWindowE2e, ADroppedGbkSubtitleFileShowsInTheVideosBottomBand) {
    // The film's bottom band (the video panel stands at (50, 76), 960 x 524)
    // holds colour bars and moving shapes but nothing near white; the
    // subtitle's white letters bring hundreds of such pixels. The file is
    // GBK, as many Chinese subtitles are.
    const auto r = Run(kProgressReading + kWhiteCounting + R"SH(
printf '1\n00:00:00,000 --> 00:01:00,000\n中文字幕测试 Subtitle\n' | iconv -f UTF-8 -t GBK > "$TMPDIR/长彩条.srt"
playlink 'films/长彩条.mp4'
waitfor 20 players && echo 'ok player runs'
waitfor 10 shows panel 50 76 960 524 && waitfor 20 atleast 3 && echo 'ok the film plays'
region band0 50 558 960 40 && [ "$(white band0)" -lt 50 ] && echo 'ok the band has no white without subtitles'
)SH" + kDropHelper + R"SH( "$(main)" 500 300 "$TMPDIR/长彩条.srt" && echo 'ok the drop was taken'
subtitled() { region band1 50 558 960 40 && [ "$(white band1)" -ge 300 ]; }
waitfor 10 subtitled && echo 'ok the subtitle shows in the band'
echo "white pixels: $(white band0) before, $(white band1) after"
)SH" + KeepWindowPicture("VIDMORA_SUBTITLE_SCREENSHOT", "subtitle"));
    ExpectSaw(r, {"player runs", "the film plays", "the band has no white without subtitles", "the drop was taken",
                  "the subtitle shows in the band"});
}

TEST_F(MainWindowE2e, ATorrentsOwnGbkSubtitleShowsInTheVideosBottomBand) {
    // The same film without subtitles first: its band holds nothing near
    // white. Then the torrent's copy of it, whose subtitle file lies beside
    // it in the torrent, shows the subtitle's white letters with no drop.
    const auto r = Run(kProgressReading + kWhiteCounting + R"SH(
playlink 'films/长彩条.mp4'
waitfor 20 players && waitfor 10 shows panel 50 76 960 524 && waitfor 20 atleast 3 && echo 'ok the plain film plays'
region band0 50 558 960 40 && [ "$(white band0)" -lt 50 ] && echo 'ok the band has no white without subtitles'
before=$(players | head -1)
playlink 'torrents/字幕片/字幕片.mp4'
newplayer() { p=$(players | head -1); [ -n "$p" ] && [ "$p" != "$before" ]; }
waitfor 20 newplayer && echo 'ok the torrent film plays'
subtitled() { region band1 50 558 960 40 && [ "$(white band1)" -ge 300 ]; }
waitfor 15 subtitled && echo 'ok the subtitle shows in the band'
echo "white pixels: $(white band0) without, $(white band1) with the torrent's subtitle"
)SH" + KeepWindowPicture("VIDMORA_TORRENT_SUBTITLE_SCREENSHOT", "torrent-subtitle"));
    ExpectSaw(r, {"the plain film plays", "the band has no white without subtitles", "the torrent film plays",
                  "the subtitle shows in the band"});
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

// openbox on the test's X server, with a red dock reserving the top 40
// pixels when `dock` is set. The window manager must run before the program
// starts: the program looks for one when it connects.
std::string Openbox(bool dock) {
    std::string s = "openbox --sm-disable >/dev/null 2>&1 &\n"
                    "waitfor 20 sh -c \"xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'\" || "
                    "echo 'FAIL openbox did not start'\n";
    if (dock) {
        s += kDockHelper + " top 40 >/dev/null &\n"
             "waitfor 20 sh -c \"xprop -root _NET_WORKAREA | grep -q '= 0, 40, 1280, 984'\" || "
             "echo 'FAIL the dock reserved no strip'\n";
    }
    return s;
}

// The window's geometry and EWMH states, read from outside.
const char* kWindowReading = R"SH(
w=$(named '^Vidmora媒体$' | head -1)
at() { xdotool getwindowgeometry "$w" | tr -d '\n' | grep -q "Position: $1 .*Geometry: $2"; }
states() { xprop -id "$w" _NET_WM_STATE; }
origin() { eval "$(xdotool getwindowgeometry --shell "$w")"; }
# 1 for a red region, 0 for another, nothing (so neither check) without the shot.
redness() { convert "$shots/$1.png" -format '%[fx:mean.r>0.9&&mean.g<0.1]' info:; }
red() { [ "$(redness "$1")" = 1 ]; }
notred() { [ "$(redness "$1")" = 0 ]; }
covered() { region top 0 0 1280 40 && notred top; }
)SH";

// The desktop entry's StartupWMClass, which the taskbar matches against
// the window's class.
std::string StartupWmClass() {
    std::ifstream entry(kDesktopEntry);
    std::string line;
    while (std::getline(entry, line))
        if (line.rfind("StartupWMClass=", 0) == 0) return line.substr(15);
    return {};
}

TEST_F(MainWindowE2e, UnderAWindowManagerFullScreenCoversTheDockAndMaximiseStopsAtItsStrut) {
    const std::string wmClass = StartupWmClass();
    ASSERT_FALSE(wmClass.empty()) << "the desktop entry names no StartupWMClass";
    const auto r = Run(std::string(kWindowReading) +
                           "xprop -id \"$w\" WM_CLASS | grep -q '\", \"" + wmClass +
                           "\"$' && echo 'ok the window class is the desktop entry'\n" + R"SH(
region top 0 0 1280 40
red top && echo 'ok the dock shows'
at 50,50 960x610 && echo 'ok the window keeps its place'
origin
click $((X + 901)) $((Y + 10))
waitfor 10 at 0,40 1280x984 && echo 'ok maximise stops at the strut'
states | grep -q '_NET_WM_STATE_MAXIMIZED_VERT, _NET_WM_STATE_MAXIMIZED_HORZ' && echo 'ok the window manager keeps it maximised'
region frame 1100 40 180 22
busy frame && echo 'ok the frame buttons moved to the new right edge'
click 1221 50
waitfor 10 at 160,207 960x610 && echo 'ok restored and centred'
states | grep -q MAXIMIZED && echo 'FAIL still maximised'
origin
click $((X + 915)) $((Y + 587))
waitfor 10 at 0,0 1280x1024 && echo 'ok full screen'
states | grep -q '_NET_WM_STATE_FULLSCREEN' && echo 'ok the window manager keeps it full screen'
waitfor 5 covered && echo 'ok the video covers the dock'
)SH",
                       false, Openbox(true));
    ExpectSaw(r, {"the window class is the desktop entry", "the dock shows", "the window keeps its place",
                  "maximise stops at the strut", "the window manager keeps it maximised",
                  "the frame buttons moved to the new right edge", "restored and centred", "full screen",
                  "the window manager keeps it full screen", "the video covers the dock"});
}

TEST_F(MainWindowE2e, WithoutAWindowManagerMaximiseTakesTheScreenItself) {
    const auto r = Run(std::string(kWindowReading) + R"SH(
click 951 60
waitfor 10 at 0,0 1280x1024 && echo 'ok maximised over the whole screen'
states | grep -q MAXIMIZED && echo 'FAIL a state was written with nobody to keep it'
click 1221 10
waitfor 10 at 160,207 960x610 && echo 'ok restored and centred'
)SH",
                       false);
    ExpectSaw(r, {"maximised over the whole screen", "restored and centred"});
}

TEST_F(MainWindowE2e, AFilmThatEndsInFullScreenLeavesFullScreen) {
    const auto r = Run(std::string(kWindowReading) + R"SH(
playlink 'films/彩条测试.mp4'
waitfor 20 players && echo 'ok player runs'
click 965 637
waitfor 10 at 0,0 1280x1024 && echo 'ok full screen'
waitfor 30 noplayers && echo 'ok the film has ended'
waitfor 10 at 160,207 960x610 && echo 'ok the window left full screen'
states | grep -q FULLSCREEN && echo 'FAIL the window manager still keeps it full screen'
waitfor 5 shows frame 1000 207 120 22 && echo 'ok the frame buttons show again'
)SH",
                       true, Openbox(false));
    ExpectSaw(r, {"player runs", "full screen", "the film has ended", "the window left full screen",
                  "the frame buttons show again"});
}

// The player's keys and mouse under openbox, on the 20-second film: while
// the link box edits, Space is its own; a click on the video takes the keys
// back; Space pauses (the video stands still over a second) and resumes; a double
// click on the video goes full screen (the window manager is told) and Esc
// comes back; the wheel over the video moves the volume bar.
TEST_F(MainWindowE2e, SpaceDoubleClickEscAndTheWheelWorkOnTheVideo) {
    const auto r = Run(std::string(kWindowReading) + R"SH(
video() { region "$1" 150 150 600 300; }
moving() { video m1 && sleep 1 && video m2 && differ m1 m2; }
still() { video s1 && sleep 1 && video s2 && same s1 s2; }
playlink 'films/长彩条.mp4'
waitfor 20 players && echo 'ok player runs'
waitfor 10 moving && echo 'ok the film moves'
key() { xdotool key "$1"; }
# The link box editing takes Space: the film plays on.
click 460 62
key space
sleep 0.3
moving && echo 'ok the link box takes Space'
click 500 300
key space
waitfor 5 still && echo 'ok Space pauses'
key space
waitfor 5 moving && echo 'ok Space resumes'
region volume 835 622 130 22
xdotool mousemove 500 300 click --repeat 3 --delay 50 4
waitfor 5 changed volume 835 622 130 22 && echo 'ok the wheel moves the volume bar'
xdotool mousemove 500 300 click --repeat 2 --delay 80 1
waitfor 10 at 0,0 1280x1024 && echo 'ok a double click goes full screen'
states | grep -q '_NET_WM_STATE_FULLSCREEN' && echo 'ok the window manager keeps it full screen'
key Escape
waitfor 10 at 160,207 960x610 && echo 'ok Esc leaves full screen'
states | grep -q FULLSCREEN && echo 'FAIL the window manager still keeps it full screen'
)SH",
                       true, Openbox(false));
    ExpectSaw(r, {"player runs", "the film moves", "the link box takes Space", "Space pauses", "Space resumes", "the wheel moves the volume bar",
                  "a double click goes full screen", "the window manager keeps it full screen",
                  "Esc leaves full screen"});
}

// A film with two audio tracks: A switches to the second and back to the
// first, and the notice names the track heard.
TEST_F(MainWindowE2e, ACyclesTheAudioTracksOfAFilmWithTwo) {
    if (!hasTwoTrackFilm_) GTEST_SKIP() << "mkvmerge (mkvtoolnix) is missing";
    const auto r = Run(R"SH(
playlink 'films/双音轨.mkv'
waitfor 20 players && echo 'ok player runs'
waitfor 10 shows panel 50 76 960 524 || echo 'FAIL the film did not show'
click 500 300
xdotool key a
waitfor 5 named '^音轨 2/2$' && echo 'ok the second track'
xdotool key a
waitfor 5 named '^音轨 1/2$' && echo 'ok back to the first'
)SH");
    ExpectSaw(r, {"player runs", "the second track", "back to the first"});
}

// A torrent of several files: at the natural end of the first the next video
// file plays (the player's address is another file's, not the first's again).
TEST_F(MainWindowE2e, AtTheEndOfAFileTheNextFileOfThePlayListPlays) {
    const auto r = Run("w=$(named '^Vidmora媒体$' | head -1)\n" + kDropHelper + " \"$w\" 500 300 '" +
                           (library_ / "torrents/演示剧集.torrent").string() + "' || echo 'FAIL the drop was not taken'\n" +
                           R"SH(
address() { p=$(players | head -1); [ -n "$p" ] && tr '\0' '\n' < "/proc/$p/cmdline" | tail -1; }
waitfor 20 players && echo 'ok player runs'
first=$(address)
[ -n "$first" ] || echo 'FAIL no address of the first file'
another() { a=$(address); [ -n "$a" ] && [ -n "$first" ] && [ "$a" != "$first" ]; }
waitfor 30 another && echo 'ok the next file plays'
)SH");
    ExpectSaw(r, {"player runs", "the next file plays"});
}

// The torrent button with the choosers the program finds: none, a stand-in
// zenity that answers a file, the real zenity. No session bus is named, so
// no portal answers.
const char* kChooserSetUp = R"SH(
mkdir -p "$TMPDIR/nobin" "$TMPDIR/fakebin" "$TMPDIR/run"
export VIDMORA_ENV="DBUS_SESSION_BUS_ADDRESS= XDG_RUNTIME_DIR=$TMPDIR/run NO_AT_BRIDGE=1"
)SH";

TEST_F(MainWindowE2e, TheTorrentButtonWithoutAnyChooserSaysWhatToInstall) {
    const auto r = Run(R"SH(
click 848 62
waitfor 10 named '^未找到文件选择器,请安装 zenity 或 kdialog$' && echo 'ok the notice says what to install'
)SH",
                       true, std::string(kChooserSetUp) + "VIDMORA_ENV=\"$VIDMORA_ENV PATH=$TMPDIR/nobin\"\n");
    ExpectSaw(r, {"the notice says what to install"});
}

TEST_F(MainWindowE2e, TheTorrentButtonPlaysTheFileZenityAnswers) {
    const std::string torrent = (library_ / "torrents/Single Clip.mp4.torrent").string();
    const auto r = Run(R"SH(
click 848 62
waitfor 20 players && echo 'ok the chosen torrent plays'
grep -qx -- '--file-filter=BT种子 | \*.torrent' "$TMPDIR/zenity-args" && echo 'ok zenity filters torrents'
grep -qx -- "--attach=$(named '^Vidmora媒体$' | head -1)" "$TMPDIR/zenity-args" && echo 'ok zenity stays above the window'
echo "zenity was given:"; cat "$TMPDIR/zenity-args"; echo "the main window: $(named '^Vidmora媒体$')"
)SH",
                       true,
                       std::string(kChooserSetUp) + "printf '#!/bin/sh\\nprintf \"%%s\\\\n\" \"$@\" >\"%s\"\\n"
                                                    "printf \"%%s\\\\n\" \"%s\"\\n' \"$TMPDIR/zenity-args\" '" +
                           torrent + "' >\"$TMPDIR/fakebin/zenity\"\nchmod +x \"$TMPDIR/fakebin/zenity\"\n"
                                     "VIDMORA_ENV=\"$VIDMORA_ENV PATH=$TMPDIR/fakebin:/usr/bin:/bin\"\n");
    ExpectSaw(r, {"the chosen torrent plays", "zenity filters torrents", "zenity stays above the window"});
}

TEST_F(MainWindowE2e, TheTorrentButtonOpensTheRealZenityAgainAfterItIsClosed) {
    if (std::system("command -v zenity >/dev/null 2>&1") != 0) GTEST_SKIP() << "zenity is missing";
    const auto r = Run(R"SH(
chooser() { xdotool search --onlyvisible --class zenity | head -1; }
shown() { [ -n "$(chooser)" ]; }
# A key that comes before the chooser takes input is lost: Escape again
# until it has gone.
escape() { z=$(chooser); [ -z "$z" ] || { xdotool windowfocus "$z" key Escape; sleep 0.3; }; ! shown; }
click 848 62
waitfor 20 shown && echo 'ok the zenity window shows'
waitfor 10 escape && echo 'ok Escape closes it'
click 848 62
waitfor 20 shown && echo 'ok the button opens it again'
waitfor 10 escape
)SH",
                       true, std::string(kChooserSetUp) + "VIDMORA_ENV=\"$VIDMORA_ENV PATH=/usr/bin:/bin\"\n");
    ExpectSaw(r, {"the zenity window shows", "Escape closes it", "the button opens it again"});
}

}  // namespace
}  // namespace vidmora
