// The host window: takes over an existing window and makes it a surface for
// windowless controls.
//
// It replaces the window's procedure with its own (keeping the old one for
// everything it does not handle), keeps the control tree, and hands each
// message to the part of it that owns the matter:
//   - InputRouter (input_router.h): mouse, keyboard, hover, capture, focus,
//     access keys, Tab and the tooltip;
//   - Compositor (compositor.h): back buffer, background cache, redraw queue,
//     composition of the control surfaces and showing the result;
//   - FrameChrome (frame_chrome.h): frame buttons, icon and caption, caption
//     drag, border zones and their cursors, the window's shape and blur;
//   - WindowAnimator (window_animator.h): show, close and fade-in animations.
//
// Thread contract: a host belongs to the thread of its window. Other threads
// reach it only through messages sent or posted to the window
// (EvRelay, EvRedrawRequest, EvMoved) or WindowPort::RunOnOwnThread.
#pragma once

#include <memory>
#include <optional>

#include "text/text.h"
#include "toolkit/core/callback.h"
#include "toolkit/core/colour.h"
#include "toolkit/core/compositor.h"
#include "toolkit/core/frame_chrome.h"
#include "toolkit/core/frame_look.h"
#include "toolkit/core/geometry.h"
#include "toolkit/core/handles.h"
#include "toolkit/core/input_router.h"
#include "toolkit/core/messages.h"
#include "toolkit/core/window_animator.h"
#include "toolkit/core/window_port.h"

namespace vidmora::toolkit {

class Control;

// How a host takes over a window, with the defaults of each option.
struct AttachOptions {
    std::optional<ByteArray> image;       // background picture bytes (PNG, JPEG, GIF)
    std::optional<ColorRef> colour;       // background colour; not given: the picture's average
    std::optional<unsigned> frame_flags;  // FrameFlag bits; not given: icon, caption, close (+ boxes)
    std::optional<int> window_alpha;      // given: a layered window of this alpha
    ImageLayout image_layout = ImageLayout::kNatural;
    FrameStyle frame_style = FrameStyle::kRounded;
    // A framed layered window is first shown by the application (ShowAnimated).
    bool defer_first_show = true;
    std::optional<bool> resizable;  // not given: whether the window has a sizing border
    bool caption_drag = true;
    bool edge_fade = true;
    std::optional<bool> blur;              // not given: on where the system blurs
    std::optional<RectF> nine_grid;        // {left, top, right, bottom} margins
    WindowPort* skin_source = nullptr;     // a host window whose background this one shares
};

class HostWindow {
public:
    HostWindow();
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    bool Attach(WindowPort& window, const AttachOptions& options = {});
    void Detach();
    // The window procedure the host installs.
    Word WindowProc(unsigned message, Word wparam, Word lparam);

    // A new background picture and/or colour; the window's look is drawn
    // again and shown as the mode says.
    void SetBackground(std::optional<ByteArray> image = std::nullopt,
                       std::optional<ColorRef> colour = std::nullopt, ShowMode show = ShowMode::kPresent,
                       ControlNotice notice = ControlNotice::kNotify);

    // Application handlers of window-wide matters; input handlers are the
    // input router's.
    void SetWindowHook(Callback h) { window_hook_ = std::move(h); }
    void SetSizeChangedHandler(Callback h) { size_changed_handler_ = std::move(h); }

    // The parts.
    InputRouter& input() { return input_; }
    const InputRouter& input() const { return input_; }
    Compositor& compositor() { return compositor_; }
    const Compositor& compositor() const { return compositor_; }
    FrameChrome& chrome() { return chrome_; }
    const FrameChrome& chrome() const { return chrome_; }
    WindowAnimator& animator() { return animator_; }
    const WindowAnimator& animator() const { return animator_; }

    // The host that a window carries, or nullptr.
    static HostWindow* FromWindow(const WindowPort* window);
    static constexpr const char* kProperty = "Ex_Wnd_Control";

    ControlHandle handle() const { return self_; }
    bool attached() const { return window_ != nullptr; }
    WindowPort* window() const { return window_; }
    Size size() const { return size_; }
    ControlHandle first_control() const { return first_control_; }
    ControlHandle last_control() const { return last_control_; }

    // The control tree's top level; used by Control.
    ControlHandle& first_control_slot() { return first_control_; }
    ControlHandle& last_control_slot() { return last_control_; }
    void AppendTopLevel(Control& control);
    // Forgets a control that is being destroyed (focus, hover, press, access key).
    void ClearReferencesTo(ControlHandle control);
    // Runs the window's previous procedure.
    Word PassOn(unsigned message, Word wparam, Word lparam);

private:
    void OnSize(Word wparam);
    Word OnSetText(unsigned message, Word wparam, Word lparam);
    Word OnClose(unsigned message, Word wparam, Word lparam);
    Word OnMoved(ControlHandle control, Word redraw);
    Word OnRelay(ControlHandle control, Word record);
    Word OnGetMinMaxInfo(Word lparam);

    const ControlHandle self_;
    WindowPort* window_ = nullptr;
    WindowPort::Procedure previous_procedure_;
    ControlHandle first_control_ = 0;
    ControlHandle last_control_ = 0;
    Size size_;

    InputRouter input_{*this};
    Compositor compositor_{*this};
    FrameChrome chrome_{*this};
    WindowAnimator animator_{*this};

    Callback window_hook_;
    Callback size_changed_handler_;
};

}  // namespace vidmora::toolkit
