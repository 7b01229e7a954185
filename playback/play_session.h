// The play session: one play address of the last answer, asked for its
// redirect without following it, handed to a new player; the quality and
// cache-mode choices, and the resume point across a change of either.
//
// Thread contract: UI thread only. The redirect requests block the UI thread
// for up to their time-outs, as a session is short on loopback.
#pragma once

#include "playback/player.h"
#include "source/app_seams.h"
#include "source/app_state.h"

namespace vidmora {

struct PlaybackContext {
    AppState& state;
    AppSeams& seams;
    Player& player;
    // The video panel's window id for the player's -wid.
    std::function<unsigned long()> videoPanelWindowId;
};

// Plays quality 1 to 3 of playAddresses; a quality the answer does not offer
// only sets the resume values and the pictures.
void StartPlaySession(PlaybackContext& ctx, int quality);
// Switches between the small and the large cache and plays the same address
// again, resuming two seconds back.
void ToggleCacheMode(PlaybackContext& ctx);
// Launches the player again on currentAddress and hides the source panel.
void ReplayCurrent(PlaybackContext& ctx);

// The media address behind a play address: the "Location:" value of its
// answer, asked for without following the redirect; the second request path
// is tried when the first gives nothing.
Text ResolvePlayAddress(const Text& playAddress);

}  // namespace vidmora
