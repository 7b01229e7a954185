#include "platform/process_group_watchdog.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace vidmora::platform {
namespace {

// The guard's whole life, in the forked child of a program that may run
// other threads: only async-signal-safe calls, no allocation. A positive
// message registers a group, a negative one forgets it.
[[noreturn]] void GuardGroups(int fromProgram) {
    // Everything else the program had open (its X connection, sockets,
    // pipes whose end someone waits for) is closed here at once.
    if (fromProgram > 0) ::syscall(SYS_close_range, 0u, static_cast<unsigned>(fromProgram - 1), 0u);
    ::syscall(SYS_close_range, static_cast<unsigned>(fromProgram + 1), ~0u, 0u);
    ::setpgid(0, 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::sigaction(sig, &ignore, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::prctl(PR_SET_NAME, "vidmora-guard", 0, 0, 0);

    pid_t groups[ProcessGroupWatchdog::kMaxGroups] = {};
    pid_t message = 0;
    for (;;) {
        const ssize_t n = ::read(fromProgram, &message, sizeof message);
        if (n < 0 && errno == EINTR) continue;
        if (n != static_cast<ssize_t>(sizeof message)) break;  // the program has ended
        for (pid_t& slot : groups) {
            if (message > 0 && slot == 0) {
                slot = message;
                break;
            }
            if (message < 0 && slot == -message) slot = 0;
        }
    }
    for (pid_t group : groups) {
        if (group > 0) ::kill(-group, SIGKILL);
    }
    ::_exit(0);
}

}  // namespace

ProcessGroupWatchdog::ProcessGroupWatchdog() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    UniqueFd readEnd(fds[0]);
    toGuard_.reset(fds[1]);
    const pid_t pid = ::fork();
    if (pid == 0) GuardGroups(readEnd.get());
    if (pid < 0) {
        toGuard_.reset();
        return;
    }
    guard_ = pid;
}

ProcessGroupWatchdog::~ProcessGroupWatchdog() {
    // The end of the pipe is the guard's signal: it ends what is still
    // registered and exits.
    toGuard_.reset();
    if (guard_ <= 0) return;
    int status = 0;
    while (::waitpid(guard_, &status, 0) < 0 && errno == EINTR) {
    }
}

void ProcessGroupWatchdog::Tell(pid_t message) {
    if (!toGuard_) return;
    // One message is smaller than the pipe's atomic size: writes from several
    // threads never mix.
    ssize_t n;
    do {
        n = ::write(toGuard_.get(), &message, sizeof message);
    } while (n < 0 && errno == EINTR);
}

void ProcessGroupWatchdog::Watch(pid_t group) {
    if (group > 0) Tell(group);
}

void ProcessGroupWatchdog::Forget(pid_t group) {
    if (group > 0) Tell(-group);
}

}  // namespace vidmora::platform
