/*
 * Turns the host window's mouse, keyboard and activation messages into control events, keeping
 * four handles in step: hovered_, pressed_, focused_ and keyboard_focus_. A left press on a
 * control that answers EvPressQuery with something other than -1, or is focusable, captures the
 * pointer. From then on every mouse message goes to that pressed control until the button rises,
 * and ReleasePress then chooses between a click and a leave/enter pair. Each control event goes
 * out through DispatchEvent first and the matching application Callback second, via
 * CallHostHandler. Forget removes a dying control's handle from every field and from the access
 * keys, and Reset clears them all.
 */
#include "toolkit/core/input_router.h"

#include <cwctype>

#include "toolkit/core/control.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/messages.h"

namespace vidmora::toolkit {
namespace {

// A handle whose control no longer exists counts as hidden, so callers send no leave event to it.
bool IsVisible(ControlHandle h) {
    Control* c = handles::FindControl(h);
    return c && c->visible();
}

}  // namespace

void InputRouter::OnMouse(unsigned message, Word wparam, Word lparam) {
    WindowPort* window = host_.window();
    // Nothing is routed while the compositor is suspended or the window is gone.
    if (host_.compositor().suspended() || !window) return;
    // A non-zero zone means the pointer is on a resize border. The hovered control is told the
    // pointer left, and a left press there starts sizing instead of reaching any control.
    if (int zone = host_.chrome().BorderZone(message, lparam)) {
        host_.chrome().ShowZoneCursor(zone);
        if (hovered_) {
            DispatchEvent(hovered_, EvMouseLeave, 0, 0);
            hovered_ = 0;
        }
        if (message == platform::WM_LBUTTONDOWN) host_.chrome().StartSizing(zone, lparam);
        return;
    }
    float x = static_cast<float>(platform::XFromLParam(lparam));
    float y = static_cast<float>(platform::YFromLParam(lparam));

    if (button_held_) {
        // The pressed control has the pointer: it gets every mouse message.
        ControlHandle pressed = pressed_;
        // The wparam carries the pressed control's handle here, not the message's own wparam.
        DispatchEvent(pressed, message, static_cast<Word>(pressed), lparam);
        if (message == platform::WM_LBUTTONUP) ReleasePress(x, y, wparam, lparam);
        return;
    }

    ControlHandle hit = HitTest(host_, x, y);
    // The old control gets its leave before the new one gets its press or enter. A hovered control
    // that is now hidden gets no leave.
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
        if (hit && hit != hovered_) MouseEnter(hit, wparam);
        break;
    default:
        break;
    }
    // The hit control gets the raw message after the enter and press bookkeeping. hovered_ is
    // updated last, so MouseEnter can still read the previous control as the one the pointer came
    // from.
    if (hit) DispatchEvent(hit, message, wparam, lparam);
    hovered_ = hit;
}

// The mouse-up handler runs before capture is released and before the hit test. A click needs the
// pointer to still be over the pressed control when the button rises.
void InputRouter::ReleasePress(float x, float y, Word wparam, Word lparam) {
    ControlHandle pressed = pressed_;
    CallHostHandler(mouse_up_handler_, pressed, wparam, lparam);
    host_.window()->ReleaseCapture();
    // Hit-tested after the handler, which may have changed the tree.
    ControlHandle hit = HitTest(host_, x, y);
    if (hit == pressed) {
        DispatchEvent(pressed, EvClick, 0, 0);
        CallHostHandler(click_handler_, pressed, wparam, lparam);
    } else {
        if (IsVisible(pressed)) MouseLeave(pressed, wparam, hit);
        if (hit) {
            // MouseEnter reads hovered_ as the "from" control, so it briefly names the pressed
            // control.
            hovered_ = pressed;  // the control the mouse comes from
            MouseEnter(hit, wparam);
        }
    }
    // The press state is cleared only after every event has gone out, so handlers called above
    // still see the press.
    button_held_ = false;
    pressed_ = 0;
    hovered_ = hit;
}

