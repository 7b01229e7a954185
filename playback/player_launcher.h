// Starts and ends the player's processes on a thread of its own, so that the
// UI thread never waits for a fork, an exec, the player's orderly quit or the
// reaping of a killed player (each can take tens of milliseconds on a busy
// machine).
//
// Each player leads a process group of its own; its stream cache, which it
// forks, is in that group. A player is ended as a whole: the launcher gives
// it a short grace period to act on the "quit" it was sent, then kills the
// group with SIGKILL and reaps the leader. The same happens when the player
// ends by itself (the end of the film): the launcher watches the leader's
// pidfd and ends the rest of its group at once. A process-group watchdog
// (platform/process_group_watchdog.h) ends the group when the client dies in
// a way that runs none of this, such as SIGKILL.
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
// start in progress and one grace period.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "platform/process.h"
#include "platform/process_group_watchdog.h"

namespace vidmora {

class PlayerLauncher {
public:
    // How long a player asked to quit may take before its group is killed.
    static constexpr std::chrono::milliseconds kQuitGrace{300};

    PlayerLauncher();
    ~PlayerLauncher();
    PlayerLauncher(const PlayerLauncher&) = delete;
    PlayerLauncher& operator=(const PlayerLauncher&) = delete;

    // Starts argv with the command pipe's read end as its standard input and
    // the output pipe's write end as its standard output and error, as the
    // leader of a new process group. A start that fails leaves no player.
    void Launch(std::vector<std::string> argv, UniqueFd commandRead, UniqueFd outputWrite);
    // Ends the current player and its whole group: the caller has asked it
    // to quit on its command pipe; after the grace period the group is
    // killed. The reaping follows on the launcher thread.
    void Kill();
    // The current player's process id (also its group id) once it has
    // started; 0 when none runs.
    pid_t Pid() const { return pid_.load(); }
    // The guard process that ends the players when the client dies.
    const platform::ProcessGroupWatchdog& Watchdog() const { return watchdog_; }

private:
    void Request(std::function<void()> work);
    void Serve(std::stop_token stop);
    void EndCurrent(std::chrono::milliseconds grace);

    platform::ProcessGroupWatchdog watchdog_;
    std::mutex queueMutex_;
    std::deque<std::function<void()>> queue_;
    UniqueFd wake_;  // an eventfd: a request was queued, or the stop
    // The current player and its pidfd, touched only on the launcher thread.
    platform::Process current_;
    UniqueFd currentPidFd_;
    std::atomic<pid_t> pid_{0};
    std::jthread thread_;
};

}  // namespace vidmora
