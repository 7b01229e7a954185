#include "platform/argv_launch.h"

#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace vidmora::platform {

namespace {

// A detached child is waited for on a thread of its own, so it never stays a
// zombie while we run.
void ReapInBackground(Process child) {
    const pid_t pid = child.Release();
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace

bool LaunchDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    SpawnOptions options;
    options.die_with_parent = false;  // the opener and what it opens outlive us
    options.new_session = true;
    auto child = SpawnProcess(argv, options);
    if (!child) return false;
    ReapInBackground(std::move(*child));
    return true;
}

WatchedLaunch LaunchWatched(const std::vector<std::string>& argv, std::chrono::milliseconds watch,
                            const std::vector<std::string>& environment, const std::function<bool()>& look) {
    WatchedLaunch launch;
    if (argv.empty()) return launch;
    UniqueFd null_out(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!null_out) return launch;
    SpawnOptions options;
    options.die_with_parent = false;
    options.new_session = true;
    options.environment = environment;
    options.stdout_fd = null_out.get();
    options.stderr_fd = null_out.get();
    auto child = SpawnProcess(argv, options);
    if (!child) return launch;
    launch.started = true;
    const auto deadline = std::chrono::steady_clock::now() + watch;
    bool looking = static_cast<bool>(look);
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto status = child->TryWait()) {
            launch.early_exit = *status < 128 ? *status : -1;
            return launch;
        }
        if (looking && look()) looking = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ReapInBackground(std::move(*child));
    return launch;
}

namespace {

CapturedRun CaptureUntilEnd(const std::vector<std::string>& argv, const std::function<void()>& wait_step,
                            const std::stop_token& stop) {
    CapturedRun run;
    if (argv.empty()) return run;
    auto pipe = Pipe::Create();
    if (!pipe) return run;
    SpawnOptions options;
    options.stdout_fd = pipe->write.get();
    auto child = SpawnProcess(argv, options);
    pipe->write.reset();
    if (!child) return run;

    // The run ends when the program exits, not at the end of its output: a
    // program that leaves a child of its own behind (xclip serving a
    // selection, for one) may keep the pipe open long after.
    const int fd = pipe->read.get();
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return run;  // the child is ended by its owner
    char buffer[4096];
    auto drain = [&] {
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                run.standard_output.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            return n == 0;  // true at the end of the output
        }
    };
    bool output_ended = false;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, output_ended ? 0 : 1, 20);
        if (!output_ended) output_ended = drain();
        if (auto status = child->TryWait()) {
            drain();
            // A program ended by a signal reports 128 + the signal: no answer.
            run.exit_code = *status < 128 ? *status : -1;
            return run;
        }
        if (stop.stop_requested()) {
            child->Kill();
            child->Wait();
            run.exit_code = -1;
            return run;
        }
        if (wait_step) wait_step();
    }
}

}  // namespace

CapturedRun RunAndCapture(const std::vector<std::string>& argv, const std::function<void()>& wait_step) {
    return CaptureUntilEnd(argv, wait_step, {});
}

CapturedRun RunAndCapture(const std::vector<std::string>& argv, std::stop_token stop) {
    return CaptureUntilEnd(argv, nullptr, stop);
}

}  // namespace vidmora::platform
