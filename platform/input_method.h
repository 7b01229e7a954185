// The input method (XIM, which reaches fcitx, ibus or the X library's own
// compose tables) for our windows, in the place of the Windows input method
// manager.
//
// Once installed, every key press goes through the window's input context:
// the input method sees every event first (XFilterEvent), shows its own
// pre-edit and candidate windows, and hands back the finished composition.
// That text is queued for the focus window, in the program's code page (GBK),
// and the window gets WM_IME_COMPOSITION with GCS_RESULTSTR in lparam; while
// handling it, the window takes the text with `TakeCompositionResult`. Plain
// keys typed with no composition still arrive as WM_CHAR.
//
// A window (the edit box's host, while a password or number box has the
// focus) can switch the input method off: keys then reach it unconverted.
//
// Thread contract: UI thread only (the built-in input method opens on a
// worker of its own, which touches nothing but the X library).
#pragma once

#include <functional>
#include <string>

#include "platform/geometry.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace vidmora::platform {

// WM_IME_COMPOSITION lparam flag: a finished composition is ready.
inline constexpr LParam GCS_RESULTSTR = 0x0800;

// Opens the input method on the display connection and routes key text
// through it. The process's character type locale must be a UTF-8 one; when
// it is not, LC_CTYPE is set to the environment's, or to C.UTF-8. Falls back
// to the X library's built-in input method when the configured one
// ($XMODIFIERS) is not running. Answers whether an input method is open.
// Call once after the connection is open; later calls do nothing more.
bool InstallInputMethod();

// The same without waiting: the X library's own input method reads and
// parses its compose tables (about 10 ms) on a worker, and keys go the plain
// way until it is ready; a configured server is still asked at once. `ready`
// runs on the UI thread once key text goes through the input method (at once
// when it does already), not after the connection has gone.
void InstallInputMethodSoon(std::function<void()> ready);

// Switches the input method on or off for keys aimed at the window.
void SetInputMethodEnabled(Window& window, bool enabled);
bool InputMethodEnabled(const Window& window);

// The finished composition waiting for the window (GBK), emptied by taking.
std::string TakeCompositionResult(Window& window);

// Where the text caret of the window is (client coordinates of its top-level
// window, the caret's foot), so that the candidate window can follow it.
void SetInputMethodSpot(Window& window, Point at);

}  // namespace vidmora::platform
