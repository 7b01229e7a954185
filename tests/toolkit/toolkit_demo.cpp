// A small window of toolkit controls to look at: a host with its frame
// buttons, a few buttons that fade their hover look in and out, a
// translucent panel with children, a disabled control, and keyboard focus
// by Tab. Runs until the window is closed, or for the given seconds:
//   build/tests/toolkit/toolkit_demo [seconds]
//
// Without a compositor (Xvfb, a bare X server) a layered window shows
// opaque and its shadow margin is cut away, so a screenshot cannot show the
// layered look. The snapshot mode makes the host layered, lets it compose,
// starts a hover cross-fade and a slide, and writes the host's own ARGB
// back buffer, alpha and all, over a light checker board, with its top-left
// corner enlarged beside it:
//   build/tests/toolkit/toolkit_demo --snapshot FILE.png [MID-FILE.png]
// FILE shows the look once the transitions are done; MID-FILE, when given,
// a frame from the middle of them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "platform/window.h"
#include "toolkit/controls/frame_button.h"
#include "toolkit/core/cairo_handles.h"
#include "toolkit/core/control.h"
#include "toolkit/core/drawing.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/platform_window_port.h"
#include "toolkit/core/resources.h"
#include "toolkit/core/text_drawing.h"
#include "text/encoding.h"

namespace vt = vidmora::toolkit;
namespace vp = vidmora::platform;

namespace {

// A button-like demo control: a rounded gradient with a caption; hover and
// focus change its look through a cross-fade.
class DemoButton : public vt::Control {
public:
    DemoButton(std::u16string text, vt::Argb top, vt::Argb bottom)
        : text_(std::move(text)), top_(top), bottom_(bottom) {}

protected:
    bool OnPaintRequested() override { return Repaint(), true; }
    bool OnMouseEnter(const vt::CrossingEvent&) override { return Look(true, focused_, 4); }
    bool OnMouseLeave(const vt::CrossingEvent&) override { return Look(false, focused_, 4); }
    bool OnFocus(const vt::FocusEvent& e) override { return Look(hover_, e.gained, 0); }
    bool OnClick() override {
        ++clicks_;
        return Look(hover_, focused_, 0);
    }
    bool OnTransitionEnd() override { return SetTransition(0), true; }

public:

    // Changes the hover look through a transition of the given style
    // (0 cross-fade, 1-4 slides) over `frames` frames.
    void AnimateHover(bool hover, int style, int frames, int interval_ms) {
        TransitionEffect(static_cast<vt::TransitionStyle>(style));
        hover_ = hover;
        SetTransition(frames, interval_ms);
        Paint();
    }

    // Changes the caption through a transition of the given style.
    void AnimateCaption(std::u16string text, int style, int frames, int interval_ms) {
        text_ = std::move(text);
        TransitionEffect(static_cast<vt::TransitionStyle>(style));
        SetTransition(frames, interval_ms);
        Paint();
    }

private:
    bool Look(bool hover, bool focused, int frames) {
        hover_ = hover;
        focused_ = focused;
        SetTransition(frames, 60);
        Paint();
        return true;
    }

    void OnPaint(vt::PaintContext& pc) override {
        cairo_t* cr = pc.graphics;
        vt::RectF r{0, 0, bounds().width, bounds().height};
        vt::Argb a = hover_ ? vt::WithAlpha(0xFFFFFFFF, 230) : top_;
        vt::FillRoundRect(cr, r, 8, a);
        vt::RectF inner{1, r.height / 2, r.width - 2, r.height / 2};
        vt::FillGradientRect(cr, inner, vt::WithAlpha(bottom_, 90), vt::WithAlpha(bottom_, 200));
        vt::DrawRoundRect(cr, r, 8, focused_ ? 0xFFFFD040 : vt::WithAlpha(0xFF000000, 90),
                          vt::DashStyle::Solid, focused_ ? 2.0f : 1.0f);
        vt::TextFormat format;
        format.SetAlign(vt::kAlignCenter);
        format.SetLineAlign(vt::kAlignCenter);
        std::u16string caption = text_;
        if (clicks_) caption += u" ×" + vidmora::Utf8ToU16(std::to_string(clicks_));
        vt::DrawTextEffect(cr, r, caption, vt::DefaultFont(), hover_ ? 0xE0202020 : 0xF0FFFFFF,
                           format, vt::kEffectGlow);
    }

