// Bounded waits on the X connection for one particular event, used where a
// protocol step needs the peer's answer before it can go on (a selection
// transfer, a server timestamp). Events that do not match stay queued in Xlib
// in their order, so the event loop still sees them afterwards.
//
// Thread contract: UI thread, the thread that owns the Display connection.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>

namespace vidmora::platform {

// Waits until an event for which `match` holds arrives, takes it out of the
// queue into `out` and answers true; answers false when `timeout` passes
// first. Events the caller must keep serving while it waits (a selection
// request to a window it owns, for instance) are picked by `serving->wants`
// and handed to `serving->serve`. The predicates run while Xlib holds the
// display and must not call Xlib themselves.
struct ServeWhileWaiting {
    std::function<bool(const XEvent&)> wants;
    std::function<void(const XEvent&)> serve;
};
bool WaitForEvent(Display* display, const std::function<bool(const XEvent&)>& match, XEvent* out,
                  std::chrono::milliseconds timeout, const ServeWhileWaiting* serving = nullptr);

// A server timestamp obtained by a zero-length append to a property of
// `window` (which must select PropertyChangeMask); CurrentTime when the
// server does not answer in time.
Time FetchServerTime(Display* display, ::Window window);

}  // namespace vidmora::platform
