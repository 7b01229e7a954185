// The audio tracks a film names as the player opens it, and A's cycling
// through them: the command, and the notice's numbers once the player has
// answered.
#include "playback/audio_tracks.h"

#include <gtest/gtest.h>

namespace vidmora {
namespace {

TEST(AudioTracks, TheTracksAreTakenFromTheIdentifyLines) {
    struct Case {
        const char* what;
        std::vector<std::string_view> blocks;
        std::vector<int> ids;
    } cases[] = {
        {"two tracks in one block", {"ID_VIDEO_ID=0\nID_AUDIO_ID=1\nID_AUDIO_ID=2\n"}, {1, 2}},
        {"in two blocks, one named twice", {"ID_AUDIO_ID=0\n", "ID_AUDIO_ID=3\nID_AUDIO_ID=0\n"}, {0, 3}},
        {"after a status line's carriage return", {"A:   1.0 V:   1.0\rID_AUDIO_ID=4\n"}, {4}},
        {"a line cut at the block's end is left", {"ID_AUDIO_ID=1\nID_AUDIO_ID=1"}, {1}},
        {"not at a line's start", {"XID_AUDIO_ID=5\n"}, {}},
        {"no number", {"ID_AUDIO_ID=\nID_AUDIO_ID=x\n"}, {}},
        {"a number too long", {"ID_AUDIO_ID=12345678901234\n"}, {}},
        {"the film's other ids", {"ID_AUDIO_CODEC=ffaac\nID_AUDIO_NCH=2\nID_SUBTITLE_ID=0\n"}, {}},
    };
    for (const Case& c : cases) {
        AudioTracks tracks;
        for (std::string_view block : c.blocks) EXPECT_FALSE(NoteAudioTracks(tracks, block)) << c.what;
        EXPECT_EQ(tracks.ids, c.ids) << c.what;
    }
}

TEST(AudioTracks, ASwitchAsksForTheTrackAfterTheOneHeardAndIsToldWhenThePlayerAnswers) {
    AudioTracks tracks;
    EXPECT_FALSE(NextAudioTrackCommand(tracks)) << "a film without named tracks has nothing to cycle";
    NoteAudioTracks(tracks, "ID_AUDIO_ID=1\nID_AUDIO_ID=2\nID_AUDIO_ID=5\n");
    // The player starts with the first track named; each switch goes on from
    // the track the player last said it plays, wrapping.
    struct Step {
        const char* command;
        std::string_view answer;  // what the player prints once it has switched
        int number;               // in the notice, 0 for none
    } steps[] = {
        {"switch_audio 2\n", "==\nAO: [pulse] 22050Hz\nID_AUDIO_TRACK=2\n", 2},
        {"switch_audio 5\n", "A:   3.1 V:   3.1 \rID_AUDIO_TRACK=5\n", 3},
        {"switch_audio 1\n", "Opening audio decoder\n", 0},  // no answer yet
        {"switch_audio 1\n", "ID_AUDIO_TRACK=1\n", 1},       // asked again, answered
        {"switch_audio 2\n", "ID_AUDIO_TRACK=7\n", 0},       // a track it never named
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        const std::optional<Text> command = NextAudioTrackCommand(tracks);
        ASSERT_TRUE(command);
        EXPECT_EQ(*command, step.command);
        const std::optional<AudioTrackHeard> heard = NoteAudioTracks(tracks, step.answer);
        EXPECT_EQ(heard.has_value(), step.number != 0);
        if (heard) {
            EXPECT_EQ(heard->number, step.number);
            EXPECT_EQ(heard->count, 3);
        }
    }
    // The player's own report at the start is no answer to a switch.
    AudioTracks fresh;
    EXPECT_FALSE(NoteAudioTracks(fresh, "ID_AUDIO_ID=0\nID_AUDIO_ID=1\nID_AUDIO_TRACK=1\n"));
    EXPECT_EQ(*NextAudioTrackCommand(fresh), "switch_audio 0\n") << "it started with track 1";
}

}  // namespace
}  // namespace vidmora
