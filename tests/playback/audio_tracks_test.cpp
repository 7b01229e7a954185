// The audio tracks a film names as the player opens it, and A's cycling
// through them with the command and the notice's numbers.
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
        for (std::string_view block : c.blocks) NoteAudioTracks(tracks, block);
        EXPECT_EQ(tracks.ids, c.ids) << c.what;
    }
}

TEST(AudioTracks, CyclingWrapsAndNamesTheTrackHeard) {
    AudioTracks tracks;
    EXPECT_FALSE(CycleAudioTrack(tracks)) << "a film without named tracks has nothing to cycle";
    NoteAudioTracks(tracks, "ID_AUDIO_ID=1\nID_AUDIO_ID=2\nID_AUDIO_ID=5\n");
    // The player starts with the first track named; A goes on from there.
    struct Step {
        const char* command;
        int number;
    } steps[] = {{"switch_audio 2\n", 2}, {"switch_audio 5\n", 3}, {"switch_audio 1\n", 1}, {"switch_audio 2\n", 2}};
    for (const Step& step : steps) {
        const auto choice = CycleAudioTrack(tracks);
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->command, step.command);
        EXPECT_EQ(choice->number, step.number);
        EXPECT_EQ(choice->count, 3);
    }
    AudioTracks single;
    NoteAudioTracks(single, "ID_AUDIO_ID=0\n");
    const auto only = CycleAudioTrack(single);
    ASSERT_TRUE(only);
    EXPECT_EQ(only->command, "switch_audio 0\n");
    EXPECT_EQ(only->number, 1);
    EXPECT_EQ(only->count, 1);
}

}  // namespace
}  // namespace vidmora
