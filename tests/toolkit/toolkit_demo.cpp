// A small window of toolkit controls to look at: a host with its frame
// buttons, a few buttons that fade their hover look in and out, a
// translucent panel with children, a disabled control, and keyboard focus
// by Tab. Runs until the window is closed, or for the given seconds:
//   build/tests/toolkit/toolkit_demo [seconds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "platform/window.h"
#include "toolkit/controls/frame_button.h"
#include "toolkit/core/control.h"
#include "toolkit/core/drawing.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/platform_window_port.h"
#include "toolkit/core/resources.h"
#include "toolkit/core/text_drawing.h"
#include "web/encoding.h"

namespace vt = vidmora::toolkit;
namespace vp = vidmora::platform;

namespace {

// A button-like demo control: a rounded gradient with a caption; hover and
// focus change its look through a cross-fade.
class DemoButton : public vt::Control {
public:
    DemoButton(std::u16string text, vt::Argb top, vt::Argb bottom)
        : text_(std::move(text)), top_(top), bottom_(bottom) {}

    vt::Word HandleMessage(vt::ControlHandle, unsigned event, vt::Word, vt::Word) override {
        switch (event) {
        case vt::msg::kPaint: Draw(); return 0;
        case vt::EvMouseEnter: Look(true, focused_, 4); return 0;
        case vt::EvMouseLeave: Look(false, focused_, 4); return 0;
        case vt::EvFocusGained: Look(hover_, true, 0); return 0;
        case vt::EvFocusLost: Look(hover_, false, 0); return 0;
        case vt::EvClick: ++clicks_; Look(hover_, focused_, 0); return 0;
        case vt::EvTransitionEnd: SetTransition(0); return 0;
        default: return -1;
        }
    }

private:
    void Look(bool hover, bool focused, int frames) {
        hover_ = hover;
        focused_ = focused;
        SetTransition(frames, 60);
        Paint();
    }

    void Draw() {
        vt::PaintContext pc;
        if (!BeginRepaint(pc)) return;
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
        EndRepaint(pc);
    }

    std::u16string text_;
    vt::Argb top_, bottom_;
    bool hover_ = false;
    bool focused_ = false;
    int clicks_ = 0;
};

// A translucent panel that holds other controls.
class DemoPanel : public vt::Control {
public:
    vt::Word HandleMessage(vt::ControlHandle, unsigned event, vt::Word, vt::Word) override {
        if (event != vt::msg::kPaint) return -1;
        vt::PaintContext pc;
        if (!BeginRepaint(pc)) return 0;
        vt::RectF r{0, 0, bounds().width, bounds().height};
        vt::FillRoundRect(pc.graphics, r, 12, 0x60FFFFFF);
        vt::DrawRoundRect(pc.graphics, r, 12, 0x80FFFFFF);
        vt::TextFormat format;
        vt::DrawTextEffect(pc.graphics, {12, 8, r.width - 24, 20},
                           vidmora::Utf8ToU16("面板 Panel: children move with it"), vt::DefaultFont(),
                           0xF0FFFFFF, format, vt::kEffectGlow);
        EndRepaint(pc);
        return 0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 0;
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
    options.frame_flags = vt::frame::kClose | vt::frame::kMaximize | vt::frame::kMinimize;
    options.resizable = true;
    host.Attach(port, options);

    std::vector<std::unique_ptr<vt::Control>> controls;
    auto add = [&](std::unique_ptr<vt::Control> c, vt::ParentRef parent, vt::RectF r, int kind) {
        c->Create(parent, r, kind, true);
        controls.push_back(std::move(c));
        return controls.back().get();
    };
    add(std::make_unique<DemoButton>(vidmora::Utf8ToU16("播放 Play"), 0xFF2F80ED, 0xFF1B4F9A),
        &port, {40, 60, 136, 40}, 3);
    add(std::make_unique<DemoButton>(vidmora::Utf8ToU16("搜索 Search"), 0xFF27AE60, 0xFF1E7A44),
        &port, {190, 60, 136, 40}, 3);
    vt::Control* off = add(std::make_unique<DemoButton>(u"Disabled", 0xFFEB5757, 0xFF9A2B2B), &port,
                           {340, 60, 136, 40}, 3);
    off->Disabled(true);
    vt::Control* panel = add(std::make_unique<DemoPanel>(), &port, {40, 130, 560, 220}, 3);
    panel->Alpha(230);
    add(std::make_unique<DemoButton>(u"Child A", 0xFFF2994A, 0xFFA45F1E), panel->GetHandle(),
        {60, 180, 136, 40}, 3);
    add(std::make_unique<DemoButton>(u"Child B", 0xFF9B51E0, 0xFF5E2A91), panel->GetHandle(),
        {210, 180, 136, 40}, 3);
    vt::Control* faded = add(std::make_unique<DemoButton>(u"Alpha 128", 0xFF56CCF2, 0xFF2A7FA0),
                             panel->GetHandle(), {360, 180, 136, 40}, 3);
    faded->Alpha(128);
    add(std::make_unique<DemoButton>(u"Tab / Enter", 0xFF333333, 0xFF000000), panel->GetHandle(),
        {60, 260, 200, 40}, 3);

    window->Show();
    host.ShowAnimated(1, 200);
    // The first control has the focus, to show the focus ring.
    host.FocusControl(controls[0]->GetHandle(), true);
    loop.ProcessPending();

    if (seconds > 0)
        loop.RunUntil([&] { return !window->IsAlive(); }, std::chrono::seconds(seconds));
    else
        loop.RunUntil([&] { return !window->IsAlive(); });
    return 0;
}
