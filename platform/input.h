// Input state: mouse capture, keyboard focus among our windows, the pointer's
// screen position and the global state of keys and buttons.
//
// UI thread only (`CursorScreenPosition` and the mouse buttons of
// `GetAsyncKeyState` ask the server over the UI thread's connection).
#pragma once

#include <cstdint>

#include "platform/geometry.h"

namespace vidmora::platform {

class Window;

// Mouse capture: every mouse message goes to `window`, in its coordinates,
// wherever the pointer is, until released (a pointer grab). The window that
// loses the capture gets WM_CAPTURECHANGED. Answers the previous holder.
Window* SetCapture(Window* window);
void ReleaseCapture();
Window* GetCapture();

// Keyboard focus: `window` gets WM_SETFOCUS, the previous holder WM_KILLFOCUS;
// the top-level window around it becomes active (WM_ACTIVATE). Answers the
// previous holder.
Window* SetFocus(Window* window);
Window* GetFocus();
Window* GetActiveWindow();

// The pointer's position on the screen.
Point CursorScreenPosition();

// The state of a virtual key (keys and mouse buttons), whichever of our
// windows has the focus: kKeyDownBit set while the key is down, else 0.
// Keys are answered from the key events already received, without a round
// trip: while the focus is with another program no key counts as down.
// Mouse buttons are asked of the server. Unlike Windows, bit 0 ("pressed
// since the last call") is never set.
std::int16_t GetAsyncKeyState(int virtual_key);
// Bit 15 of GetAsyncKeyState's answer, the bit Windows sets for a key that is down.
inline constexpr std::int16_t kKeyDownBit = static_cast<std::int16_t>(0x8000);

}  // namespace vidmora::platform
