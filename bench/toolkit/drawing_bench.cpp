// The drawing costs that matter for responsiveness: building a window's
// look (once per size or skin change), a glowing caption (every caption
// repaint), a nine-grid button face and decoding the frame-button strip.
#include <benchmark/benchmark.h>

#include "toolkit/core/drawing.h"
#include "toolkit/core/frame_look.h"
#include "toolkit/core/image.h"
#include "toolkit/core/resources.h"
#include "toolkit/core/text_drawing.h"

namespace vt = vidmora::toolkit;

namespace {

// Builds a w x h ARGB test picture with a diagonal gradient. The fill rectangle reaches one pixel
// past the right and bottom edges, so the gradient covers the whole surface.
vt::SurfacePtr Picture(int w, int h) {
    vt::SurfacePtr s = vt::MakeArgbSurface(w, h);
    vt::ContextPtr cr = vt::MakeGraphics(s.get());
    vt::FillGradientRect(cr.get(), vt::MakeRectF(0, 0, w + 1, h + 1), 0xFF3060A0, 0xFFE0B040,
                         vt::GradientMode::ForwardDiagonal);
    return s;
}

void BM_WindowLook(benchmark::State& state) {
    const int w = 800, h = 600;
    vt::SurfacePtr back = vt::MakeArgbSurface(w, h);
    vt::ContextPtr cr = vt::MakeGraphics(back.get());
    vt::ImagePtr picture = vt::Image::FromSurface(Picture(400, 300));
    vt::BackgroundLook look;
    look.width = w;
    look.height = h;
    // Argument 1 sets a window alpha of 230 and argument 0 leaves it at -1, so the two runs
    // compare the look with and without that alpha.
    look.windowAlpha = state.range(0) ? 230 : -1;
    // The look borrows the image by raw pointer, so picture must stay alive for the whole loop.
    look.image = picture.get();
    look.colour = vt::Rgb(60, 110, 170);
    for (auto _ : state) {
        vt::RenderBackgroundLook(cr.get(), look);
        // Flushing makes cairo finish the pending drawing on the surface, so each timed round
        // includes it.
        cairo_surface_flush(back.get());
    }
}
BENCHMARK(BM_WindowLook)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GlowCaption(benchmark::State& state) {
    vt::ToolkitStartup();
    vt::SurfacePtr s = vt::MakeArgbSurface(400, 24);
    vt::ContextPtr cr = vt::MakeGraphics(s.get());
    vt::TextFormat format(vt::kFormatNoWrap);
    format.SetTrimming(vt::kTrimEllipsisCharacter);
    for (auto _ : state) {
        // Each round starts from a cleared surface instead of drawing over the previous caption.
        vt::Clear(cr.get());
        vt::DrawTextEffect(cr.get(), {0, 2, 400, 20}, u"Vidmora 播放器 — a window caption", vt::DefaultFont(),
                           0xFAFFFFFF, format, static_cast<int>(state.range(0)));
        cairo_surface_flush(s.get());
    }
}
BENCHMARK(BM_GlowCaption)->Arg(vt::kEffectNone)->Arg(vt::kEffectGlow)->Unit(benchmark::kMicrosecond);

void BM_NineGridButton(benchmark::State& state) {
    vt::SurfacePtr face = Picture(30, 30);
    vt::SurfacePtr s = vt::MakeArgbSurface(160, 40);
    vt::ContextPtr cr = vt::MakeGraphics(s.get());
    for (auto _ : state) {
        vt::Clear(cr.get());
        // A 30 x 30 face with margins of 6 on each side is drawn into 160 x 40, so its 18 x 18
        // middle is spread over 148 x 28.
        vt::DrawNineGrid(cr.get(), face.get(), {0, 0, 160, 40}, {6, 6, 6, 6});
        cairo_surface_flush(s.get());
    }
}
BENCHMARK(BM_NineGridButton)->Unit(benchmark::kMicrosecond);

void BM_DecodeFrameStrip(benchmark::State& state) {
    // The strip's bytes are fetched once outside the loop, so only decoding is timed.
    auto bytes = vt::StoredFrameButtonStrip();
    for (auto _ : state) benchmark::DoNotOptimize(vt::LoadImageFromMemory(bytes, vt::PngSignature::Add));
}
BENCHMARK(BM_DecodeFrameStrip)->Unit(benchmark::kMicrosecond);

void BM_CreateFont(benchmark::State& state) {
    vt::ToolkitStartup();
    // Argument 1 asks for a face name that no font is given, which times the fallback in
    // CreateFontOrDefault. Argument 0 asks for DejaVu Sans.
    const vidmora::Text face = state.range(0) ? "No Such Face" : "DejaVu Sans";
    for (auto _ : state) benchmark::DoNotOptimize(vt::CreateFontOrDefault(face, 14.0f, vt::kFontBold));
}
BENCHMARK(BM_CreateFont)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
