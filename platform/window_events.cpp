// Turns X events into window messages.

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <cstdlib>

#include "platform/input.h"
#include "platform/x11_internal.h"
#include "text/encoding.h"

namespace vidmora::platform {

namespace {

bool EnabledWithAncestors(Window& w) {
  for (Window* p = &w; p; p = p->Parent()) {
    if (!p->IsEnabled()) return false;
  }
  return true;
}

WParam MouseKeyFlags(unsigned state) {
  WParam flags = 0;
  if (state & Button1Mask) flags |= MK_LBUTTON;
  if (state & Button2Mask) flags |= MK_MBUTTON;
  if (state & Button3Mask) flags |= MK_RBUTTON;
  if (state & ShiftMask) flags |= MK_SHIFT;
  if (state & ControlMask) flags |= MK_CONTROL;
  return flags;
}

// The window that gets the mouse message and the point in its client area.
struct MouseTarget {
  Window* window = nullptr;
  Point client;
  Point screen;
};

MouseTarget TargetFor(Window& event_window, int x, int y, int x_root, int y_root) {
  auto* c = x11::Connection();
  MouseTarget t;
  t.screen = {x_root, y_root};
  if (c->capture && c->capture->IsAlive() && c->capture != &event_window) {
    t.window = c->capture;
    t.client = c->capture->ScreenToClient(t.screen);
  } else {
    t.window = &event_window;
    t.client = {x, y};
  }
  return t;
}

// Asks the window what the point is (client area, caption, a border) and
// lets it choose the cursor, as Windows does before every mouse message.
LResult HitTestAndSetCursor(Window& w, Point screen, Message mouse_message) {
  const WindowHandle handle = w.Handle();
  LResult hit = w.Send(WM_NCHITTEST, 0, MakeLParam(screen.x, screen.y));
  if (Window* again = Window::FromHandle(handle)) {
    again->Send(WM_SETCURSOR, handle, MakeLParam(static_cast<int>(hit), mouse_message));
  }
  return hit;
}

Message NonClientFor(Message client) {
  switch (client) {
    case WM_MOUSEMOVE: return WM_NCMOUSEMOVE;
    case WM_LBUTTONDOWN: return WM_NCLBUTTONDOWN;
    case WM_LBUTTONUP: return WM_NCLBUTTONUP;
    case WM_LBUTTONDBLCLK: return WM_NCLBUTTONDBLCLK;
    case WM_RBUTTONDOWN: return WM_NCRBUTTONDOWN;
    case WM_RBUTTONUP: return WM_NCRBUTTONUP;
    default: return WM_NULL;
  }
}

void DeliverMouse(Window& event_window, Message message, WParam wparam, int x, int y, int x_root,
                  int y_root) {
  auto* c = x11::Connection();
  MouseTarget t = TargetFor(event_window, x, y, x_root, y_root);
  Window& w = *t.window;
  if (!EnabledWithAncestors(w)) return;
  const WindowHandle handle = w.Handle();
  if (!c->capture) {
    LResult hit = HitTestAndSetCursor(w, t.screen, message);
    Window* again = Window::FromHandle(handle);
    if (!again) return;
    if (hit != HTCLIENT) {
      Message nc = NonClientFor(message);
      if (nc != WM_NULL && hit != HTNOWHERE && hit != HTTRANSPARENT && hit != HTERROR) {
        again->Send(nc, static_cast<WParam>(hit), MakeLParam(t.screen.x, t.screen.y));
      }
      return;
    }
  }
  w.Send(message, wparam, MakeLParam(t.client.x, t.client.y));
}

// A press activates the window it falls in, as on Windows. A window manager
// does that itself; without one, we give the focus.
void ActivateOnClick(Window& w) {
  auto* c = x11::Connection();
  Window* top = w.TopLevel();
  if (c->has_wm || top == c->active || !top->IsVisible()) return;
  if (top->Kind() == WindowKind::kPopup || top->Kind() == WindowKind::kTooltip) return;
  XSetInputFocus(c->display, top->impl().xid, RevertToParent, CurrentTime);
  x11::SetFocusState(top);
}

void OnButton(Window& w, XButtonEvent& e) {
  auto* c = x11::Connection();
  const bool press = e.type == ButtonPress;
  if (e.button == 4 || e.button == 5) {
    if (!press) return;
    MouseTarget t = TargetFor(w, e.x, e.y, e.x_root, e.y_root);
    if (!EnabledWithAncestors(*t.window)) return;
    int delta = e.button == 4 ? WHEEL_DELTA : -WHEEL_DELTA;
    t.window->Send(WM_MOUSEWHEEL, MakeWParam(static_cast<int>(MouseKeyFlags(e.state)), delta),
                   MakeLParam(e.x_root, e.y_root));
    return;
  }
  WParam button_flag;
  Message down, up, dbl;
  switch (e.button) {
    case 1: button_flag = MK_LBUTTON; down = WM_LBUTTONDOWN; up = WM_LBUTTONUP; dbl = WM_LBUTTONDBLCLK; break;
    case 3: button_flag = MK_RBUTTON; down = WM_RBUTTONDOWN; up = WM_RBUTTONUP; dbl = WM_RBUTTONDBLCLK; break;
    case 2: button_flag = MK_MBUTTON; down = WM_MBUTTONDOWN; up = WM_MBUTTONUP; dbl = WM_MBUTTONDOWN; break;
    default: return;
  }
  WParam flags = MouseKeyFlags(e.state);
  if (!press) {
    DeliverMouse(w, up, flags & ~button_flag, e.x, e.y, e.x_root, e.y_root);
    return;
  }
  flags |= button_flag;
  MouseTarget t = TargetFor(w, e.x, e.y, e.x_root, e.y_root);
  ActivateOnClick(*t.window);
  if (!Window::FromHandle(t.window->Handle())) return;
  auto& last = c->last_press;
  const bool is_double =
      t.window->impl().double_clicks && !last.was_double && last.window == t.window->impl().xid &&
      last.button == e.button && e.time - last.time <= c->double_click_ms &&
      std::abs(e.x_root - last.x_root) <= c->double_click_distance &&
      std::abs(e.y_root - last.y_root) <= c->double_click_distance;
  last = {t.window->impl().xid, e.button, e.time, e.x_root, e.y_root, is_double};
  DeliverMouse(w, is_double ? dbl : down, flags, e.x, e.y, e.x_root, e.y_root);
}

void OnMotion(Window& w, XMotionEvent& e) {
  auto* c = x11::Connection();
  // Only the latest of a burst of moves matters, as Windows keeps one
  // WM_MOUSEMOVE in its queue.
  XEvent next;
  while (XPending(c->display) > 0) {
    XPeekEvent(c->display, &next);
    if (next.type != MotionNotify || next.xmotion.window != e.window) break;
    XNextEvent(c->display, &next);
    e = next.xmotion;
  }
  c->hover = &w;
  DeliverMouse(w, WM_MOUSEMOVE, MouseKeyFlags(e.state), e.x, e.y, e.x_root, e.y_root);
}

void OnLeave(Window& w, XCrossingEvent& e) {
  auto* c = x11::Connection();
  if (e.mode != NotifyNormal) return;  // grabs starting or ending are not moves
  // Into a child: ours counts as leaving (as on Windows); a foreign one, such
  // as the player's video window inside a panel, is part of the panel. X
  // does not name the child here, so ask where the pointer is.
  if (e.detail == NotifyInferior && x11::PointerDirectlyOver(w)) return;
  if (c->hover == &w) c->hover = nullptr;
  if (!w.impl().leave_tracked || c->capture == &w) return;
  w.impl().leave_tracked = false;
  w.Send(WM_MOUSELEAVE, 0, 0);
}

// --- keys -------------------------------------------------------------------

bool IsExtendedKey(KeySym ks) {
  switch (ks) {
    case XK_Left: case XK_Right: case XK_Up: case XK_Down:
    case XK_Home: case XK_End: case XK_Prior: case XK_Next:
    case XK_Insert: case XK_Delete: case XK_Control_R: case XK_Alt_R:
    case XK_ISO_Level3_Shift: case XK_KP_Enter: case XK_KP_Divide:
    case XK_Super_L: case XK_Super_R: case XK_Menu: case XK_Num_Lock:
      return true;
    default:
      return false;
  }
}

std::string Latin1ToUtf8(const char* bytes, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    unsigned char ch = static_cast<unsigned char>(bytes[i]);
    if (ch < 0x80) {
      out.push_back(static_cast<char>(ch));
    } else {
      out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
      out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
  }
  return out;
}

std::string DefaultTextLookup(XKeyEvent& e, KeySym* keysym) {
  char buffer[32];
  int n = XLookupString(&e, buffer, sizeof buffer, keysym, nullptr);
  if (n > 0) return Latin1ToUtf8(buffer, n);
  // Keysyms outside Latin-1 that carry a Unicode character directly.
  if ((*keysym & 0xFF000000) == 0x01000000) {
    std::u16string u;
    unsigned cp = static_cast<unsigned>(*keysym & 0x00FFFFFF);
    if (cp < 0x10000) {
      u.push_back(static_cast<char16_t>(cp));
      return U16ToUtf8(u);
    }
  }
  return {};
}

// Delivers the waiting keyboard messages, oldest first, while no hold is on.
void DeliverHeldKeys() {
  auto* c = x11::Connection();
  while (c->keyboard_holds == 0 && !c->held_keys.empty()) {
    const DisplayConnection::Impl::HeldKey key = c->held_keys.front();
    c->held_keys.pop_front();
    if (Window* w = Window::FromHandle(key.window)) w->Send(key.message, key.wparam, key.lparam);
  }
}

// A keyboard message to its window, or behind the waiting ones while a hold
// is on. A key that comes while the waiting ones are being delivered comes
// from a loop one of them started (a menu): the older ones go first.
void SendKey(Window& window, Message message, WParam wparam, LParam lparam) {
  auto* c = x11::Connection();
  if (c->keyboard_holds > 0 || !c->held_keys.empty()) {
    c->held_keys.push_back({window.Handle(), message, wparam, lparam});
    if (c->keyboard_holds == 0) DeliverHeldKeys();
    return;
  }
  window.Send(message, wparam, lparam);
}

void OnKey(Window& event_window, XKeyEvent& e) {
  auto* c = x11::Connection();
  // Keys belong to the focus window, even when X reports them to a child
  // under the pointer.
  Window* target = c->focus && c->focus->IsAlive() ? c->focus : &event_window;
  if (!EnabledWithAncestors(*target)) return;
  const bool press = e.type == KeyPress;

  KeySym level0 = XkbKeycodeToKeysym(c->display, static_cast<KeyCode>(e.keycode), 0, 0);
  KeySym looked_up = NoSymbol;
  std::string text;
  if (press) {
    text = c->text_lookup ? c->text_lookup(e, &looked_up) : DefaultTextLookup(e, &looked_up);
  } else {
    char buffer[8];
    XLookupString(&e, buffer, sizeof buffer, &looked_up, nullptr);
  }
  // The keypad answers by its Num Lock state (digits or cursor keys).
  KeySym for_vk = level0;
  if (looked_up != NoSymbol && IsKeypadKey(looked_up)) for_vk = looked_up;
  int vk = x11::VirtualKeyFromKeysym(for_vk);
  if (vk == 0 && looked_up != NoSymbol) vk = x11::VirtualKeyFromKeysym(looked_up);

  const bool repeat = press && c->keys_down.count(e.keycode) > 0;
  if (press) {
    c->keys_down.insert(e.keycode);
  } else {
    c->keys_down.erase(e.keycode);
  }
  const bool ctrl = (e.state & ControlMask) != 0;
  const bool alt = ((e.state & Mod1Mask) != 0 || (press && vk == VK_MENU)) && !ctrl;
  const bool system = alt || vk == VK_F10;

  LParam lparam = 1 | (static_cast<LParam>((e.keycode - 8) & 0xFF) << 16);
  if (IsExtendedKey(level0)) lparam |= LParam{1} << 24;
  if (alt) lparam |= LParam{1} << 29;
  if (repeat || !press) lparam |= LParam{1} << 30;
  if (!press) lparam |= static_cast<LParam>(std::uint32_t{1} << 31);

  const WindowHandle handle = target->Handle();
  Message message = press ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  if (vk != 0) SendKey(*target, message, static_cast<WParam>(vk), lparam);
  if (!press || text.empty()) return;
  if (level0 == XK_Delete || level0 == XK_KP_Delete) return;  // Delete types nothing on Windows
  if (Window* again = Window::FromHandle(handle)) x11::DeliverText(*again, text, alt);
}

// --- focus, structure ---------------------------------------------------------

void ChangeFocus(Window* next) {
  auto* c = x11::Connection();
  Window* old = c->focus;
  if (old && !old->IsAlive()) old = nullptr;
  if (old == next) return;
  c->focus = next;
  Window* new_active = next ? next->TopLevel() : nullptr;
  Window* old_active = c->active && c->active->IsAlive() ? c->active : nullptr;
  const WindowHandle next_handle = next ? next->Handle() : 0;
  const WindowHandle old_handle = old ? old->Handle() : 0;
  if (new_active != old_active) {
    c->active = new_active;
    if (old_active) old_active->Send(WM_ACTIVATE, WA_INACTIVE, static_cast<LParam>(next_handle));
    if (new_active && new_active->IsAlive()) {
      new_active->Send(WM_ACTIVATE, WA_ACTIVE, static_cast<LParam>(old_handle));
    }
  }
  if (Window* o = Window::FromHandle(old_handle)) o->Send(WM_KILLFOCUS, next_handle, 0);
  if (Window* n = Window::FromHandle(next_handle); n && c->focus == n) {
    n->Send(WM_SETFOCUS, old_handle, 0);
  }
}

void SyncFocusFromServer() {
  auto* c = x11::Connection();
  ::Window focus_xid = 0;
  int revert = 0;
  XGetInputFocus(c->display, &focus_xid, &revert);
  Window* w = x11::FindWindow(focus_xid);
  ChangeFocus(w && w->IsAlive() ? w : nullptr);
}

void OnConfigure(Window& w, XConfigureEvent& e) {
  auto& impl = w.impl();
  // Older than our own latest move: describes a geometry already replaced.
  if (static_cast<long>(e.serial - impl.configure_serial) < 0) return;
  Rect next{e.x, e.y, e.width, e.height};
  if (!w.Parent() && !e.send_event) {
    // Under a reparenting window manager the position is relative to its
    // frame; ask for the position on the screen.
    ::Window child;
    int rx = e.x, ry = e.y;
    XTranslateCoordinates(e.display, e.window, x11::Root(), 0, 0, &rx, &ry, &child);
    next.x = rx;
    next.y = ry;
  }
  Rect old = impl.bounds;
  if (next == old) return;
  impl.bounds = next;
  const WindowHandle handle = w.Handle();
  if (next.x != old.x || next.y != old.y) w.Send(WM_MOVE, 0, MakeLParam(next.x, next.y));
  Window* again = Window::FromHandle(handle);
  if (again && (next.width != old.width || next.height != old.height)) {
    again->Send(WM_SIZE, SIZE_RESTORED, MakeLParam(next.width, next.height));
  }
}

// The window manager minimised or restored the window (the taskbar, a key).
void OnWmState(Window& w) {
  auto* c = x11::Connection();
  Atom state_atom = x11::InternAtom("WM_STATE");
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(c->display, w.impl().xid, state_atom, 0, 2, False, state_atom, &type,
                         &format, &count, &after, &data) != Success || !data) {
    return;
  }
  const long state = count >= 1 ? reinterpret_cast<long*>(data)[0] : NormalState;
  XFree(data);
  auto& impl = w.impl();
  const Size size = w.ClientSize();
  if (state == IconicState && impl.position != PositionCode::kMinimised) {
    impl.position = PositionCode::kMinimised;
    w.Send(WM_SIZE, SIZE_MINIMIZED, 0);
  } else if (state == NormalState && impl.position == PositionCode::kMinimised) {
    impl.position = PositionCode::kNormal;
    w.Send(WM_SIZE, SIZE_RESTORED, MakeLParam(size.width, size.height));
  }
}

}  // namespace

