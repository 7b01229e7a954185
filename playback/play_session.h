// The play session: one play address of the last answer, asked for its
// redirect without following it, handed to a new player; the quality and
// cache-mode choices, and the resume point across a change of either.
//
// Thread contract: every function here but ResolvePlayAddress runs on the UI
// thread. The redirect request runs on the play-start worker (it may take as
// long as its time-outs), and the launch that follows it runs on the UI
// thread, unless a newer play start has superseded it by then.
#pragma once

#include <functional>
#include <stop_token>

#include "platform/worker.h"
#include "playback/player.h"
#include "playback/player_state.h"
#include "source/app_seams.h"
#include "source/source_state.h"

namespace vidmora {

struct PlaybackContext {
    PlayerState& state;
    SourceState& source;  // the play addresses and the preferred quality
    AppSeams& seams;
    Player& player;
    // The video panel's window id for the player's -wid.
    std::function<unsigned long()> videoPanelWindowId;
    // The redirect request of a play start; a new play start supersedes it.
    platform::SupersedingWorker& playStart;
};

// Plays quality 1 to 3 of playAddresses: the redirect request on the worker,
// then on the UI thread the launch, the source panel hidden and the quality
// pictures. A quality the answer does not offer only sets the resume values
// and the pictures, at once.
void StartPlaySession(PlaybackContext& ctx, int quality);
// Switches between the small and the large cache and plays the same address
// again, resuming two seconds back.
void ToggleCacheMode(PlaybackContext& ctx);
// Launches the player again on currentAddress and hides the source panel.
void ReplayCurrent(PlaybackContext& ctx);

// Any thread: the media address behind a play address, the "Location:"
// value of its answer, asked for without following the redirect; the second
// request path is tried when the first gives nothing. A stop request ends
// the wait at once and gives nothing.
Text ResolvePlayAddress(const Text& playAddress, std::stop_token stop = {});

}  // namespace vidmora