    std::u16string text_;
    vt::Argb top_, bottom_;
    bool hover_ = false;
    bool focused_ = false;
    int clicks_ = 0;
};

// A translucent panel that holds other controls.
class DemoPanel : public vt::Control {
protected:
    bool OnPaintRequested() override { return Repaint(), true; }
    void OnPaint(vt::PaintContext& pc) override {
        vt::RectF r{0, 0, bounds().width, bounds().height};
        vt::FillRoundRect(pc.graphics, r, 12, 0x60FFFFFF);
        vt::DrawRoundRect(pc.graphics, r, 12, 0x80FFFFFF);
        vt::TextFormat format;
        vt::DrawTextEffect(pc.graphics, {12, 8, r.width - 24, 20},
                           vidmora::Utf8ToU16("面板 Panel: children move with it"), vt::DefaultFont(),
                           0xF0FFFFFF, format, vt::kEffectGlow);
    }
};

// Writes the host's back buffer, with its alpha, over a light checker board
// with a margin around it, so the shadow and the rounded corners show; to
// its right, the top-left corner of the window eight times enlarged.
bool WriteSnapshot(const vt::HostWindow& host, const char* path) {
    cairo_surface_t* back = host.compositor().back_buffer();
    if (!back) return false;
    cairo_surface_flush(back);
    constexpr int kMargin = 24, kCell = 12, kZoom = 8, kCorner = 20;
    int w = cairo_image_surface_get_width(back), h = cairo_image_surface_get_height(back);
    int out_w = w + 3 * kMargin + kZoom * kCorner, out_h = h + 2 * kMargin;
    vt::SurfacePtr out(cairo_image_surface_create(CAIRO_FORMAT_RGB24, out_w, out_h));
    vt::ContextPtr cr(cairo_create(out.get()));
    cairo_set_source_rgb(cr.get(), 0.96, 0.96, 0.96);
    cairo_paint(cr.get());
    cairo_set_source_rgb(cr.get(), 0.86, 0.86, 0.86);
    for (int y = 0; y < out_h; y += kCell)
        for (int x = (y / kCell % 2) * kCell; x < out_w; x += 2 * kCell)
            cairo_rectangle(cr.get(), x, y, kCell, kCell);
    cairo_fill(cr.get());
    cairo_set_source_surface(cr.get(), back, kMargin, kMargin);
    cairo_paint(cr.get());

    // The enlarged corner, pixels kept square.
    int zx = w + 2 * kMargin, zy = kMargin;
    cairo_save(cr.get());
    cairo_rectangle(cr.get(), zx, zy, kZoom * kCorner, kZoom * kCorner);
    cairo_clip(cr.get());
    cairo_translate(cr.get(), zx, zy);
    cairo_scale(cr.get(), kZoom, kZoom);
    cairo_set_source_surface(cr.get(), back, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_NEAREST);
    cairo_paint(cr.get());
    cairo_restore(cr.get());
    cairo_set_source_rgb(cr.get(), 0.45, 0.45, 0.45);
    cairo_set_line_width(cr.get(), 1);
    cairo_rectangle(cr.get(), zx - 0.5, zy - 0.5, kZoom * kCorner + 1, kZoom * kCorner + 1);
    cairo_stroke(cr.get());
    cairo_surface_flush(out.get());
    cairo_status_t status = cairo_surface_write_to_png(out.get(), path);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "toolkit_demo: cannot write %s: %s\n", path, cairo_status_to_string(status));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* snapshot = nullptr;
    const char* mid_snapshot = nullptr;
    int seconds = 0;
    if (argc > 1 && std::strcmp(argv[1], "--snapshot") == 0) {
        if (argc < 3) {
            std::fprintf(stderr, "usage: toolkit_demo --snapshot FILE.png [MID-FILE.png]\n");
            return 2;
        }
        snapshot = argv[2];
        mid_snapshot = argc > 3 ? argv[3] : nullptr;
    } else if (argc > 1) {
        seconds = std::atoi(argv[1]);
    }
    vp::EventLoop loop;
    std::string error;
    auto display = vp::DisplayConnection::Open(loop, &error);
    if (!display) {
        std::fprintf(stderr, "toolkit_demo: %s\n", error.c_str());
        return 1;
    }
    vt::ToolkitStartup();
    vt::UseFrameButtonsForHosts();

