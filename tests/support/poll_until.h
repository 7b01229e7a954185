// Waiting for something another thread or process does, when there is no
// event to wait on: the condition is looked at every millisecond on the
// calling thread, without turning any loop unless the caller's step does.
// Every polling wait of the tests goes through here, so each has a time-out.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace vidmora::testing {

// Answers whether `done` held before the time-out passed. `step`, when given,
// runs before each pause (to pump a connection, reap a child).
inline bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                      const std::function<void()>& step = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (step) step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace vidmora::testing
