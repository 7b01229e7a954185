// Starting helper programs (the file chooser, the desktop's opener) from an
// argv array. Nothing here goes through a shell: every argument reaches the
// program exactly as given, so an address or a path cannot add commands or
// options of its own.
//
// Thread contract: every function may be called from any thread; none keeps
// state between calls.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/path_lookup.h"

namespace vidmora::platform {

// Starts argv[0] (a full path) in a session of its own and does not wait for
// it; the child is reaped in the background when it ends. False when it could
// not be started.
bool LaunchDetached(const std::vector<std::string>& argv);

// A program started by LaunchWatched: whether it started, and its exit code
// when it ended while it was watched (-1 for a signal).
struct WatchedLaunch {
    bool started = false;
    std::optional<int> early_exit;
};

// Starts argv[0] (a full path) as LaunchDetached does, with its standard
// handles on /dev/null and nothing of ours tying its life to ours, then
// watches it for `watch` (a program that cannot start ends early). Waits:
// call it from a worker. The child is reaped in the background if it lives on.
// `look` (when given) is called right after the start and then every 20 ms
// while the program runs and is watched, until it answers true once: the
// caller can tell meanwhile when the program is ready (its port accepts).
WatchedLaunch LaunchWatched(const std::vector<std::string>& argv, std::chrono::milliseconds watch,
                            const std::vector<std::string>& environment = {},
                            const std::function<bool()>& look = nullptr);

// What a program that was run to its end gave back.
struct CapturedRun {
    int exit_code = -1;  // -1 when it could not be started or died of a signal
    std::string standard_output;
};

// Runs argv[0] (a full path) with its standard output read into memory and
// waits for its end. `wait_step` (when given) is called repeatedly while the
// program runs, so that a caller on the UI thread can keep its windows alive
// (for instance by running the event loop for a moment); without it the call
// simply blocks.
CapturedRun RunAndCapture(const std::vector<std::string>& argv,
                          const std::function<void()>& wait_step = nullptr);

// The same for a worker thread: blocks until the program ends, or ends the
// program (exit_code -1) once `stop` is requested.
CapturedRun RunAndCapture(const std::vector<std::string>& argv, std::stop_token stop);

}  // namespace vidmora::platform
