// What the controls cost on the UI thread: one hover repaint of a 136 x 40
// image button with state pictures, icon and caption; one change of a
// progress bar's value; one step of a scroll-bar thumb drag. Each includes
// the host's recomposition of the control and showing it (on a window in
// memory). Target: each under 0.2 ms of CPU.
#include <benchmark/benchmark.h>

#include "tests/toolkit/control_pictures.h"
#include "tests/toolkit/memory_window.h"
#include "toolkit/controls/image_button.h"
#include "toolkit/controls/progress_bar.h"
#include "toolkit/controls/scroll_bar.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/resources.h"
#include "toolkit/core/text_drawing.h"

namespace vidmora::toolkit {
namespace {

using testing::MemoryWindow;

struct Host {
    MemoryWindow window{400, 300};
    HostWindow host;
    Host() {
        ToolkitStartup();
        AttachOptions o;
        o.frame_flags = 0;
        o.colour = 0x604020;
        host.Attach(window, o);
    }
};

// A 136 x 40 button with nine-grid state pictures, an icon and a caption.
void MakeButton(Host& h, ImageButton& button, TextEffect effect) {
    button.CreateButton(&h.window, 40, 40, 136, 40, u"播放 &Play", {.text_effect = effect});
    button.SetImages({.normal = testing::SolidPng(24, 24, 0xFF3070D0),
                      .hover = testing::SolidPng(24, 24, 0xFF60A0F0),
                      .mode = ButtonImageMode::kNineGrid,
                      .margins = EdgeRect{8, 8, 8, 8}});
    button.Icon(testing::SolidPng(18, 18, 0xFF000000));
    h.window.Pump();
}

// The argument: 0 a plain caption, 3 a glowing one.
void BM_ImageButtonHoverRepaint(benchmark::State& state) {
    Host h;
    ImageButton button;
    MakeButton(h, button, static_cast<TextEffect>(state.range(0)));
    bool hover = false;
    for (auto _ : state) {
        hover = !hover;
        button.PaintState(hover ? ButtonState::kHover : ButtonState::kNormal);
        h.window.Pump();
    }
    button.Destroy();
}
BENCHMARK(BM_ImageButtonHoverRepaint)->Arg(kEffectNone)->Arg(kEffectGlow)->ArgName("effect")->Unit(benchmark::kMicrosecond);

// The pointer entering and leaving as the host delivers it: the look is
// drawn and its four-frame cross-fade starts (snapshot of the old look).
void BM_ImageButtonPointerEnterLeave(benchmark::State& state) {
    Host h;
    ImageButton button;
    MakeButton(h, button, kEffectNone);
    bool inside = false;
    for (auto _ : state) {
        inside = !inside;
        h.window.Send(platform::WM_MOUSEMOVE, 0, inside ? platform::MakeLParam(60, 60) : platform::MakeLParam(300, 250));
        h.window.Pump();
    }
    button.Destroy();
}
BENCHMARK(BM_ImageButtonPointerEnterLeave)->Unit(benchmark::kMicrosecond);

void BM_ProgressBarValueChange(benchmark::State& state) {
    Host h;
    ProgressBar bar;
    bar.CreateProgress(&h.window, 20, 100, 300, 14, {.maximum = 1000});
    h.window.Pump();
    int value = 0;
    for (auto _ : state) {
        value = (value + 7) % 1000;
        bar.Position(value);
        h.window.Pump();
    }
    bar.Destroy();
}
BENCHMARK(BM_ProgressBarValueChange)->Unit(benchmark::kMicrosecond);

void BM_ScrollBarThumbDragStep(benchmark::State& state) {
    Host h;
    ScrollBar bar;
    bar.CreateScrollBar(&h.window, 20, 200, 300, 10, {.maximum = 1000});
    int reported = 0;
    bar.OnScroll([&](Word position) { reported = static_cast<int>(position); });
    h.window.Pump();
    h.window.Send(platform::WM_MOUSEMOVE, 0, platform::MakeLParam(40, 205));
    h.window.Send(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, platform::MakeLParam(40, 205));
    bool right = false;
    for (auto _ : state) {
        right = !right;
        h.window.Send(platform::WM_MOUSEMOVE, platform::MK_LBUTTON, platform::MakeLParam(right ? 150 : 120, 205));
        h.window.Pump();
    }
    h.window.Send(platform::WM_LBUTTONUP, 0, platform::MakeLParam(120, 205));
    benchmark::DoNotOptimize(reported);
    bar.Destroy();
}
BENCHMARK(BM_ScrollBarThumbDragStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vidmora::toolkit

BENCHMARK_MAIN();
