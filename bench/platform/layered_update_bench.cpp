// How long one whole-window update of a layered main window (960 × 610)
// takes, with a compositor and in the opaque fallback without one, and what
// a rounded window region costs to compute.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <memory>

#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "platform/round_rect_region.h"
#include "platform/window.h"
#include "platform/window_effects.h"
#include "platform/x11_internal.h"

namespace vidmora::platform {
namespace {

constexpr int kW = 960, kH = 610;

struct Desktop {
    std::unique_ptr<EventLoop> loop = std::make_unique<EventLoop>();
    std::unique_ptr<DisplayConnection> connection;
    std::unique_ptr<Window> window;
    cairo_surface_t* image = nullptr;
};
Desktop* g_desktop = nullptr;

// A host-like image: a transparent 5-pixel shadow margin around opaque content.
cairo_surface_t* HostImage() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    cairo_t* cr = cairo_create(s);
    for (int ring = 0; ring < 5; ++ring) {
        cairo_set_source_rgba(cr, 0, 0, 0, 0.05 * (ring + 1));
        cairo_rectangle(cr, ring, ring, kW - 2 * ring, kH - 2 * ring);
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0.2, 0.4, 0.6);
    cairo_rectangle(cr, 5, 5, kW - 10, kH - 10);
    cairo_fill(cr);
    cairo_destroy(cr);
    return s;
}

void BM_UpdateLayered(benchmark::State& state) {
    // Posing as a compositor is owning its selection.
    ::Display* d = x11::GetDisplay();
    ::Window owner = 0;
    if (state.range(0)) {
        owner = XCreateSimpleWindow(d, x11::Root(), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(d, x11::InternAtom("_NET_WM_CM_S0"), owner, CurrentTime);
    }
    for (auto _ : state) {
        // The same outline each time, as between two frames of a host window.
        cairo_surface_mark_dirty(g_desktop->image);
        UpdateLayeredWindow(*g_desktop->window, g_desktop->image);
        XSync(d, False);
    }
    if (owner) XDestroyWindow(d, owner);
    XSync(d, False);
    state.SetLabel(state.range(0) ? "composited" : "opaque fallback");
}
BENCHMARK(BM_UpdateLayered)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_RoundRectRegion(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(RoundRectRegion(6, 6, kW - 5, kH - 5, 5, 5));
}
BENCHMARK(BM_RoundRectRegion);

}  // namespace
}  // namespace vidmora::platform

int main(int argc, char** argv) {
    using namespace vidmora::platform;
    Desktop desktop;
    std::string error;
    desktop.connection = DisplayConnection::Open(*desktop.loop, &error);
    if (!desktop.connection) {
        std::fprintf(stderr, "no X display: %s\n", error.c_str());
        return 1;
    }
    WindowOptions o;
    o.bounds = {0, 0, kW, kH};
    o.kind = WindowKind::kPopup;
    o.argb_visual = true;
    o.visible = true;
    desktop.window = vidmora::platform::Window::Create(o);
    desktop.image = HostImage();
    g_desktop = &desktop;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    cairo_surface_destroy(desktop.image);
    desktop.window.reset();
    return 0;
}