void InputRouter::OnMouseMoveMessage(Word wparam, Word lparam) {
    WindowPort* window = host_.window();
    // The leave notice is asked for once per stay in the window. OnMouseLeaveMessage clears
    // tracking_, so the next move asks again.
    if (!tracking_ && window) {
        window->TrackMouseLeave();
        tracking_ = true;
    }
    OnMouse(platform::WM_MOUSEMOVE, wparam, lparam);
    // The cursor follows the control under the pointer, as a window system
    // asks for it on every move (border zones set their own).
    if (!host_.compositor().suspended() && window && host_.chrome().BorderZone(platform::WM_MOUSEMOVE, lparam) == 0) {
        // During a press the pressed control's cursor wins, even when the pointer is over another
        // control.
        Control* c = handles::FindControl(button_held_ ? pressed_ : hovered_);
        window->SetCursor(c && c->cursor() ? c->cursor() : default_cursor_);
    }
}

bool InputRouter::OnSetCursor(Word wparam) {
    WindowPort* window = host_.window();
    // Only a request for this window itself (wparam equals its id) is answered. False leaves other
    // requests to the default handling.
    if (!window || wparam != window->Id()) return false;
    Control* c = handles::FindControl(hovered_);
    window->SetCursor(c && c->cursor() ? c->cursor() : default_cursor_);
    return true;
}

void InputRouter::MouseLeave(ControlHandle control, Word wparam, ControlHandle towards) {
    DispatchEvent(control, EvMouseLeave, wparam, static_cast<Word>(towards));
    CallHostHandler(mouse_leave_handler_, control, wparam, static_cast<Word>(towards));
}

void InputRouter::MouseEnter(ControlHandle control, Word wparam) {
    ControlHandle from = hovered_;
    DispatchEvent(control, EvMouseEnter, wparam, static_cast<Word>(from));
    CallHostHandler(mouse_enter_handler_, control, wparam, static_cast<Word>(from));
    SetTip(control);
}

void InputRouter::LeftPress(ControlHandle hit, Word wparam, Word lparam) {
    WindowPort* window = host_.window();
    // A double click comes as a left press whose wparam is kDoubleClickMark, so it runs the whole
    // press path below too.
    bool double_click = wparam == kDoubleClickMark;
    window->TakeFocus();
    Control* c = handles::FindControl(hit);
    // A press is taken when the control answers EvPressQuery with anything but -1, or is
    // focusable. Otherwise the press goes to the window chrome and no capture starts.
    bool takes = hit && (DispatchEvent(hit, EvPressQuery, 0, 0) != -1 || (c && c->focusable()));
    if (!takes) {
        host_.chrome().OnPressOutsideControls(hit, double_click, lparam);
        return;
    }
    CallHostHandler(mouse_down_handler_, hit, wparam, lparam);
    button_held_ = true;
    pressed_ = hit;
    // The control is looked up again after the mouse-down handler, which may have changed or
    // destroyed it.
    c = handles::FindControl(hit);
    if (c && c->focusable() && focused_ != hit) {
        ControlHandle old = focused_;
        // focused_ changes before any event goes out, so both the losing and the gaining control
        // already see the new focus.
        focused_ = hit;
        if (old) {
            DispatchEvent(old, EvFocusLost, wparam, static_cast<Word>(hit));
            CallHostHandler(focus_lost_handler_, old, wparam, static_cast<Word>(hit));
        }
        DispatchEvent(hit, EvFocusGained, wparam, static_cast<Word>(old));
        CallHostHandler(focus_gained_handler_, hit, wparam, static_cast<Word>(old));
        keyboard_focus_ = 0;
    }
    if (double_click) CallHostHandler(double_click_handler_, hit, wparam, lparam);
    window->SetCapture();
}

void InputRouter::Click(ControlHandle control) {
    DispatchEvent(control, EvClick, 0, 0);
    CallHostHandler(click_handler_, control, 0, 0);
}

