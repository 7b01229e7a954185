// A small guard process that ends process groups when the program that
// registered them dies, however it dies: SIGKILL runs none of the program's
// own clean-up, and a child's parent-death signal reaches only that child,
// not the processes it started (the player's stream cache is one).
//
// Why a watchdog and not a subreaper: a subreaper only adopts orphans while
// it lives, so it cannot act once it has been killed itself. The guard is a
// fork of the program that runs no code of ours after the fork, only
// read/kill/_exit: it holds the read end of a pipe whose write end only the
// program holds. When the program ends, in order or by SIGKILL, the kernel
// closes that end, the guard's read sees the end of the pipe, and the guard
// kills every group still registered and exits. It closes every other
// descriptor it inherited, leads a group of its own (a Ctrl-C meant for the
// program's group does not end it first) and ignores the ending signals.
//
// A group id is registered only while its leader is an unreaped child of the
// program, and forgotten before the leader is reaped, so a reused number is
// never signalled by the program itself; after the program has died, the
// guard signals the groups at once.
//
// Thread contract: Watch and Forget may be called from any thread (each is
// one small write to the pipe). Construction and destruction belong to one
// thread; the destructor ends the registered groups and reaps the guard.
#pragma once

#include <sys/types.h>

#include "base/unique_fd.h"
#include "platform/process.h"

namespace vidmora::platform {

class ProcessGroupWatchdog {
public:
    // Starts the guard; Running() says whether that worked.
    ProcessGroupWatchdog();
    ~ProcessGroupWatchdog();
    ProcessGroupWatchdog(const ProcessGroupWatchdog&) = delete;
    ProcessGroupWatchdog& operator=(const ProcessGroupWatchdog&) = delete;

    bool Running() const { return guard_ > 0; }
    pid_t GuardPid() const { return guard_; }
    // The most groups the guard keeps at once; more are not registered.
    static constexpr int kMaxGroups = 64;
    void Watch(pid_t group);
    void Forget(pid_t group);

private:
    void Tell(pid_t message);
    UniqueFd toGuard_;
    pid_t guard_ = -1;
};

}  // namespace vidmora::platform
