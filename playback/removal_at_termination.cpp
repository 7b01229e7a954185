#include "playback/removal_at_termination.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vidmora {

namespace {

// Fixed storage, so the handler reads paths without allocating or locking.
// A slot's path is written while it is kWriting and only read while kReady.
enum SlotState : int { kFree, kWriting, kReady };
struct Slot {
    std::atomic<int> state{kFree};
    char path[4096];
};
constexpr int kSlots = 16;
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

Slot g_slots[kSlots];
std::atomic<pid_t> g_owner{0};  // the process that registered; a forked child is not it
std::mutex g_registerMutex;

void RemoveRegistered() {
    if (::getpid() != g_owner.load()) return;
    for (Slot& slot : g_slots)
        if (slot.state.load(std::memory_order_acquire) == kReady) ::unlink(slot.path);
}

void OnTerminatingSignal(int signal) {
    const int savedErrno = errno;
    RemoveRegistered();
    // SA_RESETHAND has put back the default action: the signal, pending
    // until this handler returns, ends the process as it would have.
    ::raise(signal);
    errno = savedErrno;
}

void InstallOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_owner = ::getpid();
        std::atexit(RemoveRegistered);
        for (int signal : kSignals) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
                (current.sa_flags & SA_SIGINFO))
                continue;
            struct sigaction action {};
            action.sa_handler = OnTerminatingSignal;
            sigemptyset(&action.sa_mask);
            for (int other : kSignals) sigaddset(&action.sa_mask, other);
            action.sa_flags = SA_RESETHAND | SA_RESTART;
            ::sigaction(signal, &action, nullptr);
        }
    });
}

}  // namespace

bool RemoveAtTermination(const std::string& path) {
    if (path.empty() || path.size() >= sizeof(Slot::path)) return false;
    InstallOnce();
    std::lock_guard lock(g_registerMutex);
    for (Slot& slot : g_slots) {
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kWriting)) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.state.store(kReady, std::memory_order_release);
        return true;
    }
    return false;
}

void ForgetAtTermination(const std::string& path) {
    std::lock_guard lock(g_registerMutex);
    for (Slot& slot : g_slots) {
        if (slot.state.load() == kReady && path == slot.path) {
            slot.state.store(kFree, std::memory_order_release);
            return;
        }
    }
}

}  // namespace vidmora
