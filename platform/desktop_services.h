// Starts the services of the platform layer that hook into every window:
// the move/size handling of the default window procedure (and the size
// hints) and the input method. The clipboard and the drop targets start on
// first use.
//
// Thread contract: UI thread only; call once after the display connection is
// open and before the first window is shown.
#pragma once

namespace vidmora::platform {

// Answers whether an input method could be opened (everything else is
// installed either way).
bool InstallDesktopServices();

}  // namespace vidmora::platform
