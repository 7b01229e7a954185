/*
 * Starts and runs the interactive move or size of a top-level window for WM_NCLBUTTONDOWN and
 * WM_SYSCOMMAND, installed as a hook on the display connection's default procedure.
 * BeginMoveOrSize needs the left button down and first pushes the WM_GETMINMAXINFO limits to the
 * window manager as size hints. It then either sends _NET_WM_MOVERESIZE, when _NET_SUPPORTED lists
 * it, or grabs pointer and keyboard and runs a nested event loop that feeds each pointer position
 * through DraggedBounds. A raw event filter also reapplies the size hints whenever a top-level
 * window is mapped, and a function-local static keeps the installed connection and hook id.
 */
#include "platform/move_resize.h"

#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <algorithm>

#include "platform/event_loop.h"
#include "platform/screen.h"
#include "platform/x11_internal.h"

namespace vidmora::platform {
namespace {

// Stands for "no maximum tracking size"; ApplySizeHints sets PMaxSize only when either axis is
// below it.
constexpr int kNoLimit = 32767;

bool HasLeft(SizingZone z) {
    return z == SizingZone::kLeft || z == SizingZone::kTopLeft || z == SizingZone::kBottomLeft;
}
bool HasRight(SizingZone z) {
    return z == SizingZone::kRight || z == SizingZone::kTopRight || z == SizingZone::kBottomRight;
}
bool HasTop(SizingZone z) {
    return z == SizingZone::kTop || z == SizingZone::kTopLeft || z == SizingZone::kTopRight;
}
bool HasBottom(SizingZone z) {
    return z == SizingZone::kBottom || z == SizingZone::kBottomLeft ||
           z == SizingZone::kBottomRight;
}

// HTCAPTION becomes a move, and the border codes from HTLEFT to HTBOTTOMRIGHT map in order onto
// zones 1 to 8, so HTLEFT gives kLeft; any other code gives nothing and the press is left
// unhandled.
std::optional<SizingZone> ZoneFromHitCode(LResult hit) {
    if (hit == HTCAPTION) return SizingZone::kMove;
    if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) return static_cast<SizingZone>(hit - HTLEFT + 1);
    return std::nullopt;
}

// _NET_WM_MOVERESIZE directions by zone.
long EwmhDirection(SizingZone zone) {
    switch (zone) {
        case SizingZone::kTopLeft: return 0;
        case SizingZone::kTop: return 1;
        case SizingZone::kTopRight: return 2;
        case SizingZone::kRight: return 3;
        case SizingZone::kBottomRight: return 4;
        case SizingZone::kBottom: return 5;
        case SizingZone::kBottomLeft: return 6;
        case SizingZone::kLeft: return 7;
        case SizingZone::kMove: return 8;
    }
    // Reached only for a value outside the enum, which falls back to a move.
    return 8;
}

unsigned FontCursorFor(SizingZone zone) {
    switch (zone) {
        case SizingZone::kLeft: return XC_left_side;
        case SizingZone::kRight: return XC_right_side;
        case SizingZone::kTop: return XC_top_side;
        case SizingZone::kBottom: return XC_bottom_side;
        case SizingZone::kTopLeft: return XC_top_left_corner;
        case SizingZone::kTopRight: return XC_top_right_corner;
        case SizingZone::kBottomLeft: return XC_bottom_left_corner;
        case SizingZone::kBottomRight: return XC_bottom_right_corner;
        case SizingZone::kMove: return XC_fleur;
    }
    return XC_fleur;
}

// True only with a window manager whose root _NET_SUPPORTED list, read as up to 4096 32-bit items
// that Xlib returns as longs, holds _NET_WM_MOVERESIZE; no window manager, an unreadable property
// or an absent atom all lead to the loop of our own.
bool WindowManagerMovesWindows() {
    auto* c = x11::Connection();
    if (!c || !c->has_wm) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    bool supported = false;
    if (XGetWindowProperty(c->display, c->root, x11::InternAtom("_NET_SUPPORTED"), 0, 4096, False,
                           XA_ATOM, &type, &format, &count, &remaining, &data) == Success &&
        data) {
        const Atom wanted = x11::InternAtom("_NET_WM_MOVERESIZE");
        const auto* atoms = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i) supported |= static_cast<Atom>(atoms[i]) == wanted;
        XFree(data);
    }
    return supported;
}

