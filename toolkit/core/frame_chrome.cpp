/*
 * Keeps the frame state of a host window: the flags and options from Configure, the frame controls
 * made through the registered makers, and the handles used to find those controls again.
 * CreateFrameControls reads the flags, so it must follow Configure. LayoutFrame then moves the
 * buttons and caption by handle, using a layout computed for the current width. Mouse handling
 * goes through BorderZone, then ShowZoneCursor and StartSizing for resizing, or through
 * OnPressOutsideControls for the maximise toggle and the caption drag. Each of these ends as a
 * message sent or posted to the host's window.
 */
#include "toolkit/core/frame_chrome.h"

#include "toolkit/core/control.h"
#include "toolkit/core/frame_controls.h"
#include "toolkit/core/frame_look.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/messages.h"

namespace vidmora::toolkit {
namespace {

// Cursor of each border zone 1-8.
constexpr int kZoneCursor[9] = {0,
                                platform::IDC_SIZEWE,    // 1 left
                                platform::IDC_SIZEWE,    // 2 right
                                platform::IDC_SIZENS,    // 3 top
                                platform::IDC_SIZENWSE,  // 4 top-left
                                platform::IDC_SIZENESW,  // 5 top-right
                                platform::IDC_SIZENS,    // 6 bottom
                                platform::IDC_SIZENESW,  // 7 bottom-left
                                platform::IDC_SIZENWSE}; // 8 bottom-right

}  // namespace

FrameChrome::FrameChrome(HostWindow& host) : host_(host) {}
FrameChrome::~FrameChrome() = default;

void FrameChrome::Configure(unsigned flags, bool resizable, bool caption_drag, bool blur) {
    frame_flags_ = flags;
    resizable_ = resizable;
    caption_drag_ = caption_drag;
    blur_ = blur;
}

// kFrameAttached on its own does not make a window framed; any other flag bit does.
bool FrameChrome::framed() const { return (frame_flags_ & ~kFrameAttached) != 0; }

void FrameChrome::CreateFrameControls() {
    const FrameControlMakers& makers = GetFrameControlMakers();
    WindowPort* window = host_.window();
    if ((frame_flags_ & kFrameIcon) && makers.icon) {
        // The icon and caption start at fixed rectangles; LayoutFrame moves the caption later.
        if (std::unique_ptr<Control> icon = makers.icon(host_, RectF{11, 11, 16, 16})) {
            icon_control_ = icon->CreatedHandle();
            owned_frame_controls_.push_back(std::move(icon));
        }
    }
    if ((frame_flags_ & kFrameCaption) && makers.caption) {
        if (std::unique_ptr<Control> caption = makers.caption(host_, RectF{11, 10, 100, 20}, window->Title())) {
            caption_control_ = caption->CreatedHandle();
            owned_frame_controls_.push_back(std::move(caption));
        }
    }
    // Buttons are made in this order, so LayoutFrame pairs frame_buttons_ with layout.buttons by
    // this same index.
    const unsigned kButtons[] = {kFrameClose, kFrameMaximise, kFrameMinimise, kFrameExtra1,
                                 kFrameExtra2, kFrameExtra3,  kFrameExtra4};
    for (unsigned type : kButtons) {
        if (!(frame_flags_ & type) || !makers.button) continue;
        // Close is 39 pixels wide and every other button 28. All of them start at x 0 until
        // LayoutFrame places them.
        float width = type == kFrameClose ? 39 : 28;
        if (std::unique_ptr<Control> b = makers.button(host_, RectF{0, 7, width, 19}, static_cast<int>(type))) {
            // Only the handle is kept for lookup; the control itself is owned by
            // owned_frame_controls_.
            frame_buttons_.push_back(b->CreatedHandle());
            owned_frame_controls_.push_back(std::move(b));
        }
    }
}

void FrameChrome::Reset() {
    frame_flags_ = 0;
    frame_buttons_.clear();
    icon_control_ = caption_control_ = 0;
    // Clearing this list destroys the frame controls, which is why the handles above are zeroed
    // with it.
    owned_frame_controls_.clear();
}

void FrameChrome::LayoutFrame() {
    if (!host_.window() || !framed()) return;
    FrameLayout layout = toolkit::LayoutFrame(host_.size().width, frame_flags_, frame_buttons_.size());
    // A button beyond the layout's count, or whose handle no longer finds a control, stays where
    // it is.
    for (std::size_t i = 0; i < frame_buttons_.size() && i < layout.buttons.size(); ++i) {
        if (Control* c = handles::FindControl(frame_buttons_[i]))
            c->Move(Px(layout.buttons[i].x), Px(layout.buttons[i].y));
    }
    if (layout.caption) {
        if (Control* caption = handles::FindControl(caption_control_))
            caption->Move(Px(layout.caption->left), Px(layout.caption->top), Px(layout.caption->width),
                          Px(layout.caption->height));
    }
}

int FrameChrome::BorderZone(unsigned message, Word lparam) const {
    WindowPort* window = host_.window();
    // There is no zone while a mouse button is held, for a window that is not resizable, or when
    // there is no window.
    if (!window || !resizable_ || host_.input().button_held()) return 0;
    if (message != platform::WM_MOUSEMOVE && message != platform::WM_LBUTTONDOWN) return 0;
    if (window->IsMaximized()) return 0;
    int x = platform::XFromLParam(lparam), y = platform::YFromLParam(lparam);
    int w = host_.size().width, h = host_.size().height;
    // The top band is y 0-7. For example, with w = 400 and y = 5, x = 8 gives zone 4, x = 395
    // gives zone 5, and x = 200 gives zone 3.
    if (y <= 7) {
        if (x <= 9) return 4;
        if (x > w - 10) return 5;
        return 3;
    }
    if (y <= h - 10) {
        // The left side band is only x 0-7, while the corners on the left reach x 9. The right
        // band and the right corners both begin above w - 10.
        if (x <= 7) return 1;
        if (x > w - 10) return 2;
        return 0;
    }
    if (x < 10) return 7;
    if (x <= w - 10) return 6;
    return 8;
}

// The zone indexes kZoneCursor directly, so it must lie in 0-8.
void FrameChrome::ShowZoneCursor(int zone) { host_.window()->SetCursor(kZoneCursor[zone]); }

void FrameChrome::StartSizing(int zone, Word lparam) {
    // The zone number is added to SC_SIZE, so the order of zones 1-8 is part of the command sent.
    host_.window()->Send(platform::WM_SYSCOMMAND, platform::SC_SIZE + zone, lparam);
}

void FrameChrome::OnPressOutsideControls(ControlHandle hit, bool double_click, Word lparam) {
    if (double_click && (frame_flags_ & kFrameMaximise)) {
        // A double click toggles when it lands on the caption, which counts only with the caption
        // flag set, or when it lands on no control with y under 30.
        bool on_caption = hit != 0 && hit == caption_control_ && (frame_flags_ & kFrameCaption);
        bool near_top = hit == 0 && platform::YFromLParam(lparam) < 30;
        if (on_caption || near_top) {
            ToggleMaximised();
            return;
        }
    }
    // Single clicks, and double clicks that did not toggle, start the caption drag when it is
    // enabled.
    if (caption_drag_) StartCaptionDrag(lparam);
}

void FrameChrome::ToggleMaximised() {
    WindowPort* window = host_.window();
    // The command is posted while the caption press is sent, so the press is handled before the
    // queued maximise or restore runs.
    window->Post(platform::WM_SYSCOMMAND, window->IsMaximized() ? platform::SC_RESTORE : platform::SC_MAXIMIZE, 0);
    window->Send(platform::WM_NCLBUTTONDOWN, platform::HTCAPTION, 0);
}

void FrameChrome::StartCaptionDrag(Word lparam) {
    host_.window()->Send(platform::WM_NCLBUTTONDOWN, platform::HTCAPTION, lparam);
}

void FrameChrome::OnTitleChanged() {
    WindowPort* window = host_.window();
    if (!(frame_flags_ & kFrameCaption) || !window) return;
    const FrameControlMakers& makers = GetFrameControlMakers();
    if (makers.set_caption_text) makers.set_caption_text(handles::FindControl(caption_control_), window->Title());
}

void FrameChrome::BlurBehind(const RectF& rect, int corner) {
    WindowPort* window = host_.window();
    // Nothing happens for the plain frame style, for a window that is not layered, or when
    // composition is off.
    if (!window || host_.compositor().look().frame_style == FrameStyle::kPlain || !window->IsLayered() ||
        !window->CompositionEnabled())
        return;
    window->SetBlurBehind(rect, corner);
}

Size FrameChrome::MinimumTrackingSize() const {
    int buttons = static_cast<int>(frame_buttons_.size());
    // With close and one other button on a framed window: 2 * 28 + 11 + 35 = 102, so the result is
    // 103 x 38. An unframed window gets 21 x 20.
    int width = framed() ? buttons * 28 + ((frame_flags_ & kFrameClose) ? 11 : 0) + 35 : 20;
    return {width + 1, framed() ? 38 : 20};
}

bool FrameChrome::CaptionDrag(std::optional<bool> set) {
    // Called without an argument, this only reads the current setting.
    if (set) caption_drag_ = *set;
    return caption_drag_;
}

}  // namespace vidmora::toolkit
