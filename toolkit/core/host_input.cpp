// Mouse, keyboard, focus, access keys and the tooltip of a host window.
#include <cwctype>

#include "toolkit/core/control.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/messages.h"

namespace vidmora::toolkit {
namespace {

// An unknown handle counts as not visible.
bool IsVisible(ControlHandle h) {
    Control* c = handles::FindControl(h);
    return c && c->visible();
}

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

void HostWindow::OnMouse(unsigned message, Word wparam, Word lparam) {
    // Input is dropped while the host is rebuilding or fading in.
    if (suspended_ || !window_) return;
    // Resize-border handling comes first and swallows the message, so controls under the border
    // never see it.
    if (OnResizeBorder(message, lparam)) return;
    float x = static_cast<float>(platform::XFromLParam(lparam));
    float y = static_cast<float>(platform::YFromLParam(lparam));

    // While the left button is held, every mouse message goes to the pressed control, with the
    // pressed handle in place of wparam, until the button-up ends the press.
    if (button_held_) {
        ControlHandle pressed = pressed_;
        DispatchEvent(pressed, message, static_cast<Word>(pressed), lparam);
        if (message != platform::WM_LBUTTONUP) return;
        CallHostHandler(mouse_up_handler_, pressed, wparam, lparam);
        window_->ReleaseCapture();
        ControlHandle hit = HitTest(*this, x, y);
        // A click needs press and release on the same control. Releasing elsewhere becomes a leave
        // from the pressed control and an enter to the one under the mouse.
        if (hit == pressed) {
            DispatchEvent(pressed, EvClick, 0, 0);
            CallHostHandler(click_handler_, pressed, wparam, lparam);
        } else {
            if (IsVisible(pressed)) MouseLeave(pressed, wparam, hit);
            if (hit) {
                // Set first so that MouseEnter reports the pressed control as the one the mouse
                // came from.
                hovered_ = pressed;  // the control the mouse comes from
                MouseEnter(hit, wparam);
            }
        }
        button_held_ = false;
        pressed_ = 0;
        hovered_ = hit;
        return;
    }

    ControlHandle hit = HitTest(*this, x, y);
    // The leave goes out before this message's own handling, and only to a control that is still
    // visible.
    if (hovered_ && hovered_ != hit && IsVisible(hovered_)) MouseLeave(hovered_, wparam, hit);
    switch (message) {
    case platform::WM_LBUTTONDOWN:
        LeftPress(hit, wparam, lparam);
        break;
    case platform::WM_RBUTTONDOWN:
        CallHostHandler(right_down_handler_, hit, wparam, lparam);
        break;
    case platform::WM_RBUTTONUP:
        CallHostHandler(right_up_handler_, hit, wparam, lparam);
        break;
    case platform::WM_MOUSEMOVE:
        // Enter is sent on moves only, so a press on a new control without a prior move gets no
        // enter.
        if (hit && hit != hovered_) MouseEnter(hit, wparam);
        break;
    default:
        break;
    }
    if (hit) DispatchEvent(hit, message, wparam, lparam);
    // Updated last, so MouseEnter above still read the previous control as its source.
    hovered_ = hit;
}

void HostWindow::MouseLeave(ControlHandle control, Word wparam, ControlHandle towards) {
    DispatchEvent(control, EvMouseLeave, wparam, static_cast<Word>(towards));
    CallHostHandler(mouse_leave_handler_, control, wparam, static_cast<Word>(towards));
}

void HostWindow::MouseEnter(ControlHandle control, Word wparam) {
    // hovered_ is still the previous control here, because callers update it only after this call.
    ControlHandle from = hovered_;
    DispatchEvent(control, EvMouseEnter, wparam, static_cast<Word>(from));
    CallHostHandler(mouse_enter_handler_, control, wparam, static_cast<Word>(from));
    SetTip(control);
}

void HostWindow::LeftPress(ControlHandle hit, Word wparam, Word lparam) {
    // A double click is marked by wparam equal to kDoubleClickMark.
    bool double_click = wparam == kDoubleClickMark;
    window_->TakeFocus();
    if (hit) {
        Control* c = handles::FindControl(hit);
        // A control takes the press if it answers the press query with anything but -1, or if it
        // is focusable.
        bool takes = DispatchEvent(hit, EvPressQuery, 0, 0) != -1 || (c && c->focusable());
        if (takes) {
            CallHostHandler(mouse_down_handler_, hit, wparam, lparam);
            button_held_ = true;
            pressed_ = hit;
            c = handles::FindControl(hit);
            if (c && c->focusable() && focused_ != hit) {
                ControlHandle old = focused_;
                focused_ = hit;
                if (old) {
                    DispatchEvent(old, EvFocusLost, wparam, static_cast<Word>(hit));
                    CallHostHandler(focus_lost_handler_, old, wparam, static_cast<Word>(hit));
                }
                DispatchEvent(hit, EvFocusGained, wparam, static_cast<Word>(old));
                CallHostHandler(focus_gained_handler_, hit, wparam, static_cast<Word>(old));
                // Focus gained by mouse clears the keyboard-focus mark.
                keyboard_focus_ = 0;
            }
            if (double_click) CallHostHandler(double_click_handler_, hit, wparam, lparam);
            // Capture keeps later mouse messages coming here while the button is held.
            window_->SetCapture();
            return;
        }
        // For a press on a control that does not take it: a double click on the caption control,
        // with the caption and maximise flags set, toggles maximise. Otherwise, if caption drag is
        // on, the press starts a window drag.
        if (double_click && hit == caption_control_ && (frame_flags_ & frame::kCaption) &&
            (frame_flags_ & frame::kMaximize)) {
            ToggleMaximised();
            return;
        }
        if (caption_drag_) StartCaptionDrag(lparam);
        return;
    }
    // For a press on no control: a double click within the top 30 pixels toggles maximise when
    // that flag is set. Otherwise, a drag may start.
    if (double_click && platform::YFromLParam(lparam) < 30 && (frame_flags_ & frame::kMaximize))
        ToggleMaximised();
    else if (caption_drag_)
        StartCaptionDrag(lparam);
}

void HostWindow::ToggleMaximised() {
    // Restores the window when it is maximised and maximises it otherwise.
    window_->Post(platform::WM_SYSCOMMAND, window_->IsMaximized() ? platform::SC_RESTORE : platform::SC_MAXIMIZE,
                  0);
    window_->Send(platform::WM_NCLBUTTONDOWN, platform::HTCAPTION, 0);
}

void HostWindow::StartCaptionDrag(Word lparam) {
    window_->Send(platform::WM_NCLBUTTONDOWN, platform::HTCAPTION, lparam);
}

int HostWindow::BorderZone(unsigned message, Word lparam) const {
    // There is no zone while maximised, when not resizable, mid-press, or for any message other
    // than a move or a left press.
    if (!window_ || !resizable_ || button_held_) return 0;
    if (message != platform::WM_MOUSEMOVE && message != platform::WM_LBUTTONDOWN) return 0;
    if (window_->IsMaximized()) return 0;
    int x = platform::XFromLParam(lparam), y = platform::YFromLParam(lparam);
    int w = size_.width, h = size_.height;
    // Example for a 400x300 window: y <= 7 is the top band, with x <= 9 top-left and x > 390
    // top-right. Down to y = 290, only x <= 7 (left) or x > 390 (right) count. Below that, x < 10
    // is bottom-left, x <= 390 is bottom and the rest is bottom-right.
    if (y <= 7) {
        if (x <= 9) return 4;
        if (x > w - 10) return 5;
        return 3;
    }
    if (y <= h - 10) {
        if (x <= 7) return 1;
        if (x > w - 10) return 2;
        return 0;
    }
    if (x < 10) return 7;
    if (x <= w - 10) return 6;
    return 8;
}

bool HostWindow::OnResizeBorder(unsigned message, Word lparam) {
    int zone = BorderZone(message, lparam);
    if (zone == 0) return false;
    // The zone numbers 1-8 index this cursor table and, added to SC_SIZE, pick the edge or corner
    // the system resize drags.
    window_->SetCursor(kZoneCursor[zone]);
    // The hovered control gets a bare leave event with no host handler, and hover is cleared, so
    // the next move over it sends a fresh enter.
    if (hovered_) {
        DispatchEvent(hovered_, EvMouseLeave, 0, 0);
        hovered_ = 0;
    }
    if (message == platform::WM_LBUTTONDOWN) window_->Send(platform::WM_SYSCOMMAND, platform::SC_SIZE + zone, lparam);
    return true;
}

void HostWindow::HandleKeyDown(unsigned message, Word key, Word lparam) {
    // The focused control sees the key first, and any answer other than -1 consumes it.
    if (focused_ && DispatchEvent(focused_, message, key, lparam) != -1) return;

    if (key == platform::VK_TAB) {
        // Tab works on top-level controls. The focused control, or the first control when nothing
        // has focus, is climbed up to its topmost ancestor.
        ControlHandle start = focused_ ? focused_ : first_control_;
        Control* top = handles::FindControl(start);
        if (!top) return;
        while (top->GetParent() != 0) {
            Control* p = handles::FindControl(top->GetParent());
            if (!p) break;
            top = p;
        }
        // One pass over the top-level controls after the start, wrapping,
        // ending with the start itself.
        ControlHandle origin = top->CreatedHandle();
        ControlHandle h = origin;
        // Example: with top-level A, B and C and focus inside B, the walk checks C, wraps to A,
        // and checks B itself last. The first that is visible, focusable, enabled and not a frame
        // button takes keyboard focus.
        do {
            Control* c = handles::FindControl(h);
            h = c && c->next_sibling() ? c->next_sibling() : first_control_;
            Control* candidate = handles::FindControl(h);
            if (candidate && candidate->visible() && candidate->focusable() &&
                candidate->kind() != ControlKind::kFrameButton && !candidate->disabled()) {
                if (focused_ != h) FocusControl(h, true);
                return;
            }
        } while (h != origin && h != 0);
        return;
    }

    // Return and Space click the focused control when it is visible and enabled, through the same
    // event and handler as a mouse click.
    if (key == platform::VK_RETURN || key == platform::VK_SPACE) {
        Control* c = handles::FindControl(focused_);
        if (c && c->visible() && !c->disabled()) {
            ControlHandle f = focused_;
            DispatchEvent(f, EvClick, 0, 0);
            CallHostHandler(click_handler_, f, 0, 0);
        }
    }
}

bool HostWindow::OnSysChar(unsigned message, Word character, Word lparam) {
    // The focused control sees the character first, but unlike on key-down its answer does not
    // stop the access-key search.
    if (focused_) DispatchEvent(focused_, message, character, lparam);
    auto lower = [](Word ch) { return static_cast<Word>(std::towlower(static_cast<wint_t>(ch))); };
    for (const auto& [control, key] : access_keys_) {
        // Keys are matched case-insensitively. The first registered matching control that is
        // visible and enabled is clicked, and true is returned.
        if (lower(key) != lower(character)) continue;
        Control* c = handles::FindControl(control);
        if (!c || !c->visible() || c->disabled()) continue;
        ControlHandle h = control;
        DispatchEvent(h, EvClick, 0, 0);
        CallHostHandler(click_handler_, h, 0, 0);
        return true;
    }
    return false;
}

bool HostWindow::RegisterAccel(ControlHandle control, int character) {
    // There is one entry per control. An existing entry is updated, or erased for character 0, and
    // the function returns at once so the erased iterator is never advanced; the result is always
    // true.
    for (auto it = access_keys_.begin(); it != access_keys_.end(); ++it) {
        if (it->first != control) continue;
        if (character == 0)
            access_keys_.erase(it);
        else
            it->second = character;
        return true;
    }
    if (character != 0) access_keys_.emplace_back(control, character);
    return true;
}

void HostWindow::FocusControl(ControlHandle control, bool by_keyboard) {
    Control* c = handles::FindControl(control);
    // Refuses hidden, disabled and unfocusable controls, frame buttons, and the control that
    // already has focus. Unlike a mouse press, it calls no host focus handlers.
    if (!c || c->disabled() || !c->visible() || !c->focusable() ||
        c->kind() == ControlKind::kFrameButton || focused_ == control)
        return;
    ControlHandle old = focused_;
    focused_ = control;
    keyboard_focus_ = 0;
    if (old) DispatchEvent(old, EvFocusLost, 0, static_cast<Word>(control));
    // keyboard_focus_ is cleared first and set again only for keyboard focus, so it names a
    // control only when focus came by keyboard.
    if (by_keyboard) keyboard_focus_ = control;
    DispatchEvent(control, EvFocusGained, 0, static_cast<Word>(old));
}

void HostWindow::SetTip(ControlHandle control, std::optional<std::u16string> text) {
    if (!window_) return;
    // Any shown tip is removed first, so hovering a control without tip text leaves no tip.
    if (tool_shown_) {
        window_->SetTool(std::nullopt, {});
        tool_shown_ = false;
    }
    Control* c = handles::FindControl(control);
    if (!c) return;
    // Explicit text overrides the control's own tip, and empty text means no tip.
    std::u16string tip = text ? *text : c->TipText();
    if (tip.empty()) return;
    const RectF& b = c->bounds();
    // The tool area is the control's bounds with 0.5 added to each value before Px.
    window_->SetTool(RectF{float(Px(b.left + 0.5f)), float(Px(b.top + 0.5f)),
                           float(Px(b.width + 0.5f)), float(Px(b.height + 0.5f))},
                     tip);
    tool_shown_ = true;
}

}  // namespace vidmora::toolkit
