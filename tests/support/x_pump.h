// Small helpers for tests that drive X connections by hand.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>

#include "tests/support/poll_until.h"

namespace vidmora::platform::testing {

// Hands every queued event of `display` to `handle`.
inline void Pump(Display* display, const std::function<void(XEvent&)>& handle) {
    XFlush(display);
    while (XPending(display)) {
        XEvent e;
        XNextEvent(display, &e);
        handle(e);
    }
}

// Runs `step` until `done` holds or the time-out passes; answers done().
inline bool PumpUntil(const std::function<bool()>& done, const std::function<void()>& step,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return vidmora::testing::PollUntil(done, timeout, step);
}

}  // namespace vidmora::platform::testing
