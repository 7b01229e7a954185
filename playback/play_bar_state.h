// What the play bar shows beyond the player's own state.
//
// Thread contract: UI thread only.
#pragma once

namespace vidmora {

struct PlayBarState {
    bool pauseIconShown = false;
    bool muted = false;
};

}  // namespace vidmora
