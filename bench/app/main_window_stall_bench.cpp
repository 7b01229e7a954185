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
    Clock::duration longest{};
    int over20 = 0;
    loop.AddTimer(1ms, 1ms, [&] {
        const auto now = Clock::now();
        longest = std::max(longest, now - last);
        if (now - last > 20ms) {
            ++over20;
            if (std::getenv("STALL_TRACE")) std::printf("  stall of %.1f ms\n", Ms(now - last));
        }
        last = now;
    });
    loop.RunUntil([] { return false; }, 4s);
    std::printf("idle main window for 4 s: longest stall %.1f ms, stalls over 20 ms: %d\n", Ms(longest), over20);

    longest = {};
    over20 = 0;
    last = Clock::now();
    window->titleStrip.linkBox.EditText("http://example.invalid/film.mkv");
    vidmora::OnPlayClicked(window->source());
    const bool started = loop.RunUntil([&] { return window->state.player.positionSeconds > 0; }, 30s);
    loop.RunUntil([] { return false; }, 10s);
    std::printf("film %s; start and 10 s of play: longest UI stall %.1f ms, stalls over 20 ms: %d "
                "(target: at most 20 ms)\n",
                started ? "played" : "did NOT play", Ms(longest), over20);
    window.reset();
    return started ? 0 : 1;
}