    vp::WindowOptions o;
    o.bounds = {80, 60, 640, 420};
    o.borderless = true;
    o.double_clicks = true;
    o.title = "Vidmora toolkit";
    auto window = vp::Window::Create(o, &error);
    if (!window) {
        std::fprintf(stderr, "toolkit_demo: %s\n", error.c_str());
        return 1;
    }
    vt::PlatformWindowPort port(*window);
    vt::HostWindow host;
    vt::AttachOptions options;
    options.colour = 0x7A4A1E;  // COLORREF: a deep blue
    options.frame_flags = vt::kFrameClose | vt::kFrameMaximise | vt::kFrameMinimise;
    options.resizable = true;
    if (snapshot) {
        // Layered, with the rounded look and the shadow in its margin.
        options.window_alpha = 240;
        options.frame_style = vt::FrameStyle::kRounded;
    }
    host.Attach(port, options);

    std::vector<std::unique_ptr<vt::Control>> controls;
    auto add = [&](std::unique_ptr<vt::Control> c, vt::ParentRef parent, vt::RectF r) {
        c->Create(parent, r, vt::ControlKind::kTextLabel);
        controls.push_back(std::move(c));
        return controls.back().get();
    };
    add(std::make_unique<DemoButton>(vidmora::Utf8ToU16("播放 Play"), 0xFF2F80ED, 0xFF1B4F9A),
        &port, {40, 60, 136, 40});
    add(std::make_unique<DemoButton>(vidmora::Utf8ToU16("搜索 Search"), 0xFF27AE60, 0xFF1E7A44),
        &port, {190, 60, 136, 40});
    vt::Control* off = add(std::make_unique<DemoButton>(u"Disabled", 0xFFEB5757, 0xFF9A2B2B), &port,
                           {340, 60, 136, 40});
    off->Disabled(true);
    vt::Control* panel = add(std::make_unique<DemoPanel>(), &port, {40, 130, 560, 220});
    panel->Alpha(230);
    add(std::make_unique<DemoButton>(u"Child A", 0xFFF2994A, 0xFFA45F1E), panel->CreatedHandle(),
        {60, 180, 136, 40});
    add(std::make_unique<DemoButton>(u"Child B", 0xFF9B51E0, 0xFF5E2A91), panel->CreatedHandle(),
        {210, 180, 136, 40});
    vt::Control* faded = add(std::make_unique<DemoButton>(u"Alpha 128", 0xFF56CCF2, 0xFF2A7FA0),
                             panel->CreatedHandle(), {360, 180, 136, 40});
    faded->Alpha(128);
    add(std::make_unique<DemoButton>(u"Tab / Enter", 0xFF333333, 0xFF000000), panel->CreatedHandle(),
        {60, 260, 200, 40});

    window->Show();
    host.animator().ShowAnimated(vt::WindowAnimation::kFade, 200);
    // The first control has the focus, to show the focus ring.
    host.input().FocusControl(controls[0]->CreatedHandle(), vt::FocusBy::kKeyboard);
    loop.ProcessPending();

    if (snapshot) {
        using namespace std::chrono_literals;
        loop.RunUntil([] { return false; }, 500ms);  // the show animation
        auto* search = static_cast<DemoButton*>(controls[1].get());
        auto* child = static_cast<DemoButton*>(controls[5].get());
        constexpr int kFrames = 10;
        search->AnimateHover(true, 0, kFrames, 40);
        child->AnimateCaption(u"Slid in", 1, kFrames, 40);
        bool ok = true;
        if (mid_snapshot) {
            bool mid = loop.RunUntil([&] { return search->TransitionFrame() >= kFrames / 2; }, 3000ms);
            ok = mid && WriteSnapshot(host, mid_snapshot);
        }
        bool done = loop.RunUntil([&] { return !search->InTransition() && !child->InTransition(); }, 3000ms);
        loop.RunUntil([] { return false; }, 100ms);
        ok = done && WriteSnapshot(host, snapshot) && ok;
        return ok ? 0 : 1;
    }

    if (seconds > 0)
        loop.RunUntil([&] { return !window->IsAlive(); }, std::chrono::seconds(seconds));
    else
        loop.RunUntil([&] { return !window->IsAlive(); });
    return 0;
}
