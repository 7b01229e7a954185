/*
 * Keeps pointer capture, keyboard focus and the active window in the shared X connection state. It
 * mirrors capture and focus to the X server with a pointer grab and XSetInputFocus. When the
 * connection is marked lost, the state still changes and only the server calls are skipped. The
 * window losing capture is told with WM_CAPTURECHANGED.
 */
#include "platform/input.h"

#include "platform/window.h"
#include "platform/x11_internal.h"

namespace vidmora::platform {

namespace {

constexpr unsigned kGrabMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                               EnterWindowMask | LeaveWindowMask;

}  // namespace

Window* SetCapture(Window* window) {
  auto* c = x11::Connection();
  if (!c) return nullptr;
  Window* previous = c->capture;
  // Capturing the current capture window again does nothing, and a null or dead window releases
  // capture instead.
  if (window == previous) return previous;
  if (!window || !window->IsAlive()) {
    ReleaseCapture();
    return previous;
  }
  c->capture = window;
  if (!c->lost) {
    // A negative cursor_count selects invisible_cursor for the grab.
    Cursor cursor = c->cursor_count < 0 ? c->invisible_cursor : static_cast<Cursor>(c->current_cursor);
    // Without owner events every pointer event is reported to the capture
    // window in its own coordinates, wherever the pointer is.
    XGrabPointer(c->display, window->impl().xid, False, kGrabMask, GrabModeAsync, GrabModeAsync,
                 None, cursor, CurrentTime);
    XFlush(c->display);
  }
  if (previous && previous->IsAlive()) {
    previous->Send(WM_CAPTURECHANGED, 0, static_cast<LParam>(window->Handle()));
  }
  return previous;
}

void ReleaseCapture() {
  auto* c = x11::Connection();
  if (!c || !c->capture) return;
  Window* previous = c->capture;
  // Capture is cleared before the ungrab and the message, so a handler sees no capture and a
  // nested release returns early.
  c->capture = nullptr;
  if (!c->lost) {
    XUngrabPointer(c->display, CurrentTime);
    XFlush(c->display);
  }
  if (previous->IsAlive()) {
    // The handle is kept and looked up again, so a window destroyed by its WM_CAPTURECHANGED
    // handler is not touched afterwards.
    const WindowHandle handle = previous->Handle();
    previous->Send(WM_CAPTURECHANGED, 0, 0);
    if (Window* w = Window::FromHandle(handle)) x11::NotifyCaptureEnded(*w);
  }
}

Window* GetCapture() {
  auto* c = x11::Connection();
  return c ? c->capture : nullptr;
}

void x11::NotifyCaptureEnded(Window& window) {
  // Leaves were held back during the capture; report one now if the
  // pointer is elsewhere.
  if (window.impl().leave_tracked && !PointerDirectlyOver(window)) {
    window.impl().leave_tracked = false;
    PostMessage(window.Handle(), WM_MOUSELEAVE, 0, 0);
  }
}

Window* SetFocus(Window* window) {
  auto* c = x11::Connection();
  if (!c) return nullptr;
  Window* previous = c->focus;
  // A dead window leaves focus unchanged. A hidden window, or a lost connection, still changes the
  // recorded focus without asking the server.
  if (window && !window->IsAlive()) return previous;
  if (window && !c->lost && window->IsVisible()) {
    XSetInputFocus(c->display, window->impl().xid, RevertToParent, CurrentTime);
    XFlush(c->display);
  }
  x11::SetFocusState(window);
  return previous;
}

Window* GetFocus() {
  auto* c = x11::Connection();
  return c ? c->focus : nullptr;
}

Window* GetActiveWindow() {
  auto* c = x11::Connection();
  return c ? c->active : nullptr;
}

Point CursorScreenPosition() {
  ::Display* d = x11::GetDisplay();
  if (!d) return {};
  ::Window root, child;
  int rx = 0, ry = 0, x, y;
  unsigned mask;
  XQueryPointer(d, x11::Root(), &root, &child, &rx, &ry, &x, &y, &mask);
  return {rx, ry};
}

}  // namespace vidmora::platform
