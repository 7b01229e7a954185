// What the player prints, turned into playback state: position, length,
// buffering, the resume seek and the request again at an early end.
//
// Thread contract: ApplyPlayerOutput runs on the UI thread (the reader
// thread posts each block there); FormatSeconds is stateless.
#pragma once

#include <functional>
#include <string_view>

#include "playback/player_state.h"
#include "source/source_state.h"
#include "text/text.h"

namespace vidmora {

// "hh:mm:ss", each part two digits at least (hours may have more).
Text FormatSeconds(long long seconds);

// What handling a block may do beyond the two states.
struct PlayerOutputActions {
    std::function<void()> closeNotice;                    // if one is shown
    std::function<void(long long value, int type)> seek;  // SeekPlayer
    std::function<void(const Text&)> sendToServer;        // SendToServer
    std::function<void(const Text&)> setTimeLabelText;
    std::function<int()> subfileListCurrentRow;           // 1-based, 0 for none
    // The player reached the end of the film by itself: neither stopped by
    // the client nor asking for the subfile again after an early end.
    std::function<void()> filmEnded;
    // The film played to its very end and the play list has a next video
    // file: true when it asked for it (it then plays on instead).
    std::function<bool()> playNextFile;
};

// How close to its length a film must be when the player ends it to count
// as played to its end (the last status line trails the end by a frame or
// so; an early end, a stream run dry, comes well before).
inline constexpr long long kNaturalEndMarginSeconds = 3;

// Handles one block exactly as one read returned it (markers split between
// two reads are not recognised), in this order: end of file, status line
// (which ends the handling), notice closing, cache starving, length answer
// with the resume seek, cache fill.
// The source state gives the subfile to ask for again and the flag of a
// torrent just opened.
void ApplyPlayerOutput(PlayerState& state, SourceState& source, std::string_view block,
                       const PlayerOutputActions& actions);

}  // namespace vidmora
