// Opening a popup menu of 20 items on a real X display: the menu window is
// made, attached as a host, filled with its rows and shown; the benchmark
// closes it again from inside the menu's own loop as soon as it is up.
// Needs an X display: xvfb-run -a build/bench/toolkit/bench_popup_menu
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "platform/window.h"
#include "toolkit/controls/popup_menu.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/platform_window_port.h"
#include "toolkit/core/resources.h"

namespace vidmora::toolkit {
namespace {

struct Desktop {
    std::unique_ptr<platform::EventLoop> loop = std::make_unique<platform::EventLoop>();
    std::unique_ptr<platform::DisplayConnection> connection;
    std::unique_ptr<platform::Window> owner;
    std::unique_ptr<PlatformWindowPort> port;
    std::unique_ptr<HostWindow> host;
};
Desktop* g_desktop = nullptr;

// The time from Popup to the menu's loop running with the window shown
// (the first task the loop runs); closing it again is not counted.
void BM_OpenTwentyItemMenu(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    PopupMenu menu;
    for (int i = 1; i <= 20; ++i) menu.AddMenuItem("菜单项 &" + std::to_string(i % 10) + " 命令", i);
    Clock::time_point start, shown;
    menu.OnMenuShown([&](WindowPort& window, bool) {
        const auto handle = static_cast<platform::WindowHandle>(window.Id());
        g_desktop->loop->Post([handle, &shown] {
            shown = Clock::now();
            if (platform::Window* w = platform::Window::FromHandle(handle)) w->Destroy();
        });
    });
    for (auto _ : state) {
        start = Clock::now();
        menu.Popup(g_desktop->port.get(), 200, 150);
        state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
    }
}
BENCHMARK(BM_OpenTwentyItemMenu)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vidmora::toolkit

int main(int argc, char** argv) {
    using namespace vidmora;
    toolkit::Desktop desktop;
    std::string error;
    desktop.connection = platform::DisplayConnection::Open(*desktop.loop, &error);
    if (!desktop.connection) {
        std::fprintf(stderr, "no X display: %s\n", error.c_str());
        return 1;
    }
    toolkit::ToolkitStartup();
    platform::WindowOptions o;
    o.bounds = {0, 0, 640, 480};
    o.borderless = true;
    o.visible = true;
    desktop.owner = platform::Window::Create(o);
    desktop.port = std::make_unique<toolkit::PlatformWindowPort>(*desktop.owner);
    desktop.host = std::make_unique<toolkit::HostWindow>();
    toolkit::AttachOptions a;
    a.colour = 0x604020;
    desktop.host->Attach(*desktop.port, a);
    toolkit::g_desktop = &desktop;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    desktop.host.reset();
    desktop.port.reset();
    desktop.owner.reset();
    return 0;
}
