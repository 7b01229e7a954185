// What the playback subsystem keeps between events: the player process and
// its command channel, what its output said, and the address it plays.
//
// Thread contract: UI thread only. The player-output reader posts each block
// to the UI thread, which applies it here.
#pragma once

#include <filesystem>

#include "playback/audio_tracks.h"
#include "text/text.h"

namespace vidmora {

// The states of the player as the play bar and the output reader see them.
enum PlayState : int {
    kStopped = 0,
    kPlaying = 1,
    kPaused = 2,
    kBuffering = 5,
    kCacheStarved = 7,
};

struct PlayerState {
    // Player process and command channel.
    std::filesystem::path playerPath;
    int playState = kStopped;
    int largeCacheMode = 0;
    Text lengthText;

    // Player output.
    Text outputChunk;
    long long positionSeconds = 0;
    Text positionText;
    long long lengthSeconds = 0;
    Text bufferingText;
    long long resumePosition = 0;
    bool resumePending = false;
    bool sourcePanelOpened = false;
    AudioTracks audioTracks;  // of the film the current player plays

    // Play session.
    Text currentAddress;
};

}  // namespace vidmora
