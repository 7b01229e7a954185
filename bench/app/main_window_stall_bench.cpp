// The longest stall of the UI loop of the real main window while a film
// starts and plays for 10 seconds: the play button with a link in the link
// box, the link request (answered after 2 seconds), the redirect (2 seconds
// more), the player's start into the video panel, and 10 seconds of play
// with the play bar's tick, the notice popup and the window's composition.
// A 1 ms repeating timer on the loop records the longest gap between two of
// its turns.
//
//   xvfb-run -a build/bench/app/bench_app_main_window_stall
// Target: no stall over 20 ms. It first measures the idle loop for 4 s.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/main_window.h"
#include "base/broken_pipes.h"
#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "source/link_input.h"
#include "tests/support/slow_server.h"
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

}  // namespace

int main() {
    vidmora::IgnoreBrokenPipes();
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
    vidmora::testing::SlowLinkPeer peer(redirect.PlayAddress());
    const auto t2 = Clock::now();
    auto window = vidmora::app::MainWindow::Create({.serverAddress = "127.0.0.1", .serverPort = peer.Port()});
    if (!window) {
        std::fputs("bench_app_main_window_stall: cannot make the main window\n", stderr);
        return 1;
    }
    std::printf("toolkit start-up %.1f ms, main window built and shown %.1f ms\n", Ms(t1 - t0),
                Ms(Clock::now() - t2));

    Clock::time_point last = Clock::now();
    SchedTimes lastSched = ReadSchedTimes();
    Clock::duration longest{};
    double longestRun = 0;  // the most the thread ran within one gap
    int over20 = 0;
    loop.AddTimer(1ms, 1ms, [&] {
        const auto now = Clock::now();
        const SchedTimes sched = ReadSchedTimes();
        const double ran = sched.runMs - lastSched.runMs;
        longest = std::max(longest, now - last);
        longestRun = std::max(longestRun, ran);
        if (now - last > 20ms) {
            ++over20;
            if (std::getenv("STALL_TRACE"))
                std::printf("  stall of %.1f ms: ran %.1f ms, waited for a CPU %.1f ms\n", Ms(now - last), ran,
                            sched.waitMs - lastSched.waitMs);
        }
        last = now;
        lastSched = sched;
    });
    loop.RunUntil([] { return false; }, 4s);
    std::printf("idle main window for 4 s: longest stall %.1f ms, stalls over 20 ms: %d; longest run of UI work "
                "%.1f ms\n",
                Ms(longest), over20, longestRun);

    longest = {};
    longestRun = 0;
    over20 = 0;
    last = Clock::now();
    lastSched = ReadSchedTimes();
    window->titleStrip.linkBox.EditText("http://example.invalid/film.mkv");
    vidmora::OnPlayClicked(window->source());
    const bool started = loop.RunUntil([&] { return window->state.player.positionSeconds > 0; }, 30s);
    loop.RunUntil([] { return false; }, 10s);
    std::printf("film %s; start and 10 s of play: longest UI stall %.1f ms, stalls over 20 ms: %d "
                "(target: at most 20 ms); longest run of UI work %.1f ms\n",
                started ? "played" : "did NOT play", Ms(longest), over20, longestRun);
    window.reset();
    return started ? 0 : 1;
}
