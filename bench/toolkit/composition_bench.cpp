// Composition costs of a host window of the main window's size (960 x 610)
// with a screenful of controls: recomposing one button-sized control, the
// whole window, and one frame of a hover cross-fade.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "tests/toolkit/memory_window.h"
#include "tests/toolkit/test_controls.h"
#include "toolkit/core/host_window.h"

namespace vidmora::toolkit {
namespace {

using testing::BoxControl;
using testing::MemoryWindow;

// The benchmark's argument: 1 shows each composition, 0 only composes.
Redraw Shown(const benchmark::State& state) { return state.range(0) != 0 ? Redraw::kNow : Redraw::kLater; }

struct Scene {
    MemoryWindow window{960, 610};
    HostWindow host;
    std::vector<std::unique_ptr<BoxControl>> controls;
    BoxControl* button = nullptr;

    Scene() {
        AttachOptions o;
        o.frame_flags = 0;
        o.colour = 0x604020;
        host.Attach(window, o);
        // A grid of translucent controls, some with children.
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 6; ++col) {
                auto c = std::make_unique<BoxControl>(0xC0306090 + row * 0x10 + col);
                c->Create(&window, {20.f + col * 155, 40.f + row * 70, 136, 40}, ControlKind::kTextLabel);
                if (col % 2 == 0) {
                    auto child = std::make_unique<BoxControl>(0x80FFFFFF);
                    child->Create(c->CreatedHandle(), {26.f + col * 155, 46.f + row * 70, 30, 28}, ControlKind::kImage);
                    controls.push_back(std::move(child));
                }
                controls.push_back(std::move(c));
            }
        }
        button = controls[4].get();
        window.Pump();
    }
};

void BM_RecomposeOneControl(benchmark::State& state) {
    Scene scene;
    RectF bounds = scene.button->bounds();
    for (auto _ : state) scene.host.compositor().ComposeRect(bounds, Shown(state));
}
BENCHMARK(BM_RecomposeOneControl)->Arg(0)->Arg(1)->ArgName("show")->Unit(benchmark::kMicrosecond);

void BM_RecomposeWholeHost(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) scene.host.compositor().ComposeRect({0, 0, 960, 610}, Shown(state));
}
BENCHMARK(BM_RecomposeWholeHost)->Arg(0)->Arg(1)->ArgName("show")->Unit(benchmark::kMicrosecond);

// One frame of the hover look fading in: snapshot and new look blended
// through the shared scratch surface.
void BM_HoverCrossFadeFrame(benchmark::State& state) {
    Scene scene;
    BoxControl& b = *scene.button;
    b.SetTransition(4, 60);
    b.SetColour(0xFFE0E0FF);
    scene.window.FireTimer(static_cast<Word>(b.CreatedHandle() + 1));
    RectF bounds = b.bounds();
    for (auto _ : state) scene.host.compositor().ComposeRect(bounds, Redraw::kNow);
}
BENCHMARK(BM_HoverCrossFadeFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vidmora::toolkit
