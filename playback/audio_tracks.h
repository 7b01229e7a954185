// The audio tracks of the playing film and the cycling through them. The
// player names each track of a film once as it opens it, on a line
// "ID_AUDIO_ID=N" (with -identify); "switch_audio N" makes track N heard,
// and the player answers, once it has opened that track's decoder, with
// "ID_AUDIO_TRACK=N". The client keeps the list, asks for the track after
// the one heard, and tells the user only when the player has answered: the
// lines the player prints while it switches would close a notice shown
// before them.
//
// Thread contract: UI thread only, like the player state it lives in.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace vidmora {

struct AudioTracks {
    std::vector<int> ids;  // in the order the player named them
    int heard = 0;         // 0-based index into ids; the player starts with the first
    bool switchAsked = false;
};

// A track as the notice names it: "音轨 number/count".
struct AudioTrackHeard {
    int number = 0;  // 1-based
    int count = 0;
};

// Takes the tracks a block of the player's output names, and its answer to
// a switch (a line split between two blocks is not seen, as every marker of
// the output). Gives the track now heard when the block answers a switch
// the client asked for.
std::optional<AudioTrackHeard> NoteAudioTracks(AudioTracks& tracks, std::string_view block);

// "switch_audio N\n" for the track after the one heard, wrapping; none when
// the film names no track.
std::optional<Text> NextAudioTrackCommand(AudioTracks& tracks);

}  // namespace vidmora
