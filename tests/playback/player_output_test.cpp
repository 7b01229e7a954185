/*
 * Feeds blocks of player output through ApplyPlayerOutput, checks how they change PlayerState and
 * SourceState, and checks which PlayerOutputActions it calls; FormatSeconds is checked on its own.
 * The fixture's actions only record their calls, so each test sets state fields, feeds a block and
 * reads the records. Status lines, length answers, cache messages and the end-of-file line each
 * have tests. The end-of-file tables trace how length, position, resume point and play list choose
 * between asking the server again, playing the next file and ending the film.
 */
#include "playback/player_output.h"

#include <gtest/gtest.h>

#include "text/encoding.h"

namespace vidmora {
namespace {

TEST(FormatSeconds, HoursMinutesSeconds) {
    struct Case {
        long long seconds;
        const char* text;
    } cases[] = {{0, "00:00:00"}, {3725, "01:02:05"}, {5400, "01:30:00"},
                 {59, "00:00:59"}, {600, "00:10:00"}, {360000, "100:00:00"}};
    for (const Case& c : cases) EXPECT_EQ(FormatSeconds(c.seconds), c.text) << c.seconds;
}

struct ReaderFixture : ::testing::Test {
    PlayerState s;
    SourceState source;
    PlayerOutputActions actions;
    // Every action appends or counts into these fields; subfileListCurrentRow returns subfileRow,
    // which a test sets before feeding.
    std::vector<std::pair<long long, int>> seeks;
    std::vector<Text> sentToServer;
    std::vector<Text> labels;
    int closedNotices = 0;
    int subfileRow = 0;

