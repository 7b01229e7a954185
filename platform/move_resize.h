// Moving and sizing borderless windows the way the Windows move/size loop
// does. A window whose procedure answers WM_NCHITTEST with HTCAPTION or a
// border code (HTLEFT … HTBOTTOMRIGHT) gets WM_NCLBUTTONDOWN on a press
// there; the default window procedure then starts the move or size. So do
// WM_NCLBUTTONDOWN sent by the program and WM_SYSCOMMAND with SC_MOVE or
// SC_SIZE + zone (1 left, 2 right, 3 top, 4 top-left, 5 top-right, 6 bottom,
// 7 bottom-left, 8 bottom-right).
//
// With a window manager that supports it, the move or size is handed to the
// window manager (_NET_WM_MOVERESIZE) and the call returns at once. Without
// one (Xvfb, a bare X server) the layer grabs the pointer and runs its own
// loop: a nested event loop in which each pointer motion moves or sizes the
// window (WM_MOVE and WM_SIZE follow at once), until the left button is
// released or Escape puts the window back. The call returns when it ends.
// Either way the window's minimum and maximum tracking sizes come from
// WM_GETMINMAXINFO; they are also given to the window manager as size hints
// whenever a top-level window is shown.
//
// Thread contract: UI thread only.
#pragma once

#include "platform/geometry.h"
#include "platform/window.h"

namespace vidmora::platform {

// The window's answer to WM_GETMINMAXINFO (lparam points at it), laid out
// like the Windows structure: five points.
struct MinMaxInfo {
    Point reserved;
    Point max_size;        // the size of a maximised window
    Point max_position;    // its position
    Point min_track_size;  // the smallest size the user can drag to
    Point max_track_size;  // the largest
};

enum class SizingZone {
    kMove = 0,
    kLeft = 1,
    kRight = 2,
    kTop = 3,
    kTopLeft = 4,
    kTopRight = 5,
    kBottom = 6,
    kBottomLeft = 7,
    kBottomRight = 8,
};

// Registers the default-procedure handling of WM_NCLBUTTONDOWN and
// WM_SYSCOMMAND and the size hints on show, on the open display connection.
// Call once after the connection is open; later calls do nothing.
void InstallMoveAndSize();

// The window's tracking limits: the defaults (no minimum beyond 1 × 1, no
// maximum, maximised = the primary screen), as changed by its procedure.
MinMaxInfo QueryMinMaxInfo(Window& window);

// Gives the window manager the top-level window's minimum and maximum size.
void ApplySizeHints(Window& window);

// Starts moving (kMove) or sizing the window's top-level window from the
// pointer's current position. Needs the left button to be down; does nothing
// otherwise.
void BeginMoveOrSize(Window& window, SizingZone zone);

// The bounds after dragging by (dx, dy) from `start` in a zone: a moved
// window keeps its size; a sized one moves only the dragged edges, within
// the tracking limits, the opposite edges staying where they were.
Rect DraggedBounds(const Rect& start, SizingZone zone, int dx, int dy, Size min_track,
                   Size max_track);

}  // namespace vidmora::platform