// The focused control sees the key first, and any answer other than -1 consumes it. Tab, Enter and
// Space are acted on only when it does not.
void InputRouter::OnKeyDown(unsigned message, Word key, Word lparam) {
    if (focused_ && DispatchEvent(focused_, message, key, lparam) != -1) return;

    if (key == platform::VK_TAB) {
        ControlHandle start = focused_ ? focused_ : host_.first_control();
        Control* top = handles::FindControl(start);
        if (!top) return;
        // Tab moves among top-level controls, so a focused child is first replaced by its
        // top-level ancestor.
        while (top->GetParent() != 0) {
            Control* p = handles::FindControl(top->GetParent());
            if (!p) break;
            top = p;
        }
        // One pass over the top-level controls after the start, wrapping,
        // ending with the start itself.
        ControlHandle origin = top->CreatedHandle();
        ControlHandle h = origin;
        do {
            Control* c = handles::FindControl(h);
            // A control with no next sibling wraps to the host's first control. For top-level A,
            // B, C with the start A, the candidates are B, C, then A. Frame buttons, and hidden,
            // unfocusable or disabled controls, are skipped.
            h = c && c->next_sibling() ? c->next_sibling() : host_.first_control();
            Control* candidate = handles::FindControl(h);
            if (candidate && candidate->visible() && candidate->focusable() &&
                candidate->kind() != ControlKind::kFrameButton && !candidate->disabled()) {
                if (focused_ != h) FocusControl(h, FocusBy::kKeyboard);
                return;
            }
        } while (h != origin && h != 0);
        return;
    }

    // Enter or Space clicks the focused control if it is visible and enabled, just as a mouse
    // click would.
    if (key == platform::VK_RETURN || key == platform::VK_SPACE) {
        Control* c = handles::FindControl(focused_);
        if (c && c->visible() && !c->disabled()) Click(focused_);
    }
}

bool InputRouter::OnSysChar(unsigned message, Word character, Word lparam) {
    // The focused control sees the character, but its answer does not stop the access-key search.
    if (focused_) DispatchEvent(focused_, message, character, lparam);
    auto lower = [](Word ch) { return static_cast<Word>(std::towlower(static_cast<wint_t>(ch))); };
    for (const auto& [control, key] : access_keys_) {
        // Matching ignores case, so a key registered as 's' also answers 'S'. The first visible,
        // enabled match in registration order takes it.
        if (lower(key) != lower(character)) continue;
        Control* c = handles::FindControl(control);
        if (!c || !c->visible() || c->disabled()) continue;
        Click(control);
        return true;
    }
    return false;
}

void InputRouter::DispatchToFocused(unsigned message, Word wparam, Word lparam) {
    if (focused_) DispatchEvent(focused_, message, wparam, lparam);
}

void InputRouter::OnActivate(Word wparam) {
    // The low 16 bits of wparam are zero on deactivation.
    bool active = (wparam & 0xFFFF) != 0;
    if (!active) {
        // hovered_ is kept here even though its control is told the pointer left.
        if (hovered_) DispatchEvent(hovered_, EvMouseLeave, 0, 0);
        if (button_held_) {
            // The press ends, but pressed_ is kept, so reactivation sends EvFocusGained to the
            // same control.
            DispatchEvent(pressed_, EvFocusLost, 0, 0);
            if (WindowPort* window = host_.window()) window->ReleaseCapture();
            button_held_ = false;
        }
    } else if (pressed_) {
        DispatchEvent(pressed_, EvFocusGained, 0, 0);
    }
}

void InputRouter::OnMouseLeaveMessage() {
    tracking_ = false;
    WindowPort* window = host_.window();
    // Capture is kept while a button is held, so the pressed control goes on getting the mouse
    // outside the window.
    if (window && !button_held_) window->ReleaseCapture();
    if (hovered_) {
        ControlHandle h = hovered_;
        DispatchEvent(h, EvMouseLeave, 0, 0);
        CallHostHandler(mouse_leave_handler_, h, 0, 0);
        hovered_ = 0;
        SetTip(0);
    }
}

