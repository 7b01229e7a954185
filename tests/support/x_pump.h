// Small helpers for tests that drive X connections by hand.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <thread>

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
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace vidmora::platform::testing