void x11::DeliverText(Window& window, const std::string& utf8, bool system) {
  const WindowHandle handle = window.Handle();
  const std::string gbk = Utf8ToGbkText(utf8);
  for (unsigned char byte : gbk) {
    Window* w = Window::FromHandle(handle);
    if (!w) return;
    SendKey(*w, system ? WM_SYSCHAR : WM_CHAR, byte, 1);
  }
}

void x11::HoldKeyboardInput() {
  if (auto* c = Connection()) ++c->keyboard_holds;
}

void x11::ReleaseKeyboardInput() {
  auto* c = Connection();
  if (!c || c->keyboard_holds == 0) return;
  // A release from inside a delivered key (a paste of our own text) leaves
  // the rest to the delivery on its way, after that key.
  if (--c->keyboard_holds > 0 || c->delivering_held_keys) return;
  c->delivering_held_keys = true;
  DeliverHeldKeys();
  c->delivering_held_keys = false;
}

void x11::DispatchEvent(XEvent& e) {
  auto* c = Connection();
  // The key table sees every key, even one the input method takes.
  NoteKeyboardEvent(e);
  // The input method sees every event first.
  if (XFilterEvent(&e, None)) return;
  if (!c->raw_filters.empty()) {
    auto filters = c->raw_filters;
    for (auto& [id, filter] : filters) {
      if (filter(e)) return;
    }
  }
  if (e.type == MappingNotify) {
    // The keyboard layout changed: refresh Xlib's copy and our key table.
    XRefreshKeyboardMapping(&e.xmapping);
    if (e.xmapping.request != MappingPointer) InitKeyState(c->display);
    return;
  }
  Window* w = FindWindow(e.xany.window);
  if (!w || !w->IsAlive()) return;
  if (w->impl().raw_filter && w->impl().raw_filter(e)) return;

  switch (e.type) {
    case Expose:
      w->Invalidate({e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height});
      break;
    case ConfigureNotify:
      if (e.xconfigure.window == e.xconfigure.event) OnConfigure(*w, e.xconfigure);
      break;
    case MapNotify:
      if (w->impl().activate_on_map && !w->Parent()) {
        w->impl().activate_on_map = false;
        if (!c->has_wm) XSetInputFocus(c->display, w->impl().xid, RevertToParent, CurrentTime);
      }
      break;
    case DestroyNotify:
      // Destroyed behind our back (our own destructions unregister first).
      if (e.xdestroywindow.window == e.xdestroywindow.event) w->impl().SendDestroyTree();
      break;
    case ClientMessage:
      if (e.xclient.message_type == InternAtom("WM_PROTOCOLS") &&
          static_cast<Atom>(e.xclient.data.l[0]) == InternAtom("WM_DELETE_WINDOW")) {
        w->Send(WM_CLOSE, 0, 0);
      }
      break;
    case ButtonPress:
    case ButtonRelease:
      OnButton(*w, e.xbutton);
      break;
    case MotionNotify:
      OnMotion(*w, e.xmotion);
      break;
    case EnterNotify:
      if (e.xcrossing.mode == NotifyNormal) c->hover = w;
      break;
    case LeaveNotify:
      OnLeave(*w, e.xcrossing);
      break;
    case KeyPress:
    case KeyRelease:
      OnKey(*w, e.xkey);
      break;
    case PropertyNotify:
      if (e.xproperty.atom == InternAtom("WM_STATE") && !w->Parent()) OnWmState(*w);
      break;
    case FocusIn:
    case FocusOut:
      if (e.xfocus.detail != NotifyPointer) SyncFocusFromServer();
      break;
    default:
      break;
  }
}

namespace x11 {

void SetFocusState(Window* window) { ChangeFocus(window); }

}  // namespace x11

}  // namespace vidmora::platform
