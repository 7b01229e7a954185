#include "platform/argv_launch.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace vidmora::platform {
namespace {

// argv as the char* array that posix_spawn takes; it points into `args`.
std::vector<char*> ArgvPointers(const std::vector<std::string>& args) {
    std::vector<char*> pointers;
    pointers.reserve(args.size() + 1);
    for (const auto& a : args) pointers.push_back(const_cast<char*>(a.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Closes a descriptor when it leaves scope.
class FdOwner {
public:
    explicit FdOwner(int fd = -1) : fd_(fd) {}
    ~FdOwner() { Reset(); }
    FdOwner(const FdOwner&) = delete;
    FdOwner& operator=(const FdOwner&) = delete;
    int Get() const { return fd_; }
    void Reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Owns the spawn attribute and file-action objects.
struct SpawnSetup {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    SpawnSetup() {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

int WaitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::optional<std::string> FindOnPath(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string dirs = path;
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        start = end + 1;
        if (dir.empty()) continue;  // an empty entry would mean the working folder: not trusted
        std::string candidate = dir + "/" + name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

bool LaunchDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    SpawnSetup setup;
    // A session of its own: the opener outlives neither our terminal's signals
    // nor our process group's, and never competes for our terminal.
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    auto pointers = ArgvPointers(argv);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0].c_str(), &setup.actions, &setup.attr, pointers.data(),
                      environ) != 0) {
        return false;
    }
    std::thread([pid] { WaitForExit(pid); }).detach();
    return true;
}

CapturedRun RunAndCapture(const std::vector<std::string>& argv,
                          const std::function<void()>& wait_step) {
    CapturedRun run;
    if (argv.empty()) return run;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return run;
    FdOwner read_end(fds[0]);
    FdOwner write_end(fds[1]);

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, write_end.Get(), 1);
    auto pointers = ArgvPointers(argv);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0].c_str(), &setup.actions, &setup.attr, pointers.data(),
                      environ) != 0) {
        return run;
    }
    write_end.Reset();

    // The run ends when the program exits, not at the end of its output: a
    // program that leaves a child of its own behind (xclip serving a
    // selection, for one) may keep the pipe open long after.
    ::fcntl(read_end.Get(), F_SETFL, O_NONBLOCK);
    char buffer[4096];
    auto drain = [&] {
        for (;;) {
            ssize_t n = ::read(read_end.Get(), buffer, sizeof buffer);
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
        pollfd p{read_end.Get(), POLLIN, 0};
        ::poll(&p, output_ended ? 0 : 1, 20);
        if (!output_ended) output_ended = drain();
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            drain();
            run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return run;
        }
        if (done < 0 && errno != EINTR) return run;
        if (wait_step) wait_step();
    }
}

}  // namespace vidmora::platform
