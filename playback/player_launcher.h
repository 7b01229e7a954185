// Starts and ends the player's processes on a thread of its own, so that the
// UI thread never waits for a fork, an exec or the reaping of a killed
// player (each can take tens of milliseconds on a busy machine).
//
// The thread lives as long as the launcher, not one request: a child started
// with PR_SET_PDEATHSIG gets its signal when the thread that started it ends,
// so the thread that starts the player must outlive the player.
//
// Thread contract. Every public function runs on the UI thread. Requests run
// on the launcher thread in the order they were made: a Kill before a Launch
// ends the old player before the new one starts, and a Kill after a Launch
// ends the new one, even if it had not started yet when Kill was called. Pid
// reads a number the launcher thread writes (an atomic). The destructor ends
// the current player and waits for the thread, which is short: at most one
// start in progress and one reaping.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "platform/process.h"

namespace vidmora {

class PlayerLauncher {
public:
    PlayerLauncher();
    ~PlayerLauncher();
    PlayerLauncher(const PlayerLauncher&) = delete;
    PlayerLauncher& operator=(const PlayerLauncher&) = delete;

    // Starts argv with the command pipe's read end as its standard input and
    // the output pipe's write end as its standard output and error. A start
    // that fails leaves no player.
    void Launch(std::vector<std::string> argv, UniqueFd commandRead, UniqueFd outputWrite);
    // Ends the current player and the processes it started (the player's
    // stream cache is one): the SIGKILL goes out at once, the reaping
    // follows on the launcher thread.
    void Kill();
    // The current player's process id once it has started; 0 when none runs.
    pid_t Pid() const { return pid_.load(); }

private:
    void Request(std::function<void()> work);
    void Serve(std::stop_token stop);
    void EndCurrent();

    std::mutex queueMutex_;
    std::condition_variable_any queued_;
    std::deque<std::function<void()>> queue_;
    // The current player; the UI thread only signals it, under the lock, so a
    // reaped (and perhaps reused) process id is never signalled.
    std::mutex processMutex_;
    platform::Process current_;
    std::atomic<pid_t> pid_{0};
    std::jthread thread_;
};

}  // namespace vidmora