    void SetUp() override {
        actions.closeNotice = [this] { ++closedNotices; };
        actions.seek = [this](long long v, int t) { seeks.emplace_back(v, t); };
        actions.sendToServer = [this](const Text& t) { sentToServer.push_back(t); };
        actions.setTimeLabelText = [this](const Text& t) { labels.push_back(t); };
        actions.subfileListCurrentRow = [this] { return subfileRow; };
    }
    // Each call hands over one block, and a block may hold several lines or a line cut off
    // partway, as the cases show.
    void Feed(std::string_view block) { ApplyPlayerOutput(s, source, block, actions); }
};

TEST_F(ReaderFixture, StatusLinesSetThePositionWithAndWithoutSound) {
    struct Case {
        const char* block;
        long long position;
        const char* positionText;
    } cases[] = {
        {"A:  12.3 V:  12.3 A-V:  0.000 ct:  0.000   0/  0 ??% ??% ??,?% 0 0 \x1b[J\r", 12, "00:00:12"},
        {"V:   0.1   3/  3 ??% ??% ??,?% 0 0 10% \x1b[J\r", 0, "00:00:00"},
        {"V:   7.9 197/197  1%  0%  0.0% 0 0 10% \x1b[J\rV:   8.0 198/198  1%", 7, "00:00:07"},
        {"\nVO: [x11] 320x240 => 320x240\nV:  65.3   3/  3 ", 65, "00:01:05"},
    };
    // The position is the whole seconds of the first status line in the block. 12.3 gives 12, and
    // in the third case 7.9 gives 7 although 8.0 follows. The fourth case finds its status line
    // after a VO line, and 65.3 gives 00:01:05.
    for (const Case& c : cases) {
        // Each case starts from buffering, so the switch to playing is seen every time.
        s.playState = kBuffering;
        Feed(c.block);
        EXPECT_EQ(s.positionSeconds, c.position) << c.block;
        EXPECT_EQ(s.positionText, c.positionText);
        EXPECT_EQ(s.playState, kPlaying);
    }
    // A status line ends the block's handling: the notice stays.
    EXPECT_EQ(closedNotices, 0);
}

TEST_F(ReaderFixture, OtherOutputClosesTheNoticeWithoutTakingAPosition) {
    s.positionSeconds = 4;
    // Three lines without a status line close the notice once for the whole block and leave the
    // position at 4.
    Feed("VIDEO:  [H264]  320x240  24bpp  25.000 fps\nVO: [x11] 320x240\nAudio: no sound\n");
    EXPECT_EQ(s.positionSeconds, 4);
    EXPECT_EQ(closedNotices, 1);
}

TEST_F(ReaderFixture, LengthAnswer) {
    s.playState = kPlaying;
    // 5400.07 is cut to 5400 and shown as 01:30:00; no seek follows because no resume is pending.
    Feed("\nANS_LENGTH=5400.07\n");
    EXPECT_EQ(s.lengthSeconds, 5400);
    EXPECT_EQ(s.lengthText, "01:30:00");
    // Another answer before it in the same block does not hide the value.
    Feed("ANS_TIME_POSITION=3.4\nANS_LENGTH=10.00\n");
    EXPECT_EQ(s.lengthSeconds, 10);
    // A length answer and a status line in one block: both are taken.
    Feed("ANS_LENGTH=99.0\nA:   1.0 V:   1.0 A-V:");
    EXPECT_EQ(s.lengthSeconds, 99);
    EXPECT_EQ(s.positionSeconds, 1);
    Feed("ANS_LENGTH=98.0\nV:   2.0   3/  3 ");
    EXPECT_EQ(s.lengthSeconds, 98);
    EXPECT_EQ(s.positionSeconds, 2);
    EXPECT_TRUE(seeks.empty());
}

TEST_F(ReaderFixture, ResumeSeekHappensOnceAtTheNextLength) {
    s.resumePending = true;
    s.resumePosition = 600;
    // The pending resume seeks to 600 with the same second argument, 2, that SeekCommand writes.
    // It then clears the flag and the position, so the second length answer seeks nothing.
    Feed("ANS_LENGTH=5400.0\n");
    EXPECT_EQ(seeks, (std::vector<std::pair<long long, int>>{{600, 2}}));
    EXPECT_FALSE(s.resumePending);
    EXPECT_EQ(s.resumePosition, 0);
    Feed("ANS_LENGTH=5400.0\n");
    EXPECT_EQ(seeks.size(), 1u);
}

TEST_F(ReaderFixture, JustOpenedTorrentSkipsOneResumeSeek) {
    source.torrentJustOpened = true;
    s.resumePending = true;
    s.resumePosition = 30;
    // The first length answer only clears torrentJustOpened and keeps the resume pending; the
    // second answer then seeks to 30.
    Feed("ANS_LENGTH=100\n");
    EXPECT_TRUE(seeks.empty());
    EXPECT_FALSE(source.torrentJustOpened);
    EXPECT_TRUE(s.resumePending);
    Feed("ANS_LENGTH=100\n");
    EXPECT_EQ(seeks, (std::vector<std::pair<long long, int>>{{30, 2}}));
}

TEST_F(ReaderFixture, CacheFillAndStarving) {
    s.playState = kPlaying;
    // A cache-fill line turns playing into buffering. The percentage as printed, 5.47%, goes after
    // the fixed prefix into both the state and the time label, and a later status line returns to
    // playing.
    Feed("\rCache fill:  5.47% (91849 bytes)   ");
    EXPECT_EQ(s.playState, kBuffering);
    EXPECT_EQ(s.bufferingText, Gbk("已缓冲：") + "5.47%");
    EXPECT_EQ(labels, std::vector<Text>{Gbk("已缓冲：") + "5.47%"});
    Feed("A:   3.0 V:   3.0 A-V:");
    EXPECT_EQ(s.playState, kPlaying);

    // Both starving messages, one with a closing newline and one without, set kCacheStarved.
    for (const char* line : {"Cache not filling, consider increasing -cache and/or -cache-min!",
                             "Cache empty, consider increasing -cache and/or -cache-min.\n"}) {
        s.playState = kPlaying;
        Feed(line);
        EXPECT_EQ(s.playState, kCacheStarved) << line;
    }
}

TEST_F(ReaderFixture, EndOfFile) {
    struct Case {
        const char* what;
        bool sourcePanel;
        int playState;
        long long length;
        long long resume;
        TextList gcids;
        int row;
        std::vector<Text> sent;
        long long positionAfter;
        bool filmEnded;  // the film played to its end (full screen is left)
    } cases[] = {
        {"early end asks again for entry 1", false, kPlaying, 100, 0, {"G1", "G2"}, 0, {"G1"}, 50, false},
        {"early end asks for the current row", false, kPlaying, 100, 0, {"G1", "G2"}, 2, {"G2"}, 50, false},
        {"end within 5 s of the resume point", false, kPlaying, 100, 95, {"G1"}, 0, {}, 50, true},
        {"a short film's end", false, kPlaying, 5, 0, {"G1"}, 0, {}, 50, true},
        {"after the source panel opened", true, kPlaying, 100, 0, {"G1"}, 0, {}, 0, false},
        {"the client stopped the player", false, kStopped, 100, 0, {"G1"}, 0, {}, 50, false},
        {"played straight from an answer", false, kPlaying, 100, 0, {}, 0, {}, 50, true},
    };
    int ends = 0;
    actions.filmEnded = [&ends] { ++ends; };
    // With position 50 and length 100 an end is early, so the GCID for the current row goes to the
    // server and a resume becomes pending: row 0 gives G1, row 2 gives G2. The film counts as
    // ended when the end falls within 5 s of the resume point 95, when the film is 5 s long, or
    // when there is no GCID. An opened source panel or a stopped player sends nothing, and only
    // the panel case sets the position to 0.
    for (const Case& c : cases) {
        sentToServer.clear();
        ends = 0;
        s.sourcePanelOpened = c.sourcePanel;
        s.playState = c.playState;
        s.lengthSeconds = c.length;
        s.resumePosition = c.resume;
        s.resumePending = false;
        source.subfileGcids = c.gcids;
        s.positionSeconds = 50;
        subfileRow = c.row;
        Feed("\nExiting... (End of file)\n");
        EXPECT_EQ(sentToServer, c.sent) << c.what;
        EXPECT_EQ(s.resumePending, !c.sent.empty()) << c.what;
        EXPECT_EQ(s.positionSeconds, c.positionAfter) << c.what;
        EXPECT_EQ(ends, c.filmEnded ? 1 : 0) << c.what;
    }
}

TEST_F(ReaderFixture, TheNaturalEndOfAFileOfAPlayListPlaysTheNextOneAndAnEarlyEndStillAsksAgain) {
    struct Case {
        const char* what;
        long long position, length;
        bool nextFollows;  // the play list has a next video file
        int playState;
        bool nextAsked;
        std::vector<Text> sent;
        bool filmEnded;
    } cases[] = {
        {"played to its end, a next file", 98, 100, true, kPlaying, true, {}, false},
        {"the last frame's position", 97, 100, true, kPlaying, true, {}, false},
        {"a short clip to its end", 2, 3, true, kPlaying, true, {}, false},
        {"early end: the same file again", 60, 100, true, kPlaying, false, {"G1"}, false},
        {"length unknown: never an end", 0, 0, true, kPlaying, false, {}, true},
        {"played to its end, the last file", 99, 100, false, kPlaying, true, {"G1"}, false},
        {"stopped by the client", 99, 100, true, kStopped, false, {}, false},
    };
    // asked counts the playNextFile calls, and follows is what each call returns, set from the
    // case.
    int asked = 0, ends = 0;
    bool follows = false;
    actions.playNextFile = [&] {
        ++asked;
        return follows;
    };
    actions.filmEnded = [&ends] { ++ends; };
    // Positions 98 and 97 of 100, and 2 of 3, count as played to the end and call playNextFile,
    // while 60 of 100 is early and asks the server for G1 again. With length 0 no end is taken and
    // the film simply ends. On the last file playNextFile returns false, so G1 is asked again, and
    // a stopped player does neither.
    for (const Case& c : cases) {
        sentToServer.clear();
        asked = ends = 0;
        follows = c.nextFollows;
        s.sourcePanelOpened = false;
        s.playState = c.playState;
        s.positionSeconds = c.position;
        s.lengthSeconds = c.length;
        s.resumePosition = 0;
        s.resumePending = false;
        source.subfileGcids = TextList{"G1", "G2"};
        subfileRow = 1;
        Feed("\nExiting... (End of file)\n");
        EXPECT_EQ(asked > 0, c.nextAsked) << c.what;
        EXPECT_EQ(sentToServer, c.sent) << c.what;
        EXPECT_EQ(ends, c.filmEnded ? 1 : 0) << c.what;
    }
}

}  // namespace
}  // namespace vidmora