void HandToWindowManager(Window& top, SizingZone zone, int root_x, int root_y) {
    auto* c = x11::Connection();
    // The window manager grabs the pointer itself; our implicit grab from the
    // press would keep it from doing so.
    XUngrabPointer(c->display, CurrentTime);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = top.impl().xid;
    e.xclient.message_type = x11::InternAtom("_NET_WM_MOVERESIZE");
    e.xclient.format = 32;
    e.xclient.data.l[0] = root_x;
    e.xclient.data.l[1] = root_y;
    e.xclient.data.l[2] = EwmhDirection(zone);
    e.xclient.data.l[3] = 1;  // the left button
    e.xclient.data.l[4] = 1;  // asked for by a normal application
    // The request goes to the root window with the substructure masks, where the window manager
    // listens, and is flushed so it leaves before the call returns.
    XSendEvent(c->display, c->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(c->display);
}

// The move/size loop of our own, for desktops without a window manager.
void RunOwnLoop(Window& top, SizingZone zone, int root_x, int root_y) {
    auto* c = x11::Connection();
    EventLoop* loop = EventLoop::Current();
    if (!loop) return;
    // The limits and the start bounds are taken once; every later position is computed from them
    // and the press point, never from the previous step.
    const MinMaxInfo limits = QueryMinMaxInfo(top);
    const Size min_track{limits.min_track_size.x, limits.min_track_size.y};
    const Size max_track{limits.max_track_size.x, limits.max_track_size.y};
    const Rect start = top.Bounds();
    const WindowHandle handle = top.Handle();

    Cursor cursor = XCreateFontCursor(c->display, FontCursorFor(zone));
    const int grabbed = XGrabPointer(c->display, top.impl().xid, False,
                                     ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                     GrabModeAsync, GrabModeAsync, None, cursor, CurrentTime);
    // Without the pointer grab no motion would reach the loop, so a refused grab ends the move
    // before it starts, and the cursor made for it is freed.
    if (grabbed != GrabSuccess) {
        XFreeCursor(c->display, cursor);
        return;
    }
    // The keyboard grab lets Escape arrive while the pointer is held; its result is not checked,
    // so the drag runs even without it.
    XGrabKeyboard(c->display, top.impl().xid, False, GrabModeAsync, GrabModeAsync, CurrentTime);

    bool done = false;
    // The window's own handlers may destroy it during the loop, so it is found by handle on every
    // step and nothing happens once it is gone; bounds are set only when they change.
    auto follow = [&](int x, int y) {
        if (Window* w = Window::FromHandle(handle)) {
            Rect next = DraggedBounds(start, zone, x - root_x, y - root_y, min_track, max_track);
            if (next != w->Bounds()) w->SetBounds(next);
        }
    };
    // Returning true swallows the event, so while the loop runs the window gets no button or key
    // events of its own; all other event types pass on.
    const std::uint64_t filter = x11::AddRawEventFilter([&](XEvent& e) {
        switch (e.type) {
            case MotionNotify: {
                // Only the latest position of a burst matters.
                XEvent later;
                while (XCheckTypedEvent(c->display, MotionNotify, &later)) e = later;
                follow(e.xmotion.x_root, e.xmotion.y_root);
                return true;
            }
            case ButtonRelease:
                if (e.xbutton.button == 1) {
                    follow(e.xbutton.x_root, e.xbutton.y_root);
                    done = true;
                }
                return true;
            // Presses of any button, and releases of buttons other than the left, are swallowed
            // without ending the loop.
            case ButtonPress:
                return true;
            case KeyPress:
                if (XLookupKeysym(&e.xkey, 0) == XK_Escape) {
                    // Escape restores the bounds from before the drag.
                    if (Window* w = Window::FromHandle(handle)) w->SetBounds(start);
                    done = true;
                }
                return true;
            case KeyRelease:
                return true;
            default:
                return false;
        }
    });
    // The nested loop also ends when the window disappears or the connection is lost; on a lost
    // connection the X calls after it are skipped.
    loop->RunUntil([&] { return done || !Window::FromHandle(handle) || c->lost; });
    x11::RemoveRawEventFilter(filter);
    if (!c->lost) {
        XUngrabKeyboard(c->display, CurrentTime);
        XUngrabPointer(c->display, CurrentTime);
        XFreeCursor(c->display, cursor);
        XFlush(c->display);
    }
}

// The connection the handling was installed on and the id of its hook, so a
// second call on the same connection adds nothing.
struct Installation {
    DisplayConnection::Impl* connection = nullptr;
    std::uint64_t hook = 0;
};
Installation& Installed() {
    static Installation installation;
    return installation;
}

}  // namespace

