// Waiting for something another thread or process does, when there is no
// event to wait on: the condition is looked at every millisecond, on the
// calling thread, without turning any loop.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace vidmora::test {

// Answers whether `done` held before the time-out passed.
inline bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace vidmora::test
