// The longest stall of the UI loop while a whole play chain runs: the play
// button with a link, the link request, the server's play answer, the
// redirect request and the player's start, up to the player's first output.
// The server answers each link request only after 2 seconds and the redirect
// takes 2 seconds, so any of those steps run on the UI thread shows as a
// stall of about 2 seconds. A 1 ms repeating timer on the loop records the
// longest gap between two of its turns.
//
// A plain program (its figure is a maximum, not a time per iteration):
//   xvfb-run -a build/bench/app/bench_app_ui_stall [RUNS]
// Target: no stall over 20 ms. The program first measures the idle loop for
// 4 seconds, which shows what the machine adds on its own.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/client_wiring.h"
#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "base/broken_pipes.h"
#include "tests/support/slow_server.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Records the longest gap between two turns of a 1 ms repeating timer.
class StallWatch {
public:
    explicit StallWatch(vidmora::platform::EventLoop& loop) : loop_(loop) {
        last_ = Clock::now();
        timer_ = loop.AddTimer(1ms, 1ms, [this] {
            const auto now = Clock::now();
            longest_ = std::max(longest_, now - last_);
            if (now - last_ > 20ms) {
                ++over20_;
                if (std::getenv("STALL_TRACE"))
                    std::printf("  stall of %.1f ms ending at %.0f ms\n", Ms(now - last_), Ms(now - start_));
            }
            last_ = now;
        });
    }
    ~StallWatch() { loop_.CancelTimer(timer_); }
    void Reset() {
        start_ = last_ = Clock::now();
        longest_ = {};
        over20_ = 0;
    }
    Clock::duration Longest() const { return longest_; }
    int Over20() const { return over20_; }

private:
    vidmora::platform::EventLoop& loop_;
    vidmora::platform::TimerId timer_ = 0;
    Clock::time_point start_, last_;
    Clock::duration longest_{};
    int over20_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    vidmora::IgnoreBrokenPipes();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    vidmora::platform::EventLoop loop;
    auto display = vidmora::platform::DisplayConnection::Open(loop);
    if (!display) {
        std::fputs("bench_app_ui_stall: needs an X display (run under xvfb-run)\n", stderr);
        return 1;
    }
    vidmora::testing::SlowRedirect redirect(std::string(VIDMORA_SOURCE_DIR) + "/tests/fixtures/clip-sound.mp4");
    vidmora::testing::PrivateConfigHome config;  // the link secret of this run alone
    vidmora::testing::SlowLinkPeer peer(redirect.PlayAddress());
    auto client = vidmora::ClientWiring::Open({640, 400, "127.0.0.1", peer.Port()});
    if (!client) {
        std::fputs("bench_app_ui_stall: cannot make the window\n", stderr);
        return 1;
    }
    bool output = false;
    client->onPlayerOutput = [&] { output = true; };

    StallWatch watch(loop);
    // The same loop with nothing to do, for comparison: what the machine
    // itself adds (a loaded machine delays a waking thread now and then).
    loop.RunUntil([] { return false; }, 8s);
    std::printf("idle loop for 8 s: longest stall %.1f ms, stalls over 20 ms: %d\n", Ms(watch.Longest()),
                watch.Over20());
    Clock::duration worst{};
    std::vector<Clock::duration> longest;
    for (int run = 1; run <= runs; ++run) {
        output = false;
        watch.Reset();
        const auto start = Clock::now();
        // The first run includes the start: the player copy and the connect.
        if (run == 1) client->Start();
        client->PlayLink("http://example.invalid/film-" + std::to_string(run) + ".mkv");
        const bool started = loop.RunUntil([&] { return output; }, 20s);
        const auto chain = Clock::now() - start;
        std::printf("run %d: chain %s in %.0f ms, longest UI stall %.1f ms, stalls over 20 ms: %d\n", run,
                    started ? "reached the player's first output" : "did NOT reach the player", Ms(chain),
                    Ms(watch.Longest()), watch.Over20());
        worst = std::max(worst, watch.Longest());
        longest.push_back(watch.Longest());
        client->player().KillPlayer();
        if (!started) return 1;
        // What the ended player printed last must not count for the next run.
        loop.RunUntil([&] { return client->player().PlayerPid() == 0; }, 5s);
        loop.RunUntil([] { return false; }, 300ms);
    }
    // The median run shows the client's own figure; the worst run may hold a
    // stall of the machine's, which the idle loop above shows too.
    std::sort(longest.begin(), longest.end());
    std::printf("longest UI stall over %d runs: %.1f ms, in the median run: %.1f ms (target: at most 20 ms)\n",
                runs, Ms(worst), Ms(longest[longest.size() / 2]));
    client.reset();
    return 0;
}
