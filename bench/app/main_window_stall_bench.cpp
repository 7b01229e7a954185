// The longest stall of the UI loop of the real main window while a film
// starts and plays for 10 seconds: the play button with a link in the link
// box, the link request (answered after 2 seconds), the redirect (2 seconds
// more), the player's start into the video panel, and 10 seconds of play
// with the play bar's tick, the notice popup and the window's composition.
// A 1 ms repeating timer on the loop records the longest gap between two of
// its turns.
//
// On a loaded machine (or a virtual one whose processor is taken away now
// and then) the whole process stalls at times, whatever its loop does. A
// bystander thread beside the loop sleeps 1 ms at a time and records its
// own gaps: a stall of the loop that the bystander shared for most of its
// length is the machine's. The figure that counts is the longest stall the
// bystander did not share; the kernel's account of the loop's thread (time
// run, time waiting for a processor) is printed beside each stall with
// STALL_TRACE=1.
//
//   xvfb-run -a build/bench/app/bench_app_main_window_stall
// Target: no stall over 20 ms. It first measures the idle loop for 4 s.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "base/broken_pipes.h"
#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "source/link_input.h"
#include "tests/support/slow_server.h"
#include "tests/support/temp_dir.h"
#include "toolkit/core/resources.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// What the kernel says of this thread: nanoseconds run on a CPU and
// nanoseconds spent runnable but waiting for one. A stall in which the
// thread waited for a CPU is the machine's; one in which it ran is ours.
struct SchedTimes {
    double runMs = 0;
    double waitMs = 0;
};

SchedTimes ReadSchedTimes() {
    std::ifstream in("/proc/thread-self/schedstat");
    long long run = 0, wait = 0;
    in >> run >> wait;
    return {run / 1e6, wait / 1e6};
}

struct Gap {
    Clock::time_point start, end;
    double ranMs = 0;
    double waitedMs = 0;
};

// Sleeps 1 ms at a time on a thread of its own and keeps its gaps over
// 10 ms.
class Bystander {
public:
    Bystander()
        : thread_([this](std::stop_token stop) {
              Clock::time_point previous = Clock::now();
              while (!stop.stop_requested()) {
                  std::this_thread::sleep_for(1ms);
                  const auto now = Clock::now();
                  if (now - previous > 10ms) {
                      std::lock_guard lock(mutex_);
                      gaps_.push_back({previous, now});
                  }
                  previous = now;
              }
          }) {}
    // How much of [start, end] the bystander spent in its own gaps.
    Clock::duration Shared(Clock::time_point start, Clock::time_point end) {
        std::lock_guard lock(mutex_);
        Clock::duration shared{};
        for (const Gap& g : gaps_) {
            const auto from = std::max(start, g.start);
            const auto to = std::min(end, g.end);
            if (to > from) shared += to - from;
        }
        return shared;
    }

private:
    std::mutex mutex_;
    std::vector<Gap> gaps_;
    std::jthread thread_;
};

// The loop's stalls over 20 ms during one phase, and what they add up to.
struct Phase {
    std::vector<Gap> stalls;
    Clock::duration longest{};
    double longestRun = 0;  // the most the loop's thread ran within one gap

    void Report(const char* what, Bystander& bystander) const {
        Clock::duration ours{};
        int machine = 0;
        for (const Gap& g : stalls) {
            const auto length = g.end - g.start;
            const bool shared = bystander.Shared(g.start, g.end) * 2 > length;
            if (shared)
                ++machine;
            else
                ours = std::max(ours, length);
            if (std::getenv("STALL_TRACE"))
                std::printf("  stall of %.1f ms: ran %.1f ms, waited for a CPU %.1f ms%s\n", Ms(length), g.ranMs,
                            g.waitedMs, shared ? ", the bystander stalled too" : "");
        }
        std::printf("%s: longest stall %.1f ms (%zu over 20 ms, %d of them shared by the bystander); longest not "
                    "shared %.1f ms; longest run of UI work in one gap %.1f ms\n",
                    what, Ms(longest), stalls.size(), machine, Ms(ours), longestRun);
    }
};

}  // namespace

int main() {
    vidmora::IgnoreBrokenPipes();
    // The film's position is written to a history of the benchmark's own
    // (the writes are part of what is measured), never to the user's.
    vidmora::testing::TempDir state("vidmora-bench-state");
    vidmora::testing::EnvironmentGuard stateHome("XDG_STATE_HOME");
    stateHome.Set(state.path());
    vidmora::platform::EventLoop loop;
    auto display = vidmora::platform::DisplayConnection::Open(loop);
    if (!display) {
        std::fputs("bench_app_main_window_stall: needs an X display (run under xvfb-run)\n", stderr);
        return 1;
    }
    const auto t0 = Clock::now();
    vidmora::toolkit::ToolkitStartup();
    const auto t1 = Clock::now();
    vidmora::testing::SlowRedirect redirect(std::string(VIDMORA_SOURCE_DIR) + "/tests/fixtures/clip-long.mp4");
    vidmora::testing::PrivateConfigHome config;  // the link secret of this run alone
    vidmora::testing::SlowLinkPeer peer(redirect.PlayAddress());
    const auto t2 = Clock::now();
    auto window = vidmora::app::MainWindow::Create({.serverAddress = "127.0.0.1", .serverPort = peer.Port()});
    if (!window) {
        std::fputs("bench_app_main_window_stall: cannot make the main window\n", stderr);
        return 1;
    }
    std::printf("toolkit start-up %.1f ms, main window built and shown %.1f ms\n", Ms(t1 - t0),
                Ms(Clock::now() - t2));

    Bystander bystander;
    Phase phase;
    Clock::time_point last = Clock::now();
    SchedTimes lastSched = ReadSchedTimes();
    loop.AddTimer(1ms, 1ms, [&] {
        const auto now = Clock::now();
        const SchedTimes sched = ReadSchedTimes();
        const double ran = sched.runMs - lastSched.runMs;
        phase.longest = std::max(phase.longest, now - last);
        phase.longestRun = std::max(phase.longestRun, ran);
        if (now - last > 20ms) phase.stalls.push_back({last, now, ran, sched.waitMs - lastSched.waitMs});
        last = now;
        lastSched = sched;
    });
    loop.RunUntil([] { return false; }, 4s);
    phase.Report("idle main window for 4 s", bystander);

    phase = {};
    last = Clock::now();
    lastSched = ReadSchedTimes();
    window->titleStrip.linkBox.EditText("http://example.invalid/film.mkv");
    vidmora::OnPlayClicked(window->source());
    const bool started = loop.RunUntil([&] { return window->state.player.positionSeconds > 0; }, 30s);
    loop.RunUntil([] { return false; }, 10s);
    std::printf("film %s\n", started ? "played" : "did NOT play");
    phase.Report("film start and 10 s of play (target: at most 20 ms)", bystander);
    window.reset();
    return started ? 0 : 1;
}
