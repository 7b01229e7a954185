// The control gallery: one window of every control class of the toolkit in
// its states (normal, hot, pressed, focused, disabled), on a layered host
// with the frame buttons. Runs until the window is closed, or for the given
// seconds:
//   build/tests/toolkit/toolkit_demo [seconds]
//
// Without a compositor (Xvfb, a bare X server) a layered window shows
// opaque and its shadow margin is cut away, so a screenshot cannot show the
// layered look. The snapshot mode lets the host compose, starts a hover
// cross-fade on a button and a slide on a label, and writes the host's own
// ARGB back buffer, alpha and all, over a light checker board, with its
// top-left corner enlarged beside it:
//   build/tests/toolkit/toolkit_demo --snapshot FILE.png [MID-FILE.png]
// FILE shows the look once the transitions are done; MID-FILE, when given,
// a frame from the middle of them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "platform/window.h"
#include "tests/toolkit/demo_window.h"
#include "text/encoding.h"
#include "toolkit/controls/frame_button.h"
#include "toolkit/controls/image_box.h"
#include "toolkit/controls/image_button.h"
#include "toolkit/controls/image_list.h"
#include "toolkit/controls/option_button.h"
#include "toolkit/controls/progress_bar.h"
#include "toolkit/controls/scroll_bar.h"
#include "toolkit/controls/text_label.h"
#include "toolkit/core/cairo_handles.h"
#include "toolkit/core/control.h"
#include "toolkit/core/drawing.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/platform_window_port.h"
#include "toolkit/core/resources.h"
#include "toolkit/core/text_drawing.h"

namespace vt = vidmora::toolkit;
namespace vp = vidmora::platform;

