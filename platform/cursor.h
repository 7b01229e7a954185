// Pointer shapes by the window system's cursor ids (IDC_ARROW 32512 ...),
// and the counted hiding of the pointer over our windows.
//
// UI thread only.
#pragma once

#include <cstdint>

namespace vidmora::platform {

// An X cursor id; 0 = none.
using CursorHandle = std::uintptr_t;

// The cursor for a system id (from the cursor theme when there is one, else
// the X core cursor font); loaded once and kept until the display closes.
// Unknown ids give the arrow.
CursorHandle LoadSystemCursor(int system_cursor_id);

// Shows `cursor` over the window the pointer is in (or the capture window)
// until the next WM_SETCURSOR chooses again. Answers the previous one.
CursorHandle SetCursor(CursorHandle cursor);

// The display count: show adds one, hide takes one away; the pointer is
// invisible over our windows while the count is below 0. Answers the new count.
int ShowCursor(bool show);
// Whether the pointer is hidden now.
bool CursorHidden();

}  // namespace vidmora::platform