// Each control has at most one access key. A character of 0 removes the control's entry, and a new
// character replaces the old one. The result is always true.
bool InputRouter::RegisterAccel(ControlHandle control, int character) {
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

void InputRouter::FocusControl(ControlHandle control, FocusBy by) {
    Control* c = handles::FindControl(control);
    // Requests for unusable controls, and for the control that already has focus, are ignored
    // without any event.
    if (!c || c->disabled() || !c->visible() || !c->focusable() || c->kind() == ControlKind::kFrameButton ||
        focused_ == control)
        return;
    ControlHandle old = focused_;
    focused_ = control;
    // keyboard_focus_ is cleared first and set again only for keyboard moves. No application focus
    // handlers run on this path, unlike a press.
    keyboard_focus_ = 0;
    if (old) DispatchEvent(old, EvFocusLost, 0, static_cast<Word>(control));
    if (by == FocusBy::kKeyboard) keyboard_focus_ = control;
    DispatchEvent(control, EvFocusGained, 0, static_cast<Word>(old));
}

bool InputRouter::DropFocus(ControlHandle control) {
    // No EvFocusLost is sent; the caller takes the focus away silently.
    if (control == 0 || focused_ != control) return false;
    focused_ = 0;
    return true;
}

void InputRouter::SetTip(ControlHandle control, std::optional<std::u16string> text) {
    WindowPort* window = host_.window();
    if (!window) return;
    // The host has one tool, so the old one is removed before any new one is set. Control 0, a
    // missing control or an empty tip leaves none.
    if (tool_shown_) {
        window->SetTool(std::nullopt, {});
        tool_shown_ = false;
    }
    Control* c = handles::FindControl(control);
    if (!c) return;
    std::u16string tip = text ? *text : c->TipText();
    if (tip.empty()) return;
    const RectF& b = c->bounds();
    // Half a pixel is added to each bound before Px, and the tool rectangle is built from whole
    // pixels.
    window->SetTool(RectF{float(Px(b.left + 0.5f)), float(Px(b.top + 0.5f)), float(Px(b.width + 0.5f)),
                          float(Px(b.height + 0.5f))},
                    tip);
    tool_shown_ = true;
}

void InputRouter::Forget(ControlHandle c) {
    if (pressed_ == c) {
        pressed_ = 0;
        // Capture is released only when this control held the press.
        if (button_held_ && host_.window()) host_.window()->ReleaseCapture();
        button_held_ = false;
    }
    if (focused_ == c) focused_ = 0;
    if (hovered_ == c) {
        hovered_ = 0;
        SetTip(0);
    }
    if (keyboard_focus_ == c) keyboard_focus_ = 0;
    std::erase_if(access_keys_, [c](const auto& e) { return e.first == c; });
}

void InputRouter::Reset() {
    WindowPort* window = host_.window();
    if (window) window->SetTool(std::nullopt, {});
    tool_shown_ = false;
    // Capture is released only if a press or leave tracking might still hold it.
    if (button_held_ || tracking_) {
        button_held_ = tracking_ = false;
        if (window) window->ReleaseCapture();
    }
    pressed_ = focused_ = hovered_ = keyboard_focus_ = 0;
    access_keys_.clear();
}

Word InputRouter::CallHostHandler(const Callback& handler, ControlHandle control, Word wparam, Word lparam) {
    WindowPort* window = host_.window();
    if (!handler || !window) return 0;
    Control* c = handles::FindControl(control);
    // The handler gets the window id, the control handle, wparam, lparam and the control's kind,
    // with 0 as the kind when the control is gone. The result is 0 when there is no handler or
    // window.
    return handler(window->Id(), static_cast<Word>(control), wparam, lparam, c ? static_cast<Word>(c->kind()) : 0);
}

}  // namespace vidmora::toolkit
