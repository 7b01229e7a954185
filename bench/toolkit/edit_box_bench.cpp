// Typing one character into an edit box that already holds 10,000
// characters, on an in-memory host window: in a multi-line box of 100 lines
// (the changed line is measured again, not the others) and in a single-line
// box whose one line holds them all.
#include <benchmark/benchmark.h>

#include <memory>

#include "tests/toolkit/memory_window.h"
#include "toolkit/controls/edit_box.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/resources.h"

namespace vidmora::toolkit {
namespace {

using testing::MemoryWindow;

struct Scene {
    MemoryWindow window{960, 610};
    HostWindow host;
    std::unique_ptr<EditBox> box = std::make_unique<EditBox>();

    explicit Scene(bool multi_line) {
        ToolkitStartup();
        AttachOptions o;
        o.frame_flags = 0;
        o.colour = 0x604020;
        host.Attach(window, o);
        EditBoxOptions e;
        e.multi_line = multi_line;
        Text text;
        const Text line(99, 'a');
        for (int i = 0; i < 100; ++i) text += line + (multi_line ? "\r\n" : "b");
        box->CreateEditBox(&window, 20, 40, 600, multi_line ? 400 : 26, text, e);
        window.Pump();
        box->Select({multi_line ? 50 : 1, 50}, {multi_line ? 50 : 1, 50});
    }
    void Type(char c) { DispatchEvent(box->CreatedHandle(), platform::WM_CHAR, c, 0); }
    void Erase() { DispatchEvent(box->CreatedHandle(), platform::WM_KEYDOWN, platform::VK_BACK, 0); }
};

void BM_KeystrokeInto10000Characters(benchmark::State& state) {
    Scene scene(state.range(0) != 0);
    for (auto _ : state) {
        scene.Type('x');
        state.PauseTiming();
        scene.Erase();  // keeps the text at its size
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KeystrokeInto10000Characters)->Arg(1)->Arg(0)->ArgName("multi_line")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vidmora::toolkit

BENCHMARK_MAIN();
