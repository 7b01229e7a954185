// The helper programs of the tests (a swarm, an indexer) run until they are
// told to stop: SIGTERM or SIGINT, taken by sigwait rather than a handler.
#pragma once

#include <pthread.h>
#include <signal.h>

namespace vidmora::testing {

// Blocks SIGTERM and SIGINT in the calling thread and in every thread it
// starts afterwards. Call first thing in main.
class StopSignals {
public:
    StopSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGTERM);
        sigaddset(&set_, SIGINT);
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
    }
    // Waits until one of them arrives.
    void Wait() const {
        int received = 0;
        sigwait(&set_, &received);
    }

private:
    sigset_t set_;
};

}  // namespace vidmora::testing
