// The audio tracks of the playing film and the cycling through them. The
// player names each track of a film once as it opens it, on a line
// "ID_AUDIO_ID=N" (with -identify); "switch_audio N" makes track N heard.
// The player starts with the first track it names, so the client keeps the
// list and which of it was chosen last, and gives the number to show.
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
    int chosen = 0;        // 0-based index into ids
};

// Adds the tracks a block of the player's output names (a line split
// between two blocks is not seen, as every marker of the output).
void NoteAudioTracks(AudioTracks& tracks, std::string_view block);

struct AudioTrackChoice {
    Text command;  // "switch_audio N\n"
    int number = 0;  // 1-based, for "音轨 number/count"
    int count = 0;
};

// The next track after the chosen one, wrapping; none when the film names
// no track.
std::optional<AudioTrackChoice> CycleAudioTrack(AudioTracks& tracks);

}  // namespace vidmora
