// The map from X window ids to our windows, and what a window's end means
// for the input state.

#include "platform/input.h"
#include "platform/x11_internal.h"

namespace vidmora::platform::x11 {

// Answers nullptr without a connection, for xid 0, and for windows that were never registered
// here, such as foreign children.
Window* FindWindow(::Window xid) {
  auto* c = Connection();
  if (!c || !xid) return nullptr;
  auto it = c->windows.find(xid);
  return it == c->windows.end() ? nullptr : it->second;
}

::Window XidOf(const Window& window) { return window.impl().xid; }

// Expects an open connection: unlike UnregisterWindow, it does not check for one.
void RegisterWindow(Window* window) {
  auto* c = Connection();
  c->windows[window->impl().xid] = window;
  c->creation_order.push_back(window);
}

void UnregisterWindow(Window* window) {
  auto* c = Connection();
  if (!c) return;
  c->windows.erase(window->impl().xid);
  // Removes every occurrence of the window from the painting order.
  std::erase(c->creation_order, window);
}

// Drops every connection pointer to the window (capture, hover, active and focus) before
// unregistering it, so that no event handled later reaches a dead window through them.
void OnWindowDestroyed(Window& window) {
  auto* c = Connection();
  if (!c) return;
  auto& impl = window.impl();
  if (EventLoop* loop = EventLoop::Current()) {
    // Timers are cancelled only when a loop is current; the map is cleared either way.
    for (auto& [id, timer] : impl.timers) loop->CancelTimer(timer);
  }
  impl.timers.clear();
  impl.invalid.reset();
  if (c->capture == &window) {
    c->capture = nullptr;
    // A lost connection has no server left to ungrab from.
    if (!c->lost) XUngrabPointer(c->display, CurrentTime);
  }
  if (c->hover == &window) c->hover = nullptr;
  if (c->active == &window) c->active = nullptr;
  if (c->focus == &window) {
    c->focus = nullptr;
    // The focus goes back to the nearest living parent, as X reverts it.
    for (Window* p = window.Parent(); p; p = p->Parent()) {
      // Dead ancestors are skipped; if none is alive, the focus stays null.
      if (p->IsAlive()) {
        SetFocusState(p);
        break;
      }
    }
  }
  UnregisterWindow(&window);
}

bool PointerDirectlyOver(Window& window) {
  auto* c = Connection();
  if (!c || c->lost) return false;
  ::Window root, child;
  int rx, ry, x, y;
  unsigned mask;
  // XQueryPointer answers False when the pointer is on another screen.
  if (!XQueryPointer(c->display, window.impl().xid, &root, &child, &rx, &ry, &x, &y, &mask)) {
    return false;  // another screen
  }
  Size size = window.ClientSize();
  if (x < 0 || y < 0 || x >= size.width || y >= size.height) return false;
  if (child == None) return true;
  Window* inner = FindWindow(child);
  // A child with no Window of ours is treated as part of this window; a child of ours that is
  // hidden does not cover it either.
  return !inner || !inner->IsVisible();
}

}  // namespace vidmora::platform::x11
