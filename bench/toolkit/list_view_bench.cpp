// List view costs with many rows, on an in-memory host window: filling a
// report list of 10,000 rows and three columns, one wheel step deep in it,
// and the hover repaint of one row.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "tests/toolkit/memory_window.h"
#include "toolkit/controls/list_view.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/resources.h"

namespace vidmora::toolkit {
namespace {

using testing::MemoryWindow;

constexpr int kRows = 10000;

struct Scene {
    MemoryWindow window{960, 610};
    HostWindow host;
    std::unique_ptr<ListView> list = std::make_unique<ListView>();

    Scene() {
        ToolkitStartup();
        AttachOptions o;
        o.frame_flags = 0;
        o.colour = 0x604020;
        host.Attach(window, o);
        list->CreateListView(&window, 20, 40, 600, 400);
        for (const char* title : {"名称", "大小", "地址"}) list->InsertColumn(0, title, 180);
        window.Pump();
    }
    void Fill() {
        for (int i = 1; i <= kRows; ++i) {
            const int n = list->InsertItem("第 " + std::to_string(i) + " 集.mkv");
            list->SetItemText(n, 2, std::to_string(i * 7) + " MB");
            list->SetItemText(n, 3, "http://127.0.0.1:7210/media/" + std::to_string(i));
        }
        window.Pump();  // the posted scroll-bar update
    }
    // A wheel notch as the host delivers it to the focused list.
    void Wheel(int delta) {
        const Word wparam = static_cast<Word>(platform::MakeWParam(0, delta));
        DispatchEvent(list->CreatedHandle(), platform::WM_MOUSEWHEEL, wparam, 0);
    }
};

void BM_FillReportList(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Scene scene;
        state.ResumeTiming();
        scene.Fill();
    }
}
BENCHMARK(BM_FillReportList)->Unit(benchmark::kMillisecond);

void BM_WheelFrameAtRow5000(benchmark::State& state) {
    Scene scene;
    scene.Fill();
    scene.list->EnsureVisible(5000);
    int delta = -120;
    for (auto _ : state) {
        scene.Wheel(delta);
        delta = -delta;  // back and forth around row 5,000
    }
}
BENCHMARK(BM_WheelFrameAtRow5000)->Unit(benchmark::kMicrosecond);

void BM_HoverRepaint(benchmark::State& state) {
    Scene scene;
    scene.Fill();
    scene.list->EnsureVisible(5000);
    const RectF items = scene.list->visible_items_rect();
    const float row = static_cast<float>(scene.list->row_height());
    const int x = static_cast<int>(scene.list->bounds().left + items.left + 40);
    const int y1 = static_cast<int>(scene.list->bounds().top + items.top + row * 2.5f);
    const int y2 = static_cast<int>(y1 + row);
    bool first = true;
    for (auto _ : state) {
        // The pointer moves from one row to the next: two rows repaint.
        const Word lparam = platform::MakeLParam(x, first ? y1 : y2);
        DispatchEvent(scene.list->CreatedHandle(), platform::WM_MOUSEMOVE, 0, lparam);
        first = !first;
    }
}
BENCHMARK(BM_HoverRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vidmora::toolkit

BENCHMARK_MAIN();
