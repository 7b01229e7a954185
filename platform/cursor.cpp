/*
 * Maps cursor ids to X cursors and keeps each window's pointer shape on the shared connection
 * state. LoadSystemCursor caches one cursor per id, and SetCursor gives the current shape to the
 * captured or hovered window. ShowCursor keeps a show counter; while it is negative, every live
 * window and any active grab switch to a shared invisible cursor. Define is the single place that
 * chooses between the invisible cursor and a window's own.
 */
#include "platform/cursor.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/cursorfont.h>

#include "platform/messages.h"
#include "platform/x11_internal.h"

namespace vidmora::platform {

namespace {

// One row per cursor id: a name looked up in the cursor theme, and a core font shape used when the
// theme lacks that name.
struct CursorName {
  int id;
  const char* theme_name;  // cursor theme name
  unsigned font_shape;     // X core cursor font fallback
};

// The first row, the arrow, also serves any id not listed here.
constexpr CursorName kCursors[] = {
    {IDC_ARROW, "left_ptr", XC_left_ptr},
    {IDC_IBEAM, "xterm", XC_xterm},
    {IDC_WAIT, "watch", XC_watch},
    {IDC_CROSS, "crosshair", XC_crosshair},
    {IDC_UPARROW, "sb_up_arrow", XC_sb_up_arrow},
    {IDC_SIZENWSE, "bottom_right_corner", XC_bottom_right_corner},
    {IDC_SIZENESW, "bottom_left_corner", XC_bottom_left_corner},
    {IDC_SIZEWE, "sb_h_double_arrow", XC_sb_h_double_arrow},
    {IDC_SIZENS, "sb_v_double_arrow", XC_sb_v_double_arrow},
    {IDC_SIZEALL, "fleur", XC_fleur},
    {IDC_NO, "crossed_circle", XC_X_cursor},
    {IDC_HAND, "hand2", XC_hand2},
    {IDC_APPSTARTING, "left_ptr_watch", XC_watch},
    {IDC_HELP, "question_arrow", XC_question_arrow},
};

Cursor InvisibleCursor(DisplayConnection::Impl& c) {
  // Built once per connection and kept in invisible_cursor: a 1x1 bitmap whose single bit is 0
  // serves as both shape and mask, so no pixel is drawn.
  if (!c.invisible_cursor) {
    char empty = 0;
    Pixmap pixmap = XCreateBitmapFromData(c.display, c.root, &empty, 1, 1);
    XColor black{};
    c.invisible_cursor = XCreatePixmapCursor(c.display, pixmap, pixmap, &black, &black, 0, 0);
    // The pixmap can be freed once the cursor has been created from it.
    XFreePixmap(c.display, pixmap);
  }
  return c.invisible_cursor;
}

void Define(DisplayConnection::Impl& c, Window& w) {
  // A negative show count overrides every window's own shape, but the window's cursor field is
  // left as is, so showing again restores it.
  Cursor shape = c.cursor_count < 0 ? InvisibleCursor(c) : w.impl().cursor;
  XDefineCursor(c.display, w.impl().xid, shape);
}

}  // namespace

CursorHandle LoadSystemCursor(int id) {
  auto* c = x11::Connection();
  if (!c || c->lost) return 0;
  if (auto it = c->system_cursors.find(id); it != c->system_cursors.end()) return it->second;
  // Scans all rows and keeps the last match, starting from the arrow row so that an unknown id
  // yields the arrow.
  const CursorName* entry = &kCursors[0];
  for (const auto& e : kCursors) {
    if (e.id == id) entry = &e;
  }
  // The theme's cursor is preferred; the core font shape is used only when the theme lacks the
  // name.
  Cursor cursor = XcursorLibraryLoadCursor(c->display, entry->theme_name);
  if (!cursor) cursor = XCreateFontCursor(c->display, entry->font_shape);
  // Cached under the asked id, even when it fell back to the arrow, so later calls skip the
  // lookup.
  c->system_cursors[id] = cursor;
  return cursor;
}

CursorHandle SetCursor(CursorHandle cursor) {
  auto* c = x11::Connection();
  if (!c || c->lost) return 0;
  // The previous value is returned so a caller can restore it.
  CursorHandle previous = c->current_cursor;
  c->current_cursor = cursor;
  // Only the window holding the capture, or else the one under the pointer, takes the shape now,
  // and only when it differs from what it already has.
  Window* target = c->capture ? c->capture : c->hover;
  if (target && target->IsAlive() && target->impl().cursor != cursor) {
    target->impl().cursor = static_cast<Cursor>(cursor);
    Define(*c, *target);
  }
  // During a capture the grab's cursor is the one shown, so it is changed too; while the cursor is
  // hidden, the grab keeps the invisible one.
  if (c->capture && c->cursor_count >= 0) {
    XChangeActivePointerGrab(c->display,
                             ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                 EnterWindowMask | LeaveWindowMask,
                             static_cast<Cursor>(cursor), CurrentTime);
  }
  return previous;
}

int ShowCursor(bool show) {
  auto* c = x11::Connection();
  if (!c) return 0;
  const bool was_hidden = c->cursor_count < 0;
  // Counts like a nesting level: from 0, two hides give -2 and one show gives -1, still hidden;
  // only crossing between -1 and 0 changes anything on screen.
  c->cursor_count += show ? 1 : -1;
  const bool hidden = c->cursor_count < 0;
  // The count changes even on a lost connection, but no X call is made then.
  if (hidden != was_hidden && !c->lost) {
    for (auto& [xid, window] : c->windows) {
      if (window->IsAlive()) Define(*c, *window);
    }
    if (c->capture) {
      XChangeActivePointerGrab(c->display,
                               ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                   EnterWindowMask | LeaveWindowMask,
                               hidden ? InvisibleCursor(*c) : static_cast<Cursor>(c->current_cursor),
                               CurrentTime);
    }
    XFlush(c->display);
  }
  return c->cursor_count;
}

bool CursorHidden() {
  auto* c = x11::Connection();
  return c && c->cursor_count < 0;
}

void x11::ApplyCursor(Window& window) {
  auto* c = Connection();
  if (!c || c->lost) return;
  // The window takes its class's cursor through the cached LoadSystemCursor, and Define shows it
  // unless the cursor is hidden.
  window.impl().cursor = static_cast<Cursor>(LoadSystemCursor(window.ClassCursor()));
  Define(*c, window);
}

}  // namespace vidmora::platform
