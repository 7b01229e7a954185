// Stable handles of toolkit objects.
//
// Controls, host windows and the application refer to each other only by
// handle. A handle names the slot an object lives in, not one life of it: a
// control destroyed with Destroy() keeps its handle and can be created again
// in the same slot. 0 means "none". Handles are spaced four apart so that a
// control's transition timer can use handle + 1 without meeting another
// object's handle.
//
// Thread contract: handles are created and looked up on the UI thread only.
#pragma once

#include <cstdint>

namespace vidmora::toolkit {

// A word-sized value, as event parameters and handler arguments are.
using Word = std::intptr_t;
// The handle of a control or host; 0 = none.
using ControlHandle = std::uintptr_t;

class Control;
class HostWindow;

namespace handles {

// A new, never used handle for a control slot or a host.
ControlHandle Register(Control* control);
ControlHandle Register(HostWindow* host);
void Unregister(ControlHandle handle);

// The object in a slot, or nullptr for 0, an unknown handle, or a handle of
// the other kind.
Control* FindControl(ControlHandle handle);
HostWindow* FindHost(ControlHandle handle);

}  // namespace handles

}  // namespace vidmora::toolkit
