/*
 * Implements Window on Xlib. Create builds the X window from WindowOptions, sets the
 * window-manager properties of top-level windows and registers the window with the x11 layer. It
 * then drives the procedure through WM_CREATE, WM_SIZE and WM_MOVE. Each Impl caches the window's
 * state (bounds, shown, position code, full-screen and maximised flags, timers, properties,
 * invalid area), and the methods update that cache before they tell the server, so geometry reads
 * answer at once. Every message goes through a shared_ptr copy of the procedure, so a procedure
 * may replace or destroy its own window during the call.
 */
#include "platform/window.h"

#include <X11/Xatom.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/cursor.h"
#include "platform/screen.h"
#include "platform/x11_internal.h"
#include "text/encoding.h"

namespace vidmora::platform {

namespace {

// Events every window listens to. Pointer motion is always selected, so the
// deepest of our windows under the pointer gets the moves, as on Windows.
constexpr long kEventMask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask |
                            ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            EnterWindowMask | LeaveWindowMask | FocusChangeMask |
                            KeymapStateMask | PropertyChangeMask;

// Replaces `property` with a one-atom list holding `value`, both interned by name; EWMH reads the
// window type as such an ATOM list.
void SetAtomProperty(::Display* d, ::Window w, const char* property, const char* value) {
  Atom a = x11::InternAtom(value);
  XChangeProperty(d, w, x11::InternAtom(property), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&a), 1);
}

// Asks the window manager to add or remove _NET_WM_STATE flags (one or two,
// as EWMH lets one message carry) of a mapped window; before mapping, the
// flag list is written directly, and the window manager reads it at the map.
void ChangeNetWmState(::Display* d, Window& w, bool on, const char* state,
                      const char* second_state = nullptr) {
  // The shown flag picks the path: while the window is not shown (before its first map, or after
  // Hide) the property is edited in place; otherwise the window manager is asked by client
  // message.
  auto& impl = w.impl();
  if (!impl.shown) {
    const Atom net_wm_state = x11::InternAtom("_NET_WM_STATE");
    // Each of the one or two names is handled on its own; a null second_state is skipped.
    for (const char* name : {state, second_state}) {
      if (!name) continue;
      Atom a = x11::InternAtom(name);
      // Turning a flag on appends it to whatever list the property already holds.
      if (on) {
        XChangeProperty(d, impl.xid, net_wm_state, XA_ATOM, 32, PropModeAppend,
                        reinterpret_cast<unsigned char*>(&a), 1);
        continue;
      }
      // Off before the map: the list is written again without the flag.
      Atom type;
      int format;
      unsigned long count = 0, after;
      unsigned char* data = nullptr;
      std::vector<Atom> kept;
      // Reads up to 64 entries of the current list; when the property is missing or unreadable,
      // kept stays empty and the rewrite below clears the list.
      if (XGetWindowProperty(d, impl.xid, net_wm_state, 0, 64, False, XA_ATOM, &type, &format,
                             &count, &after, &data) == Success && data) {
        const long* atoms = reinterpret_cast<long*>(data);  // format 32 arrives as longs
        for (unsigned long i = 0; i < count; ++i)
          if (static_cast<Atom>(atoms[i]) != a) kept.push_back(static_cast<Atom>(atoms[i]));
        XFree(data);
      }
      // Rewrites the list without the flag, e.g. {ABOVE, FULLSCREEN} with ABOVE turned off becomes
      // {FULLSCREEN}.
      XChangeProperty(d, impl.xid, net_wm_state, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(kept.data()), static_cast<int>(kept.size()));
    }
    return;
  }
  // An EWMH request sent to the root, where the window manager selects SubstructureRedirect; l[0]
  // is 1 to add or 0 to remove, l[1] and l[2] are the flags, with 0 when there is no second.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = impl.xid;
  e.xclient.message_type = x11::InternAtom("_NET_WM_STATE");
  e.xclient.format = 32;
  e.xclient.data.l[0] = on ? 1 : 0;
  e.xclient.data.l[1] = static_cast<long>(x11::InternAtom(state));
  e.xclient.data.l[2] = second_state ? static_cast<long>(x11::InternAtom(second_state)) : 0;
  e.xclient.data.l[3] = 1;  // a normal application asks
  XSendEvent(d, x11::Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

// True only when a display connection exists and reports a window manager; callers use it to
// choose between asking one and placing the window themselves.
bool WindowManagerRuns() {
  const DisplayConnection* c = DisplayConnection::Get();
  return c && c->HasWindowManager();
}

// Puts the stored GBK title on a top-level window, in UTF-8 for the desktop.
void ShowTitle(Window& window) {
  ::Display* d = x11::GetDisplay();
  // Child windows show no title, so only top-level windows get the properties; impl().title keeps
  // the text either way.
  if (!d || window.Parent()) return;
  ByteArray utf8 = GbkToUtf8(window.impl().title);
  XChangeProperty(d, window.impl().xid, x11::InternAtom("_NET_WM_NAME"),
                  x11::InternAtom("UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()),
                  static_cast<int>(utf8.size()));
  // The older name too, for tools that read only it: typed UTF8_STRING,
  // since a STRING is Latin-1 and would spell a Chinese title wrong.
  XChangeProperty(d, window.impl().xid, XA_WM_NAME, x11::InternAtom("UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
}

// Looks for a 32-bit TrueColor visual; on failure *visual is left alone, so the caller keeps the
// default visual.
bool ChooseArgbVisual(::Display* d, int screen, Visual** visual) {
  XVisualInfo info;
  if (!XMatchVisualInfo(d, screen, 32, TrueColor, &info)) return false;
  *visual = info.visual;
  return true;
}

}  // namespace

// Private, so only Create builds windows; the back pointer lets Impl code such as SendDestroyTree
// reach its Window.
Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->self = this; }

std::unique_ptr<Window> Window::Create(const WindowOptions& options, std::string* error) {
  ::Display* d = x11::GetDisplay();
  if (!d) {
    if (error) *error = "no display connection";
    return nullptr;
  }
  // A destroyed parent has no live X window to create a child inside.
  if (options.parent && !options.parent->IsAlive()) {
    if (error) *error = "the parent window no longer exists";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->parent = options.parent;
  // The owner counts for top-level windows only, and a child drops it.
  impl->owner = options.parent ? nullptr : options.owner;
  impl->kind = options.kind;
  impl->bounds = options.bounds;
  // X has no empty windows, so a width or height of 0 or less becomes 1; e.g. bounds {10, 10, 0,
  // -5} are stored as {10, 10, 1, 1}.
  impl->bounds.width = std::max(1, impl->bounds.width);
  impl->bounds.height = std::max(1, impl->bounds.height);
  impl->topmost = options.topmost;
  impl->enabled = !options.disabled;
  impl->borderless = options.borderless;
  impl->double_clicks = options.double_clicks;
  impl->class_cursor = options.cursor;
  impl->title = options.title;
  // Held in a shared_ptr so Send can keep its own copy alive while the procedure runs, even if the
  // procedure installs another.
  impl->procedure = std::make_shared<WindowProcedure>(
      options.procedure ? options.procedure : WindowProcedure(DefaultWindowProcedure));

  const int screen = x11::ScreenNumber();
  // Children are X children of the parent's X window, so their bounds are relative to its client
  // area; top-level windows hang off the root.
  const ::Window parent_xid = options.parent ? options.parent->impl().xid : x11::Root();
  XSetWindowAttributes attrs{};
  unsigned long mask = CWEventMask | CWBorderPixel;
  attrs.event_mask = kEventMask;
  attrs.border_pixel = 0;
  Visual* visual = DefaultVisual(d, screen);
  int depth = DefaultDepth(d, screen);
  if (options.argb_visual && ChooseArgbVisual(d, screen, &visual)) {
    depth = 32;
    // A non-default visual needs its own colormap; owns_colormap makes SendDestroyTree free it.
    impl->colormap = XCreateColormap(d, x11::Root(), visual, AllocNone);
    impl->owns_colormap = true;
    attrs.colormap = impl->colormap;
    attrs.background_pixel = 0;  // fully transparent until painted
    mask |= CWBackPixel;
  } else {
    // Named even when the parent has another visual (a 32-bit one), where
    // inheriting the parent's colormap would not match.
    attrs.colormap = DefaultColormap(d, screen);
    // A background pixmap of None makes the server leave exposed areas as they are instead of
    // clearing them.
    if (options.keep_background) {
      attrs.background_pixmap = None;
      mask |= CWBackPixmap;
    } else {
      attrs.background_pixel = options.background;
      mask |= CWBackPixel;
    }
  }
  mask |= CWColormap;
  // Only top-level pop-ups and tooltips bypass the window manager; a child pop-up is an ordinary
  // child window.
  const bool popup = !options.parent && (options.kind == WindowKind::kPopup ||
                                         options.kind == WindowKind::kTooltip);
  if (popup) {
    // override_redirect keeps the window manager from framing or placing the window; save_under
    // asks the server to keep what it covers.
    attrs.override_redirect = True;
    attrs.save_under = True;
    mask |= CWOverrideRedirect | CWSaveUnder;
  }
  impl->visual = visual;
  impl->depth = depth;
  const Rect& b = impl->bounds;
  impl->xid = XCreateWindow(d, parent_xid, b.x, b.y, b.width, b.height, 0, depth, InputOutput,
                            visual, mask, &attrs);
  // Xlib reports creation errors later and asynchronously, so this catches only a zero id.
  if (!impl->xid) {
    if (error) *error = "XCreateWindow failed";
    return nullptr;
  }
  // From here on the window is live, and every failure path below ends it through Destroy or finds
  // it already dead.
  impl->alive = true;

  if (!options.parent) {
    // Top-level: close button, type, frame, owner, size hints for placement.
    Atom protocols[] = {x11::InternAtom("WM_DELETE_WINDOW"), x11::InternAtom("WM_TAKE_FOCUS")};
    XSetWMProtocols(d, impl->xid, protocols, 1);
    // The EWMH type follows the kind; kNormal and any unlisted kind stay NORMAL.
    const char* type = "_NET_WM_WINDOW_TYPE_NORMAL";
    switch (options.kind) {
      case WindowKind::kDialog: type = "_NET_WM_WINDOW_TYPE_DIALOG"; break;
      case WindowKind::kTool: type = "_NET_WM_WINDOW_TYPE_UTILITY"; break;
      case WindowKind::kPopup: type = "_NET_WM_WINDOW_TYPE_POPUP_MENU"; break;
      case WindowKind::kTooltip: type = "_NET_WM_WINDOW_TYPE_TOOLTIP"; break;
      default: break;
    }
    SetAtomProperty(d, impl->xid, "_NET_WM_WINDOW_TYPE", type);
    if (options.borderless) {
      // flags = decorations, decorations = none
      long hints[5] = {2, 0, 0, 0, 0};
      // The hint property is typed as itself, and its five longs are flags, functions,
      // decorations, input mode and status.
      Atom motif = x11::InternAtom("_MOTIF_WM_HINTS");
      XChangeProperty(d, impl->xid, motif, motif, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(hints), 5);
    }
    // WM_TRANSIENT_FOR names the owner's X window, which lets the window manager keep the window
    // above its owner.
    if (impl->owner) XSetTransientForHint(d, impl->xid, impl->owner->impl().xid);
    XSizeHints size_hints{};
    // USPosition marks the position as chosen by the user, so window managers keep the given x and
    // y instead of placing the window themselves.
    size_hints.flags = PPosition | PSize | USPosition;
    size_hints.x = b.x;
    size_hints.y = b.y;
    size_hints.width = b.width;
    size_hints.height = b.height;
    XSetWMNormalHints(d, impl->xid, &size_hints);
    XWMHints wm_hints{};
    wm_hints.flags = InputHint | StateHint;
    // Pop-ups declare that they take no keyboard input, so showing one does not move the focus.
    wm_hints.input = popup ? False : True;
    wm_hints.initial_state = NormalState;
    XSetWMHints(d, impl->xid, &wm_hints);
    XClassHint class_hint{const_cast<char*>("vidmora"), const_cast<char*>("Vidmora")};
    XSetClassHint(d, impl->xid, &class_hint);
    long pid = static_cast<long>(::getpid());
    XChangeProperty(d, impl->xid, x11::InternAtom("_NET_WM_PID"), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
  }

  std::unique_ptr<Window> window(new Window(std::move(impl)));
  Impl& w = window->impl();
  // The parent's children list is what SendDestroyTree walks and what ~Window removes this entry
  // from.
  if (w.parent) w.parent->impl().children.push_back(window.get());
  // Registered before any message is sent, so events and FromHandle can find the window during
  // WM_CREATE.
  x11::RegisterWindow(window.get());
  if (!w.parent) {
    // The window is not shown yet, so the flag goes straight into the property for the window
    // manager to read at the map.
    if (w.topmost) ChangeNetWmState(d, *window, true, "_NET_WM_STATE_ABOVE");
    ShowTitle(*window);
  }
  x11::ApplyCursor(*window);

  // The procedure gets a pointer to a copy, so anything it changes in the options never reaches
  // the caller's.
  WindowOptions copy = options;
  // An answer of -1 fails the creation: the window is destroyed, and the unique_ptr frees the
  // object on return.
  if (window->Send(WM_CREATE, 0, reinterpret_cast<LParam>(&copy)) == -1) {
    if (error) *error = "the window procedure refused WM_CREATE";
    window->Destroy();
    return nullptr;
  }
  // The procedure may have called Destroy itself during WM_CREATE; the object is then freed here
  // as well.
  if (!window->IsAlive()) {
    if (error) *error = "the window was destroyed during WM_CREATE";
    return nullptr;
  }
  // If a handler destroys the window, later Sends answer 0 without calling the procedure, and Show
  // is skipped.
  window->Send(WM_SIZE, SIZE_RESTORED, MakeLParam(w.bounds.width, w.bounds.height));
  window->Send(WM_MOVE, 0, MakeLParam(w.bounds.x, w.bounds.y));
  if (options.visible && window->IsAlive()) window->Show();
  return window;
}

// Destroy does nothing for a window already destroyed; the object then unlinks itself from its
// parent and clears its children's parent pointers, so none of them points at freed memory.
Window::~Window() {
  Destroy();
  if (impl_->parent) {
    auto& siblings = impl_->parent->impl().children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  for (Window* child : impl_->children) child->impl_->parent = nullptr;
}

// Sends the destroy messages for this window and, recursively, its live children; it frees no X
// window, which Destroy does.
void Window::Impl::SendDestroyTree() {
  if (!alive) return;
  // still_here expires once the Impl holding `lifetime` is freed, which is how each step below
  // detects that a callback freed *self.
  std::weak_ptr<int> still_here = lifetime;
  x11::MoveFocusAwayFrom(*self);  // WM_KILLFOCUS comes before WM_DESTROY
  // The focus change runs WM_KILLFOCUS handlers, which may free the window or destroy it through a
  // nested Destroy, hence both checks.
  if (still_here.expired() || !alive) return;
  // Cleared before WM_DESTROY so re-entrant Destroy calls return at once, and Send refuses every
  // message but WM_DESTROY.
  alive = false;
  // Timers, capture and the handle go next, so nothing reaches a window that
  // is on its way out, even if its procedure frees it.
  x11::OnWindowDestroyed(*self);
  if (owns_colormap) {
    if (::Display* d = x11::GetDisplay()) XFreeColormap(d, colormap);
    owns_colormap = false;
  }
  // The message goes first to the window, then to its children, as on Windows.
  auto proc = procedure;
  (*proc)(*self, WM_DESTROY, 0, 0);
  if (still_here.expired()) return;  // the procedure freed its own window
  // Iterates a copy, since a child's WM_DESTROY may free other children and shrink the list.
  auto kids = children;
  for (Window* child : kids) {
    if (still_here.expired()) return;
    // A child freed by an earlier WM_DESTROY has left the list.
    if (std::find(children.begin(), children.end(), child) == children.end()) continue;
    // The child's recursion clears its own alive flag; its X window goes with the root's.
    child->impl_->SendDestroyTree();
  }
}

void Window::Destroy() {
  if (!impl_->alive) return;
  // The id is read before SendDestroyTree, which may free impl_.
  const ::Window xid = impl_->xid;
  // Children of a live parent go with their own X window; a whole tree goes
  // with its root's X window.
  const bool destroy_x_window = !impl_->parent || impl_->parent->IsAlive();
  impl_->SendDestroyTree();  // may free *this: only locals from here on
  // Only the root of a destroyed tree frees its X window, and XDestroyWindow takes every X child
  // with it; the flush sends the request at once.
  if (::Display* d = x11::GetDisplay(); d && destroy_x_window) {
    XDestroyWindow(d, xid);
    XFlush(d);
  }
}

bool Window::IsAlive() const { return impl_->alive; }
WindowHandle Window::Handle() const { return impl_->xid; }

// Answers nullptr for unknown handles and for destroyed windows, so timer and posted-message
// callbacks can use it as a liveness check.
Window* Window::FromHandle(WindowHandle handle) {
  Window* w = x11::FindWindow(static_cast<::Window>(handle));
  return w && w->IsAlive() ? w : nullptr;
}

Window* Window::Parent() const { return impl_->parent; }
Window* Window::Owner() const { return impl_->owner; }

// Follows parent links only; owners are not followed.
Window* Window::TopLevel() {
  Window* w = this;
  while (w->impl_->parent) w = w->impl_->parent;
  return w;
}

WindowKind Window::Kind() const { return impl_->kind; }

// An empty procedure reinstalls DefaultWindowProcedure, so the stored procedure is never empty.
WindowProcedure Window::SetProcedure(WindowProcedure procedure) {
  WindowProcedure old = *impl_->procedure;
  // A new shared object: a call in progress keeps the old one alive.
  impl_->procedure =
      std::make_shared<WindowProcedure>(procedure ? std::move(procedure) : DefaultWindowProcedure);
  return old;
}

WindowProcedure Window::Procedure() const { return *impl_->procedure; }

LResult Window::Send(Message message, WParam wparam, LParam lparam) {
  // A dead window takes only WM_DESTROY; every other message answers 0 without calling the
  // procedure.
  if (!impl_->alive && message != WM_DESTROY) return 0;
  auto proc = impl_->procedure;  // keeps the procedure alive if it replaces itself
  return (*proc)(*this, message, wparam, lparam);
}

// --- geometry ---------------------------------------------------------------

Rect Window::Bounds() const { return impl_->bounds; }
Size Window::ClientSize() const { return {impl_->bounds.width, impl_->bounds.height}; }

Rect Window::ScreenRect() const {
  Point p = ClientToScreen({0, 0});
  return {p.x, p.y, impl_->bounds.width, impl_->bounds.height};
}

Point Window::ClientToScreen(Point p) const {
  // Our cached geometry is what Windows reports at once after a move; the
  // server may not have handled the move yet, so it is the better source.
  for (const Window* w = this; w; w = w->impl_->parent) {
    // Adds each ancestor's origin up to the top-level window; e.g. a child at (10, 20) inside a
    // top-level window at (100, 50) maps (0, 0) to (110, 70).
    p.x += w->impl_->bounds.x;
    p.y += w->impl_->bounds.y;
  }
  return p;
}

// The inverse of ClientToScreen, through the same cached origins.
Point Window::ScreenToClient(Point p) const {
  Point origin = ClientToScreen({0, 0});
  return {p.x - origin.x, p.y - origin.y};
}

void Window::Move(int x, int y) { SetBounds({x, y, impl_->bounds.width, impl_->bounds.height}); }

void Window::Resize(int width, int height) {
  SetBounds({impl_->bounds.x, impl_->bounds.y, width, height});
}

// Updates the cache, then the server, then sends WM_MOVE and WM_SIZE for whatever changed; a
// request equal to the current bounds sends nothing.
void Window::SetBounds(const Rect& requested) {
  if (!impl_->alive) return;
  Rect b = requested;
  b.width = std::max(1, b.width);  // X has no empty windows
  b.height = std::max(1, b.height);
  const Rect old = impl_->bounds;
  if (b == old) return;
  impl_->bounds = b;
  if (::Display* d = x11::GetDisplay()) {
    // Records the serial that the coming XMoveResizeWindow request will carry.
    impl_->configure_serial = NextRequest(d);
    XMoveResizeWindow(d, impl_->xid, b.x, b.y, b.width, b.height);
    if (!impl_->parent) {
      // Keep the placement hint in step, so a window manager keeps it too.
      XSizeHints hints{};
      hints.flags = USPosition | USSize;
      hints.x = b.x;
      hints.y = b.y;
      hints.width = b.width;
      hints.height = b.height;
      XSetWMNormalHints(d, impl_->xid, &hints);
    }
  }
  // WM_MOVE goes first; its handler may destroy the window, which is why WM_SIZE checks alive
  // again.
  if (b.x != old.x || b.y != old.y) Send(WM_MOVE, 0, MakeLParam(b.x, b.y));
  if (impl_->alive && (b.width != old.width || b.height != old.height)) {
    // While the window is minimised, a size change is reported as SIZE_MINIMIZED.
    WParam kind = impl_->position == PositionCode::kMinimised ? SIZE_MINIMIZED : SIZE_RESTORED;
    Send(WM_SIZE, kind, MakeLParam(b.width, b.height));
  }
}

void Window::SetPosition(PositionCode code) {
  if (!impl_->alive) return;
  ::Display* d = x11::GetDisplay();
  const Size screen = PrimaryScreenSize();
  switch (code) {
    case PositionCode::kNormal:
    case PositionCode::kCentred:
      // Leaving minimised maps a shown top-level window again and reports SIZE_RESTORED with the
      // unchanged bounds.
      if (impl_->position == PositionCode::kMinimised) {
        impl_->position = PositionCode::kNormal;
        if (d && !impl_->parent && impl_->shown) XMapWindow(d, impl_->xid);
        Send(WM_SIZE, SIZE_RESTORED, MakeLParam(impl_->bounds.width, impl_->bounds.height));
        if (!impl_->alive) return;
      }
      impl_->position = PositionCode::kNormal;
      if (code == PositionCode::kCentred) {
        // E.g. a 400x300 window on a 1920x1080 screen moves to (760, 390).
        Move((screen.width - impl_->bounds.width) / 2, (screen.height - impl_->bounds.height) / 2);
      }
      break;
    case PositionCode::kMinimised:
      impl_->position = PositionCode::kMinimised;
      if (d && !impl_->parent && impl_->shown) {
        // With a window manager the window is iconified; without one there is
        // nowhere to iconify to, so it is unmapped until restored.
        if (WindowManagerRuns()) {
          XIconifyWindow(d, impl_->xid, x11::ScreenNumber());
        } else {
          // ShowWithoutActivating also leaves a minimised window unmapped, and the restore paths
          // above map it again.
          XUnmapWindow(d, impl_->xid);
        }
      }
      // The cached bounds keep the old size; only the message reports 0x0.
      Send(WM_SIZE, SIZE_MINIMIZED, MakeLParam(0, 0));
      break;
    case PositionCode::kFillScreen:
      if (impl_->position == PositionCode::kMinimised && d && !impl_->parent && impl_->shown) {
        XMapWindow(d, impl_->xid);
      }
      // kNormal during SetBounds makes WM_SIZE go out as SIZE_RESTORED; kFillScreen is stored
      // afterwards.
      impl_->position = PositionCode::kNormal;
      SetBounds({0, 0, screen.width, screen.height});
      impl_->position = PositionCode::kFillScreen;
      break;
  }
}

PositionCode Window::Position() const { return impl_->position; }

void Window::SetFullScreen(bool on) {
  // Ignored for child windows and for a request matching the current flag; the flag is stored
  // before either path runs.
  if (!impl_->alive || impl_->parent || impl_->full_screen == on) return;
  impl_->full_screen = on;
  ::Display* d = x11::GetDisplay();
  if (d && WindowManagerRuns()) {
    ChangeNetWmState(d, *this, on, "_NET_WM_STATE_FULLSCREEN");
    // The code follows the flags at once, although the window manager applies the geometry later.
    impl_->position = on || impl_->maximised ? PositionCode::kFillScreen : PositionCode::kNormal;
    XFlush(d);
    return;
  }
  if (on) {
    SetPosition(PositionCode::kFillScreen);
  } else if (impl_->maximised) {
    // As a window manager would: back to the work area.
    impl_->position = PositionCode::kNormal;
    SetBounds(WorkArea());
    impl_->position = PositionCode::kFillScreen;
  } else {
    // Turned off without being maximised, the window keeps the screen-sized bounds; only the code
    // goes back to kNormal.
    impl_->position = PositionCode::kNormal;
  }
}

void Window::SetMaximised(bool on) {
  if (!impl_->alive || impl_->parent || impl_->maximised == on) return;
  impl_->maximised = on;
  ::Display* d = x11::GetDisplay();
  if (d && WindowManagerRuns()) {
    // Both directions in one message, so the window manager makes one move.
    ChangeNetWmState(d, *this, on, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
    impl_->position = on || impl_->full_screen ? PositionCode::kFillScreen : PositionCode::kNormal;
    XFlush(d);
    return;
  }
  // Without a window manager, maximising while full screen stores only the flag;
  // SetFullScreen(false) then moves the window to the work area.
  if (on && !impl_->full_screen) {
    // A minimised window is restored and mapped first, so the work-area geometry becomes visible.
    if (impl_->position == PositionCode::kMinimised) SetPosition(PositionCode::kNormal);
    impl_->position = PositionCode::kNormal;
    SetBounds(WorkArea());
    impl_->position = PositionCode::kFillScreen;
  } else if (!on && !impl_->full_screen) {
    impl_->position = PositionCode::kNormal;
  }
}

// --- state ------------------------------------------------------------------

void Window::Show() {
  if (!impl_->alive) return;
  // Child windows, pop-ups and tooltips are shown but never activated.
  const bool activate = !impl_->parent && impl_->kind != WindowKind::kPopup &&
                        impl_->kind != WindowKind::kTooltip;
  if (activate) impl_->activate_on_map = true;
  ShowWithoutActivating();
  // The WM_SHOWWINDOW handler may have hidden the window again, so Activate runs only while it is
  // still shown.
  if (activate && impl_->shown) Activate();
}

void Window::ShowWithoutActivating() {
  // Shown is the requested state, not the map state: a minimised window is marked shown but stays
  // unmapped until it is restored.
  if (!impl_->alive || impl_->shown) return;
  impl_->shown = true;
  if (::Display* d = x11::GetDisplay()) {
    if (impl_->position != PositionCode::kMinimised) XMapWindow(d, impl_->xid);
  }
  Send(WM_SHOWWINDOW, 1, 0);
}

void Window::Hide() {
  if (!impl_->alive || !impl_->shown) return;
  impl_->shown = false;
  // A pending focus request is dropped, so a later map does not take the focus.
  impl_->activate_on_map = false;
  if (::Display* d = x11::GetDisplay()) XUnmapWindow(d, impl_->xid);
  Send(WM_SHOWWINDOW, 0, 0);
}

// Reads the cached flags, not the server's map state, so a minimised but shown window counts as
// visible.
bool Window::IsVisible() const {
  for (const Window* w = this; w; w = w->impl_->parent) {
    if (!w->impl_->alive || !w->impl_->shown) return false;
  }
  return true;
}

void Window::Enable(bool enabled) {
  if (!impl_->alive || impl_->enabled == enabled) return;
  impl_->enabled = enabled;
  Send(WM_ENABLE, enabled ? 1 : 0, 0);
}

bool Window::IsEnabled() const { return impl_->enabled; }

void Window::BringToTop() {
  if (::Display* d = x11::GetDisplay(); d && impl_->alive) XRaiseWindow(d, impl_->xid);
}

void Window::SendToBottom() {
  if (::Display* d = x11::GetDisplay(); d && impl_->alive) XLowerWindow(d, impl_->xid);
}

// The flag is stored even without a display; the request then goes to the window manager when
// shown, or into the property when not.
void Window::SetTopmost(bool topmost) {
  if (!impl_->alive || impl_->parent) return;
  impl_->topmost = topmost;
  if (::Display* d = x11::GetDisplay()) {
    ChangeNetWmState(d, *this, topmost, "_NET_WM_STATE_ABOVE");
    // Without a window manager nobody keeps it above; raising it now is
    // the closest we can get.
    if (topmost) XRaiseWindow(d, impl_->xid);
  }
}

bool Window::IsTopmost() const { return impl_->topmost; }

// Copied so the procedure gets a NUL-terminated string; the pointer is valid only during the call.
void Window::SetTitle(std::string_view gbk) {
  std::string text(gbk);
  Send(WM_SETTEXT, 0, reinterpret_cast<LParam>(text.c_str()));
}

const std::string& Window::Title() const { return impl_->title; }

void Window::Activate() {
  ::Display* d = x11::GetDisplay();
  if (!d || !impl_->alive || impl_->parent || !impl_->shown) return;
  // The request goes to the window manager, and the direct focus below is tried as well.
  if (DisplayConnection::Get()->HasWindowManager()) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = impl_->xid;
    e.xclient.message_type = x11::InternAtom("_NET_ACTIVE_WINDOW");
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // from an application
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, x11::Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  }
  // Without a window manager the focus is ours to give; it can only go to a
  // viewable window, so an unmapped one takes it when its MapNotify arrives.
  impl_->activate_on_map = true;
  XWindowAttributes attrs;
  // map_state is IsViewable only when the window and all its ancestors are mapped.
  if (XGetWindowAttributes(d, impl_->xid, &attrs) && attrs.map_state == IsViewable) {
    impl_->activate_on_map = false;
    XRaiseWindow(d, impl_->xid);
    XSetInputFocus(d, impl_->xid, RevertToParent, CurrentTime);
  }
}

// --- painting ---------------------------------------------------------------

void Window::Invalidate() { Invalidate({0, 0, impl_->bounds.width, impl_->bounds.height}); }

void Window::Invalidate(const Rect& area) {
  if (!impl_->alive) return;
  // Clipped to the client area; an area lying wholly outside it is dropped.
  Rect clipped = area.Intersected({0, 0, impl_->bounds.width, impl_->bounds.height});
  if (clipped.Empty()) return;
  // The stored area is one rectangle covering both, e.g. (0,0,10,10) and (50,50,10,10) give
  // (0,0,60,60).
  impl_->invalid = impl_->invalid ? impl_->invalid->United(clipped) : clipped;
}

// The invalid area is cleared before WM_PAINT, so anything invalidated during painting waits for
// the next round.
void Window::UpdateNow() {
  if (!impl_->alive || !impl_->invalid) return;
  Rect area = *impl_->invalid;
  impl_->invalid.reset();
  impl_->painting = area;
  Send(WM_PAINT, 0, reinterpret_cast<LParam>(&area));
  impl_->painting.reset();
}

std::optional<Rect> Window::PaintArea() const { return impl_->painting; }

// Each call wraps the X window in a temporary cairo surface sized to the cached bounds.
void Window::Present(cairo_surface_t* image, const Rect& area, Point to) {
  ::Display* d = x11::GetDisplay();
  if (!d || !impl_->alive || !image || area.Empty()) return;
  cairo_surface_t* target = cairo_xlib_surface_create(d, impl_->xid, impl_->visual,
                                                      impl_->bounds.width, impl_->bounds.height);
  cairo_t* cr = cairo_create(target);
  // SOURCE replaces the pixels, alpha included, instead of blending over what the window shows.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  // Offsets the image so its point (area.x, area.y) lands at `to`; e.g. area x,y (50, 40) drawn at
  // (0, 0) shifts the image by (-50, -40).
  cairo_set_source_surface(cr, image, to.x - area.x, to.y - area.y);
  cairo_rectangle(cr, to.x, to.y, area.width, area.height);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
  XFlush(d);
}

// --- properties -------------------------------------------------------------

void Window::SetProperty(std::string_view name, std::intptr_t value) {
  impl_->properties.insert_or_assign(std::string(name), value);
}

std::optional<std::intptr_t> Window::Property(std::string_view name) const {
  auto it = impl_->properties.find(name);
  if (it == impl_->properties.end()) return std::nullopt;
  return it->second;
}

bool Window::RemoveProperty(std::string_view name) {
  auto it = impl_->properties.find(name);
  if (it == impl_->properties.end()) return false;
  impl_->properties.erase(it);
  return true;
}

// --- timers -----------------------------------------------------------------

void Window::SetTimer(std::uintptr_t id, unsigned period_ms, TimerProcedure procedure) {
  // Timers live on the current thread's EventLoop; without one, or for a dead window, nothing
  // starts.
  EventLoop* loop = EventLoop::Current();
  if (!loop || !impl_->alive) return;
  // Restarting first cancels any timer with the same id.
  KillTimer(id);
  const WindowHandle handle = Handle();
  // E.g. 0 or 5 ms becomes 10 ms; the same period is used for the first delay and for each repeat.
  auto period = std::chrono::milliseconds(std::max(period_ms, 10u));
  // The callback captures the handle, not the pointer, and looks the window up at each tick, so a
  // tick after destruction does nothing.
  impl_->timers[id] = loop->AddTimer(period, period, [handle, id, procedure] {
    Window* w = Window::FromHandle(handle);
    if (!w) return;
    if (procedure) {
      procedure(*w, id);
    } else {
      w->Send(WM_TIMER, id, 0);
    }
  });
}

// Answers false when no timer with this id is set.
bool Window::KillTimer(std::uintptr_t id) {
  auto it = impl_->timers.find(id);
  if (it == impl_->timers.end()) return false;
  if (EventLoop* loop = EventLoop::Current()) loop->CancelTimer(it->second);
  impl_->timers.erase(it);
  return true;
}

// --- input ------------------------------------------------------------------

void Window::TrackMouseLeave() {
  // Arms at most once, until the leave is reported.
  if (!impl_->alive || impl_->leave_tracked) return;
  impl_->leave_tracked = true;
  auto* c = x11::Connection();
  // When the pointer is already elsewhere and the window does not hold the capture, the leave is
  // posted now and the flag cleared.
  if (c && c->capture != this && !x11::PointerDirectlyOver(*this)) {
    impl_->leave_tracked = false;
    PostMessage(Handle(), WM_MOUSELEAVE, 0, 0);
  }
}

bool Window::MouseLeaveTracked() const { return impl_->leave_tracked; }

void Window::SetClassCursor(int system_cursor_id) {
  impl_->class_cursor = system_cursor_id;
  x11::ApplyCursor(*this);
}

int Window::ClassCursor() const { return impl_->class_cursor; }
void Window::SetDoubleClicks(bool enabled) { impl_->double_clicks = enabled; }

// --- the default procedure --------------------------------------------------

namespace {

// Opposite borders share a sizing cursor; any other code gives 0, meaning no cursor chosen.
int CursorForHitCode(LResult hit) {
  switch (hit) {
    case HTLEFT:
    case HTRIGHT: return IDC_SIZEWE;
    case HTTOP:
    case HTBOTTOM: return IDC_SIZENS;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: return IDC_SIZENWSE;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: return IDC_SIZENESW;
    default: return 0;
  }
}

}  // namespace

// The connection's default hooks run first, over a copy, so a hook may add or remove hooks; the
// first hook that answers a value ends the call.
LResult DefaultWindowProcedure(Window& window, Message message, WParam wparam, LParam lparam) {
  if (auto* c = x11::Connection()) {
    if (!c->default_hooks.empty()) {
      auto hooks = c->default_hooks;
      for (auto& [id, hook] : hooks) {
        if (auto answer = hook(window, message, wparam, lparam)) return *answer;
      }
    }
  }
  switch (message) {
    case WM_CLOSE:
      window.Destroy();
      return 0;
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lparam);
      window.impl().title = text ? text : "";
      ShowTitle(window);
      return 1;
    }
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_SETCURSOR: {
      if (Window* parent = window.Parent()) {
        // The parent gets the first say; a nonzero answer means it has set the cursor.
        if (parent->Send(WM_SETCURSOR, wparam, lparam)) return 1;
      }
      // The hit code sits in the low word as a signed 16-bit value, so negative codes keep their
      // sign.
      LResult hit = static_cast<std::int16_t>(LoWord(static_cast<std::uintptr_t>(lparam)));
      int id = CursorForHitCode(hit);
      // A parent asked on behalf of a child leaves the client area to the child.
      if (hit == HTCLIENT) id = wparam == window.Handle() ? window.ClassCursor() : 0;
      if (id) SetCursor(LoadSystemCursor(id));
      return id ? 1 : 0;
    }
    case WM_SYSCOMMAND:
      // The low four bits of a system command are masked off before comparing.
      switch (wparam & 0xFFF0) {
        case SC_MINIMIZE: window.SetPosition(PositionCode::kMinimised); return 0;
        // Maximising from a system command fills the whole primary screen, not the work area.
        case SC_MAXIMIZE: window.SetPosition(PositionCode::kFillScreen); return 0;
        case SC_RESTORE: window.SetPosition(PositionCode::kNormal); return 0;
        // Goes through WM_CLOSE, so a procedure handling it can refuse the close.
        case SC_CLOSE: window.Send(WM_CLOSE); return 0;
        default: return 0;
      }
    default:
      return 0;
  }
}

}  // namespace vidmora::platform