namespace {

vt::ImageBytes Png(cairo_surface_t* s) {
    vt::ImageBytes out;
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* o = static_cast<vt::ImageBytes*>(closure);
            o->insert(o->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    return out;
}

// A button face: a rounded gradient with a lighter top half and an outline,
// drawn small and stretched as a nine-grid.
vt::ImageBytes ButtonFace(vt::Argb top, vt::Argb bottom, vt::Argb outline) {
    vt::SurfacePtr s = vt::MakeArgbSurface(24, 24);
    vt::ContextPtr cr = vt::MakeGraphics(s.get());
    vt::FillRoundRect(cr.get(), {0, 0, 24, 24}, 8, bottom);
    vt::SetClipPath(cr.get(), vt::RoundRectPath({0, 0, 24, 24}, 8));
    vt::FillGradientRect(cr.get(), {0, 0, 24, 13}, top, vt::WithAlpha(top, 60));
    vt::ResetClip(cr.get());
    vt::DrawRoundRect(cr.get(), {0, 0, 24, 24}, 8, outline);
    return Png(s.get());
}

// The play icon: a white triangle on a round dark ground.
vt::ImageBytes PlayIcon() {
    vt::SurfacePtr s = vt::MakeArgbSurface(18, 18);
    vt::ContextPtr cr = vt::MakeGraphics(s.get());
    vt::FillRoundRect(cr.get(), {0, 0, 18, 18}, 18, 0x90000000);
    vt::Path triangle;
    triangle.AddPolygon({{6, 4}, {14, 9}, {6, 14}});
    vt::FillPath(cr.get(), triangle, 0xFFFFFFFF);
    return Png(s.get());
}

// A strip of four 20 x 20 list icons in four colours.
vt::SurfacePtr IconStrip() {
    vt::SurfacePtr s = vt::MakeArgbSurface(80, 20);
    vt::ContextPtr cr = vt::MakeGraphics(s.get());
    vt::Argb colours[] = {0xFFEB5757, 0xFFF2C94C, 0xFF27AE60, 0xFF2F80ED};
    for (int i = 0; i < 4; ++i) vt::FillRoundRect(cr.get(), vt::MakeRectF(i * 20 + 1, 1, 18, 18), 8, colours[i]);
    return s;
}

vt::ImageBytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return vt::ImageBytes(std::istreambuf_iterator<char>(in), {});
}

// Draws the images of an image list side by side.
class ImageListStrip : public vt::Control {
public:
    explicit ImageListStrip(const vt::ImageList& list) : list_(list) {}

protected:
    bool OnPaintRequested() override { return Repaint(), true; }
    void OnPaint(vt::PaintContext& pc) override {
        for (int i = 0; i < list_.Count(); ++i)
            list_.Draw(pc.graphics, i, static_cast<float>(i * (list_.IconWidth() + 6)), 0);
    }

private:
    const vt::ImageList& list_;
};

// Writes the host's back buffer, with its alpha, over a light checker board
// with a margin around it, so the shadow and the rounded corners show; to
// its right, the top-left corner of the window eight times enlarged.
bool WriteSnapshot(const vt::HostWindow& host, const char* path) {
    cairo_surface_t* back = host.compositor().back_buffer();
    if (!back) return false;
    cairo_surface_flush(back);
    constexpr int kMargin = 24, kZoom = 8, kCorner = 20;
    int w = cairo_image_surface_get_width(back), h = cairo_image_surface_get_height(back);
    int out_w = w + 3 * kMargin + kZoom * kCorner, out_h = h + 2 * kMargin;
    vt::SurfacePtr out(cairo_image_surface_create(CAIRO_FORMAT_RGB24, out_w, out_h));
    vt::ContextPtr cr(cairo_create(out.get()));
    vt::demo::PaintCheckerBoard(cr.get(), out_w, out_h);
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

// The gallery's controls, kept alive as long as the window.
struct Gallery {
    std::vector<std::unique_ptr<vt::Control>> controls;
    vt::ImageList icons;
    vt::ImageButton* hover_demo = nullptr;
    vt::TextLabel* slide_demo = nullptr;

    template <class T>
    T& Add() {
        controls.push_back(std::make_unique<T>());
        return static_cast<T&>(*controls.back());
    }
};

void Heading(Gallery& g, vt::WindowPort& port, int top, const char* text) {
    g.Add<vt::TextLabel>().CreateLabel(&port, 20, top, 600, 20, vidmora::Utf8ToU16(text),
                                       {.text_colour = 0xF0FFFFFF, .font_style = vt::kFontBold,
                                        .text_effect = vt::kEffectGlow});
}

void Build(Gallery& g, vt::HostWindow& host, vt::WindowPort& port) {
    const vt::ImageBytes normal = ButtonFace(0xFF6FB1FF, 0xFF2F6FD0, 0x80000000);
    const vt::ImageBytes hover = ButtonFace(0xFF9CCBFF, 0xFF4A8CF0, 0xA0FFFFFF);
    const vt::ImageBytes pressed = ButtonFace(0xFF2A5FB0, 0xFF1D4A8F, 0xA0000000);
    const vt::ImageBytes disabled = ButtonFace(0xFFB8B8B8, 0xFF8A8A8A, 0x60000000);
    const vt::ImageBytes icon = PlayIcon();
    vt::ButtonImages faces{.normal = normal, .hover = hover, .pressed = pressed,
                           .mode = vt::ButtonImageMode::kNineGrid, .margins = vt::EdgeRect{8, 8, 8, 8}};
    vt::ButtonOptions white{.text_colour = 0xF0FFFFFF, .text_effect = vt::kEffectGlow};

    // Image buttons in their states.
    Heading(g, port, 40, "ImageButton: normal, hot, pressed, focused, disabled picture, disabled at half alpha");
    const char* states[] = {"&Normal", "&Hot", "&Pressed", "&Focused", "&Disabled", "Half alpha"};
    std::vector<vt::ImageButton*> row;
    for (int i = 0; i < 6; ++i) {
        auto& b = g.Add<vt::ImageButton>();
        b.CreateButton(&port, 20 + i * 146, 64, 136, 40, vidmora::Utf8ToU16(states[i]), white);
        b.SetImages(faces);
        b.Icon(icon);
        b.Gap(6);
        row.push_back(&b);
    }
    row[1]->PaintState(vt::ButtonState::kHover);
    row[2]->PaintState(vt::ButtonState::kPressed);
    row[4]->DisabledImage(disabled);
    row[4]->Disabled(true);
    row[5]->Disabled(true);

    // The seven icon and caption layouts.
    Heading(g, port, 116, "Icon and caption layouts 0-6");
    for (int i = 0; i < 7; ++i) {
        auto& b = g.Add<vt::ImageButton>();
        b.CreateButton(&port, 20 + i * 126, 140, 120, 56, u"Layout " + vidmora::Utf8ToU16(std::to_string(i)), white);
        b.SetImages(faces);
        b.Icon(icon);
        b.Gap(4);
        b.OffsetX(i == 4 || i == 5 ? 8 : 0);
        b.OffsetY(i == 6 ? 6 : 0);
        b.Layout(static_cast<vt::IconLayout>(i));
        if (i == 0) g.hover_demo = &b;
    }

    // Text labels.
    Heading(g, port, 208, "TextLabel: automatic colour, gradient with border, glow, outline, two lines");
    g.Add<vt::TextLabel>().CreateLabel(&port, 20, 232, 170, 44, vidmora::Utf8ToU16("自动颜色 Automatic"),
                                       {.auto_colour = true});
    g.Add<vt::TextLabel>().CreateLabel(&port, 200, 232, 170, 44, u"Gradient and border",
                                       {.text_colour = 0xF0202020, .gradient = vt::GradientMode::Vertical,
                                        .gradient_colour1 = 0xF0FFFFFF, .gradient_colour2 = 0xC0A0C8F0,
                                        .alignment = vt::kAlignCenter, .border = 0xA0FFFFFF});
    auto& glow = g.Add<vt::TextLabel>();
    glow.CreateLabel(&port, 380, 232, 170, 44, u"Glow", {.text_colour = 0xFF202020, .font_size = 18.0f,
                                                         .alignment = vt::kAlignCenter, .text_effect = vt::kEffectGlow});
    g.slide_demo = &glow;
    g.Add<vt::TextLabel>().CreateLabel(&port, 560, 232, 170, 44, u"Outline",
                                       {.text_colour = 0xFFFFD040, .font_size = 18.0f, .alignment = vt::kAlignCenter,
                                        .text_effect = vt::kEffectOutline, .effect_colour = 0xFF000000});
    g.Add<vt::TextLabel>().CreateLabel(&port, 740, 232, 150, 44, u"Two lines of text\nin one label",
                                       {.text_colour = 0xF0FFFFFF, .multi_line = true});

    // Progress bars.
    Heading(g, port, 288, "ProgressBar: rounded, square, a play bar that seeks (click or drag it), vertical at 50");
    g.Add<vt::ProgressBar>().CreateProgress(&port, 20, 316, 200, 14, {.position = 30, .rounded = true});
    g.Add<vt::ProgressBar>().CreateProgress(&port, 240, 316, 200, 14, {.position = 70, .rounded = false});
    auto& seek_label = g.Add<vt::TextLabel>();
    auto& play = g.Add<vt::ProgressBar>();
    play.CreateProgress(&port, 460, 316, 300, 14, {.position = 45, .maximum = 600,
                                                   .bar_colour1 = 0xE6FF8A3D, .bar_colour2 = 0xE6FFD040});
    seek_label.CreateLabel(&port, 770, 308, 120, 30, u"seek: 00:45", {.text_colour = 0xF0FFFFFF});
    play.OnSeek([&seek_label](vt::Word position) {
        int s = static_cast<int>(position);
        char text[32];
        std::snprintf(text, sizeof text, "seek: %02d:%02d", s / 60, s % 60);
        seek_label.Caption(vidmora::Utf8ToU16(text));
    });
    g.Add<vt::ProgressBar>().CreateProgress(&port, 880, 300, 14, 60, {.position = 50, .vertical = true});

    // Option buttons: one group of four, and a disabled one.
    Heading(g, port, 368, "OptionButton: selected, unselected, hot, focused, disabled");
    const char* options[] = {"Selected", "Unselected", "Hot", "Focused", "Disabled"};
    std::vector<vt::OptionButton*> radios;
    for (int i = 0; i < 5; ++i) {
        auto& o = g.Add<vt::OptionButton>();
        o.CreateOptionButton(&port, 20 + i * 150, 392, 140, 28, vidmora::Utf8ToU16(options[i]),
                             {.text_colour = 0xF0FFFFFF}, 1);
        radios.push_back(&o);
    }
    radios[0]->Checked(true);
    radios[2]->PaintState(vt::ButtonState::kHover);
    radios[4]->Disabled(true);

    // Scroll bars, image boxes and an image list.
    Heading(g, port, 432, "ScrollBar: idle, full with a hot arrow, vertical | ImageBox: GIF, nine-grid | ImageList");
    auto& idle = g.Add<vt::ScrollBar>();
    idle.CreateScrollBar(&port, 20, 462, 200, 10);
    idle.Position(30);
    auto& full = g.Add<vt::ScrollBar>();
    full.CreateScrollBar(&port, 20, 486, 200, 10, {.maximum = 40, .faint_when_idle = false});
    full.Position(25);
    // A pointer over the second arrow, as the bar sees it.
    full.SendEvent(vp::WM_MOUSEMOVE, 0, vp::MakeLParam(20 + 195, 491));
    auto& vertical = g.Add<vt::ScrollBar>();
    vertical.CreateScrollBar(&port, 240, 456, 10, 120,
                             {.maximum = 300, .orientation = vt::ScrollOrientation::kVertical, .faint_when_idle = false});
    vertical.Position(120);

    g.Add<vt::ImageBox>().CreateImageBox(&port, 280, 460, 64, 48,
                                         ReadFile(std::string(VIDMORA_SOURCE_DIR) + "/tests/toolkit/data/three_frames.gif"),
                                         {.border = vt::kBorderFlat});
    g.Add<vt::ImageBox>().CreateImageBox(&port, 360, 456, 180, 56, normal,
                                         {.mode = vt::ImageDrawMode::kNineGrid, .nine_grid = {8, 8, 8, 8}});
    g.Add<vt::ImageBox>().CreateImageBox(&port, 560, 456, 60, 56, icon,
                                         {.background = 0x40FFFFFF, .mode = vt::ImageDrawMode::kCentred,
                                          .border = 0x80FFFFFF});
    g.icons.CreateImageList(20, 20);
    vt::SurfacePtr strip = IconStrip();
    g.icons.AddBitmap(strip.get());
    auto& list = g.controls.emplace_back(std::make_unique<ImageListStrip>(g.icons));
    list->Create(&port, vt::MakeRectF(640, 474, 110, 20), vt::ControlKind::kImage);

    // Keyboard focus marks: each control is drawn while it holds the focus.
    host.input().FocusControl(row[3]->CreatedHandle(), vt::FocusBy::kKeyboard);
    row[3]->Paint();
    host.input().FocusControl(radios[3]->CreatedHandle(), vt::FocusBy::kKeyboard);
    radios[3]->Paint();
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
    vt::demo::DemoWindow demo;
    if (!demo.Open(loop, "toolkit_demo", "Vidmora control gallery", 920, 590)) return 1;
    vt::HostWindow& host = demo.host;
    vt::PlatformWindowPort& port = *demo.port;

    Gallery gallery;
    Build(gallery, host, port);

    demo.Show(loop);

    if (snapshot) {
        using namespace std::chrono_literals;
        loop.RunUntil([] { return false; }, 500ms);  // the show animation
        // A hover cross-fade on the first button, a slide on a label.
        vt::ImageButton* button = gallery.hover_demo;
        vt::TextLabel* label = gallery.slide_demo;
        constexpr int kFrames = 10;
        button->TransitionInterval(40);
        button->ShowState(vt::ButtonState::kHover, vt::ButtonBase::Redrawing::kAlways, kFrames);
        label->Caption(u"Glow, slid in", vt::TextTransition{vt::TransitionStyle::kSlideDown, kFrames, 40});
        bool ok = true;
        if (mid_snapshot) {
            bool mid = loop.RunUntil([&] { return label->TransitionFrame() >= kFrames / 2; }, 3000ms);
            ok = mid && WriteSnapshot(host, mid_snapshot);
            if (!mid) std::fprintf(stderr, "toolkit_demo: the transitions did not reach their middle\n");
        }
        bool done = loop.RunUntil([&] { return !button->InTransition() && !label->InTransition(); }, 3000ms);
        loop.RunUntil([] { return false; }, 100ms);
        if (!done) std::fprintf(stderr, "toolkit_demo: the transitions did not end\n");
        ok = done && WriteSnapshot(host, snapshot) && ok;
        return ok ? 0 : 1;
    }

    demo.RunUntilClosed(loop, seconds);
    return 0;
}
