// Files dropped on a window from a file manager (the XDND protocol). Any
// window can take drops, a top-level window or a panel inside one; a drop
// goes to the innermost registered window under the pointer.
//
// The handler gets the dropped files' local paths in the file system's own
// spelling (UTF-8 bytes here, not GBK), ready to be opened; several files
// dropped at once arrive in one call, in the order the source listed them.
//
// Thread contract: UI thread only; handlers run on the UI thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/window.h"

namespace vidmora::platform {

using FileDropHandler = std::function<void(const std::vector<std::string>& paths)>;

// Accepts drops on the window from now on (replacing an earlier handler).
void RegisterFileDrop(Window& window, FileDropHandler handler);
void UnregisterFileDrop(Window& window);

}  // namespace vidmora::platform