// Example: start at x 100 with width 400, zone kLeft, dx 50 and minimum width 200; the width
// becomes 350 and x becomes start.Right() minus 350, so the right edge stays put.
Rect DraggedBounds(const Rect& start, SizingZone zone, int dx, int dy, Size min_track,
                   Size max_track) {
    if (zone == SizingZone::kMove) return {start.x + dx, start.y + dy, start.width, start.height};
    // When the limits cross, the upper bound is raised to the lower, so the minimum wins: with lo
    // 200 and hi 100, every value clamps to 200.
    auto clamp = [](int v, int lo, int hi) { return std::max(lo, std::min(v, std::max(lo, hi))); };
    Rect r = start;
    // Only one of left or right and one of top or bottom can apply, so a corner zone changes both
    // axes and a side zone changes one.
    if (HasLeft(zone)) {
        r.width = clamp(start.width - dx, min_track.width, max_track.width);
        r.x = start.Right() - r.width;
    } else if (HasRight(zone)) {
        r.width = clamp(start.width + dx, min_track.width, max_track.width);
    }
    if (HasTop(zone)) {
        r.height = clamp(start.height - dy, min_track.height, max_track.height);
        r.y = start.Bottom() - r.height;
    } else if (HasBottom(zone)) {
        r.height = clamp(start.height + dy, min_track.height, max_track.height);
    }
    return r;
}

MinMaxInfo QueryMinMaxInfo(Window& window) {
    // The defaults are filled in before the procedure sees the structure, so a procedure that
    // changes nothing leaves a 1 × 1 minimum and no maximum.
    const Size screen = PrimaryScreenSize();
    MinMaxInfo info;
    info.max_size = {screen.width, screen.height};
    info.max_position = {0, 0};
    info.min_track_size = {1, 1};
    info.max_track_size = {kNoLimit, kNoLimit};
    window.Send(WM_GETMINMAXINFO, 0, reinterpret_cast<LParam>(&info));
    // Minimums of zero or below, whether set by the procedure or not, are raised to 1, so no drag
    // reaches an empty window.
    info.min_track_size.x = std::max(1, info.min_track_size.x);
    info.min_track_size.y = std::max(1, info.min_track_size.y);
    return info;
}

