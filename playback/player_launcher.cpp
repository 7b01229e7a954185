#include "playback/player_launcher.h"

#include <signal.h>

#include <filesystem>
#include <fstream>

namespace vidmora {

namespace {

// MPlayer runs its stream cache in a forked child of its own, which a SIGKILL
// of the player alone leaves behind, reading from the network and sleeping
// for ever. So the player is stopped first (it cannot fork or reap
// meanwhile, so no process id read below can be reused), then its children
// and the player itself are killed. `pid` must be our unreaped child.
void KillWithChildren(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGSTOP);
    std::error_code ec;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream children(task.path() / "children");
        for (pid_t child; children >> child;) ::kill(child, SIGKILL);
    }
    ::kill(pid, SIGKILL);
}

}  // namespace

PlayerLauncher::PlayerLauncher() : thread_([this](std::stop_token stop) { Serve(stop); }) {}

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
    queued_.notify_one();
}

void PlayerLauncher::Serve(std::stop_token stop) {
    std::unique_lock lock(queueMutex_);
    // Requests made before the stop still run: the last Kill ends the player.
    for (;;) {
        queued_.wait(lock, stop, [this] { return !queue_.empty(); });
        if (queue_.empty()) return;
        std::function<void()> work = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        work();
        lock.lock();
    }
}

void PlayerLauncher::EndCurrent() {
    platform::Process ending;
    {
        std::lock_guard lock(processMutex_);
        // No player by the time anyone can see this one's end (its output
        // pipe closing).
        pid_ = 0;
        if (current_.Valid() && !current_.TryWait()) KillWithChildren(current_.Pid());
        ending = std::move(current_);
    }
    // The Process owner reaps the player as it goes.
}

void PlayerLauncher::Launch(std::vector<std::string> argv, UniqueFd commandRead, UniqueFd outputWrite) {
    // A std::function must be copyable: the handles travel in a shared owner.
    struct Start {
        std::vector<std::string> argv;
        UniqueFd commandRead, outputWrite;
    };
    auto start = std::make_shared<Start>(Start{std::move(argv), std::move(commandRead), std::move(outputWrite)});
    Request([this, start] {
        EndCurrent();
        platform::SpawnOptions options;
        options.stdin_fd = start->commandRead.get();
        options.stdout_fd = start->outputWrite.get();
        options.stderr_fd = start->outputWrite.get();
        options.die_with_parent = true;
        std::optional<platform::Process> process = platform::SpawnProcess(start->argv, options);
        if (!process) return;
        std::lock_guard lock(processMutex_);
        current_ = std::move(*process);
        pid_ = current_.Pid();
    });
}

void PlayerLauncher::Kill() {
    {
        std::lock_guard lock(processMutex_);
        if (current_.Valid() && !current_.TryWait()) {
            pid_ = 0;
            KillWithChildren(current_.Pid());
        }
    }
    Request([this] { EndCurrent(); });
}

}  // namespace vidmora
