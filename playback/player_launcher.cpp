#include "playback/player_launcher.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace vidmora {

namespace {

// Waits until the child has ended (its pidfd becomes readable) or the time
// passes; without a pidfd, looks every 10 ms.
bool WaitForEnd(platform::Process& child, int pidfd, std::chrono::milliseconds time) {
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        int n;
        do {
            n = ::poll(&p, 1, static_cast<int>(time.count()));
        } while (n < 0 && errno == EINTR);
        return n > 0;
    }
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (!child.TryWait()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

PlayerLauncher::PlayerLauncher()
    : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      thread_([this](std::stop_token stop) { Serve(stop); }) {}

PlayerLauncher::~PlayerLauncher() {
    Kill();
    thread_.request_stop();
    // Every request made before runs first, the Kill above last: the
    // player is ended and reaped when the join returns.
    thread_.join();
}

void PlayerLauncher::Request(std::function<void()> work) {
    {
        std::lock_guard lock(queueMutex_);
        queue_.push_back(std::move(work));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_.get(), &one, sizeof one);
}

void PlayerLauncher::Serve(std::stop_token stop) {
    std::stop_callback wakeOnStop(stop, [this] {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wake_.get(), &one, sizeof one);
    });
    // Requests made before the stop still run: the last Kill ends the player.
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(queueMutex_);
            if (!queue_.empty()) {
                work = std::move(queue_.front());
                queue_.pop_front();
            }
        }
        if (work) {
            work();
            continue;
        }
        if (stop.stop_requested()) return;
        pollfd watched[2] = {{wake_.get(), POLLIN, 0}, {currentPidFd_.get(), POLLIN, 0}};
        const int n = ::poll(watched, currentPidFd_ ? 2 : 1, -1);
        if (n < 0 && errno != EINTR) return;
        if (watched[0].revents & POLLIN) {
            std::uint64_t count;
            [[maybe_unused]] ssize_t r = ::read(wake_.get(), &count, sizeof count);
        }
        // The player ended by itself: what it started (its cache) goes too.
        if (currentPidFd_ && (watched[1].revents & POLLIN)) EndCurrent(std::chrono::milliseconds(0));
    }
}

void PlayerLauncher::EndCurrent(std::chrono::milliseconds grace) {
    // No player by the time anyone can see this one's end (its output pipe
    // closing).
    pid_ = 0;
    if (!current_.Valid()) return;
    const pid_t group = current_.Pid();
    WaitForEnd(current_, currentPidFd_.get(), grace);
    // The leader is not reaped yet, so its number (the group's) is still
    // ours: the kill cannot reach a group that reused it.
    ::kill(-group, SIGKILL);
    watchdog_.Forget(group);
    current_.Wait();
    current_ = platform::Process();
    currentPidFd_.reset();
}

void PlayerLauncher::Launch(std::vector<std::string> argv, UniqueFd commandRead, UniqueFd outputWrite) {
    // A std::function must be copyable: the handles travel in a shared owner.
    struct Start {
        std::vector<std::string> argv;
        UniqueFd commandRead, outputWrite;
    };
    auto start = std::make_shared<Start>(Start{std::move(argv), std::move(commandRead), std::move(outputWrite)});
    Request([this, start] {
        EndCurrent(kQuitGrace);
        platform::SpawnOptions options;
        options.stdin_fd = start->commandRead.get();
        options.stdout_fd = start->outputWrite.get();
        options.stderr_fd = start->outputWrite.get();
        options.die_with_parent = true;
        options.new_process_group = true;
        std::optional<platform::Process> process = platform::SpawnProcess(start->argv, options);
        if (!process) return;
        current_ = std::move(*process);
        watchdog_.Watch(current_.Pid());
        currentPidFd_ = platform::OpenPidFd(current_.Pid());
        pid_ = current_.Pid();
    });
}

void PlayerLauncher::Kill() {
    Request([this] { EndCurrent(kQuitGrace); });
}

}  // namespace vidmora