void ApplySizeHints(Window& window) {
    ::Display* d = x11::GetDisplay();
    if (!d || !window.IsAlive()) return;
    Window* top = window.TopLevel();
    const MinMaxInfo info = QueryMinMaxInfo(*top);
    XSizeHints* hints = XAllocSizeHints();
    long supplied = 0;
    // The existing hints are read first so flags other than the size ones survive; both size flags
    // are then cleared so a maximum the procedure no longer gives is not left behind.
    XGetWMNormalHints(d, top->impl().xid, hints, &supplied);
    hints->flags &= ~(PMinSize | PMaxSize);
    hints->flags |= PMinSize;
    hints->min_width = info.min_track_size.x;
    hints->min_height = info.min_track_size.y;
    if (info.max_track_size.x < kNoLimit || info.max_track_size.y < kNoLimit) {
        hints->flags |= PMaxSize;
        // A maximum below the minimum is raised to it, keeping the pair consistent for the window
        // manager.
        hints->max_width = std::max(info.max_track_size.x, hints->min_width);
        hints->max_height = std::max(info.max_track_size.y, hints->min_height);
    }
    XSetWMNormalHints(d, top->impl().xid, hints);
    XFree(hints);
    XFlush(d);
}

void BeginMoveOrSize(Window& window, SizingZone zone) {
    auto* c = x11::Connection();
    if (!c || c->lost || !window.IsAlive()) return;
    Window* top = window.TopLevel();
    ::Window root_return = 0, child_return = 0;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned mask = 0;
    XQueryPointer(c->display, c->root, &root_return, &child_return, &root_x, &root_y, &win_x,
                  &win_y, &mask);
    // XQueryPointer supplies both the root position the move starts from and the button state
    // checked here.
    if (!(mask & Button1Mask)) return;  // a move loop follows a held button only
    // The hints are refreshed first so a window manager that takes over the move sees the limits
    // as they are now.
    ApplySizeHints(*top);
    if (WindowManagerMovesWindows()) {
        HandToWindowManager(*top, zone, root_x, root_y);
    } else {
        RunOwnLoop(*top, zone, root_x, root_y);
    }
}

void InstallMoveAndSize() {
    auto* c = x11::Connection();
    if (!c) return;
    Installation& installed = Installed();
    // Repeated calls on the same connection return here while the hook is still registered; a new
    // connection or a removed hook installs everything again.
    if (installed.connection == c && c->default_hooks.count(installed.hook)) return;
    installed.connection = c;
    installed.hook = x11::AddDefaultProcedureHook(
        [](Window& window, Message message, WParam wparam, LParam) -> std::optional<LResult> {
            if (message == WM_NCLBUTTONDOWN) {
                if (auto zone = ZoneFromHitCode(static_cast<LResult>(wparam))) {
                    BeginMoveOrSize(window, *zone);
                    return 0;
                }
                return std::nullopt;
            }
            if (message == WM_SYSCOMMAND) {
                // The low four bits of WM_SYSCOMMAND carry the zone, so SC_SIZE + 4 starts a
                // top-left size; a zone outside 1 to 8 is not claimed.
                const WParam command = wparam & 0xFFF0;
                const int zone = static_cast<int>(wparam & 0x000F);
                if (command == SC_SIZE && zone >= 1 && zone <= 8) {
                    BeginMoveOrSize(window, static_cast<SizingZone>(zone));
                    return 0;
                }
                if (command == SC_MOVE) {
                    BeginMoveOrSize(window, SizingZone::kMove);
                    return 0;
                }
            }
            return std::nullopt;
        });
    // Size hints whenever a top-level window of ours is shown.
    x11::AddRawEventFilter([](XEvent& e) {
        // Only the MapNotify reported on the window itself counts, not the copy sent to its
        // parent, and only parentless windows other than popups and tooltips get hints; returning
        // false lets the event go on to normal handling.
        if (e.type == MapNotify && e.xmap.event == e.xmap.window) {
            Window* w = x11::FindWindow(e.xmap.window);
            if (w && !w->Parent() && w->Kind() != WindowKind::kPopup &&
                w->Kind() != WindowKind::kTooltip) {
                ApplySizeHints(*w);
            }
        }
        return false;
    });
}

}  // namespace vidmora::platform
