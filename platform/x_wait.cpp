/*
 * Waits on the X connection for one wanted event without giving up the queue order of the others.
 * WaitForEvent loops: it first takes a matching event already queued, then drains and serves any
 * events the optional ServeWhileWaiting picks, and otherwise polls the connection's socket until
 * the deadline and has Xlib read what arrived. FetchServerTime is built on it: it provokes a
 * PropertyNotify on a window and takes that event's server time.
 */
#include "platform/x_wait.h"

#include <X11/Xatom.h>
#include <poll.h>

namespace vidmora::platform {
namespace {

struct PredicateContext {
    const std::function<bool(const XEvent&)>* match;
};

// Adapts the std::function predicate to the C callback XCheckIfEvent expects, carried through the
// XPointer argument as a PredicateContext.
Bool MatchThunk(Display*, XEvent* event, XPointer arg) {
    auto* context = reinterpret_cast<PredicateContext*>(arg);
    return (*context->match)(*event) ? True : False;
}

// Takes the first queued event that `match` accepts, reading what the server
// has sent so far but never blocking.
bool TakeQueued(Display* display, const std::function<bool(const XEvent&)>& match, XEvent* out) {
    PredicateContext context{&match};
    return XCheckIfEvent(display, out, MatchThunk, reinterpret_cast<XPointer>(&context)) == True;
}

}  // namespace

bool WaitForEvent(Display* display, const std::function<bool(const XEvent&)>& match, XEvent* out,
                  std::chrono::milliseconds timeout,
                  const ServeWhileWaiting* serving) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    // Flushes so that the requests which provoke the awaited event reach the server before the
    // wait begins.
    XFlush(display);
    for (;;) {
        if (TakeQueued(display, match, out)) return true;
        if (serving) {
            XEvent other;
            bool served = false;
            while (TakeQueued(display, serving->wants, &other)) {
                serving->serve(other);
                served = true;
            }
            // Serving may send requests whose answers are already due, so the queue is checked
            // again at once instead of sleeping.
            if (served) continue;
        }
        const auto now = Clock::now();
        if (now >= deadline) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left.count()) + 1);
        // Makes Xlib read the socket into its queue, so the next TakeQueued sees the events that
        // woke the poll.
        XEventsQueued(display, QueuedAfterReading);
    }
}

Time FetchServerTime(Display* display, ::Window window) {
    Atom stamp = XInternAtom(display, "VIDMORA_TIMESTAMP", False);
    unsigned char nothing = 0;
    // A zero-length append changes nothing in the property, but the server still sends
    // PropertyNotify stamped with its own time.
    XChangeProperty(display, window, stamp, XA_STRING, 8, PropModeAppend, &nothing, 0);
    XEvent event;
    auto is_stamp = [&](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.window == window && e.xproperty.atom == stamp;
    };
    // Gives up after one second and answers CurrentTime.
    if (!WaitForEvent(display, is_stamp, &event, std::chrono::milliseconds(1000))) return CurrentTime;
    return event.xproperty.time;
}

}  // namespace vidmora::platform
