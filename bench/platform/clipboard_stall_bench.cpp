// How long the UI loop stands still while the program reads the clipboard
// from another program: one that answers after half a second (a busy
// owner) and one that never answers. A 1 ms loop timer measures the longest
// gap between two turns of the loop from the read's start until its text
// has come; the time to the text is what the user waits for the paste.
// Then the cost of one key-state query (the play bar asks two every tick,
// the player's keys one per key press).
// Needs an X display ($DISPLAY):
//
//   xvfb-run -a build/bench/platform/bench_platform_clipboard_stall

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/clipboard_text.h"
#include "platform/desktop_services.h"
#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "tests/support/clipboard_owner.h"

using namespace vidmora::platform;
using Clock = std::chrono::steady_clock;

namespace {

struct Measure {
    double longest_gap_ms = 0;
    double text_after_ms = 0;
    std::string text;
};

Measure PasteFrom(EventLoop& loop, std::optional<std::chrono::milliseconds> delay) {
    const char* display = std::getenv("DISPLAY");
    vidmora::testing::ClipboardOwner owner(display ? display : ":0", "magnet:?xt=urn:btih:late", delay);
    // Let our side hear of the new owner before the read.
    loop.RunUntil([] { return false; }, std::chrono::milliseconds(100));
    Measure m;
    Clock::time_point last = Clock::now();
    bool reading = true;
    const TimerId tick = loop.AddTimer(std::chrono::milliseconds(1), std::chrono::milliseconds(1), [&] {
        const Clock::time_point now = Clock::now();
        if (reading) m.longest_gap_ms = std::max(m.longest_gap_ms, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });
    loop.RunUntil([] { return false; }, std::chrono::milliseconds(20));
    const Clock::time_point start = Clock::now();
    last = start;
    std::optional<std::string> text;
#ifdef VIDMORA_BLOCKING_CLIPBOARD
    text = GetClipboardText();
#else
    Lifetime reader;
    RequestClipboardText(reader.Token(), [&](std::string t) { text = std::move(t); });
#endif
    loop.RunUntil([&] { return text.has_value(); }, std::chrono::seconds(5));
    m.text_after_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // The gap that ends with the text counts too.
    loop.RunUntil([] { return false; }, std::chrono::milliseconds(5));
    reading = false;
    loop.CancelTimer(tick);
    m.text = text.value_or("(none)");
    return m;
}

}  // namespace

int main() {
    EventLoop loop;
    std::string error;
    auto connection = DisplayConnection::Open(loop, &error);
    if (!connection) {
        std::fprintf(stderr, "no display: %s\n", error.c_str());
        return 1;
    }
    InstallDesktopServices();
    const struct {
        const char* name;
        std::optional<std::chrono::milliseconds> delay;
    } owners[] = {{"owner answering after 500 ms", std::chrono::milliseconds(500)},
                  {"owner that never answers", std::nullopt}};
    for (const auto& o : owners) {
        Measure m = PasteFrom(loop, o.delay);
        std::printf("%-30s longest loop gap %7.1f ms, text after %7.1f ms (\"%s\")\n", o.name, m.longest_gap_ms,
                    m.text_after_ms, m.text.c_str());
    }
    constexpr int kQueries = 10000;
    const Clock::time_point start = Clock::now();
    int down = 0;
    for (int i = 0; i < kQueries; ++i) down += GetAsyncKeyState(i % 2 ? VK_LEFT : VK_CONTROL) != 0;
    const double each_us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kQueries;
    std::printf("%-30s %7.2f us per query (%d down)\n", "key-state query", each_us, down);
    return 0;
}
