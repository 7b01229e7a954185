// The input part of a host window: turns the window's mouse, keyboard and
// focus messages into control events. It hit-tests the control tree, keeps
// which control is hovered, pressed (with the pointer captured) and focused,
// moves the focus with Tab, turns Space and Enter on the focused control and
// access keys into clicks, shows the hovered control's tooltip, and calls
// the application's input handlers.
//
// Thread contract: used only on the host window's thread.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/messages.h"
#include "toolkit/core/callback.h"
#include "toolkit/core/handles.h"

namespace vidmora::toolkit {

class HostWindow;

// How the focus moved to a control.
enum class FocusBy { kProgram, kKeyboard };

class InputRouter {
public:
    explicit InputRouter(HostWindow& host) : host_(host) {}

    // Mouse messages of the client area (move, left and right buttons).
    void OnMouse(unsigned message, Word wparam, Word lparam);
    // A move also asks for the leave notice and sets the cursor.
    void OnMouseMoveMessage(Word wparam, Word lparam);
    void OnMouseLeaveMessage();
    void OnKeyDown(unsigned message, Word key, Word lparam);
    // An access key (Alt + character): true when a control took it.
    bool OnSysChar(unsigned message, Word character, Word lparam);
    // Keys, characters, input-method text and the wheel go to the focused control.
    void DispatchToFocused(unsigned message, Word wparam, Word lparam);
    void OnActivate(Word wparam);
    // WM_SETCURSOR for the window itself: the hovered control's cursor.
    bool OnSetCursor(Word wparam);

    bool RegisterAccel(ControlHandle control, int character);
    void FocusControl(ControlHandle control, FocusBy by);
    // Takes the focus from a control (it was disabled); true when it had it.
    bool DropFocus(ControlHandle control);
    // Registers the one tool of this host for a control, with a text or
    // (nullopt) the control's own tip text; control 0 removes it.
    void SetTip(ControlHandle control, std::optional<std::u16string> text = std::nullopt);
    // Forgets a control that is being destroyed.
    void Forget(ControlHandle control);
    // Forgets everything and releases the pointer (the host detaches).
    void Reset();

    void SetDefaultCursor(int cursor) { default_cursor_ = cursor; }
    void SetMouseDownHandler(Callback h) { mouse_down_handler_ = std::move(h); }
    void SetMouseUpHandler(Callback h) { mouse_up_handler_ = std::move(h); }
    void SetClickHandler(Callback h) { click_handler_ = std::move(h); }
    void SetDoubleClickHandler(Callback h) { double_click_handler_ = std::move(h); }
    void SetRightDownHandler(Callback h) { right_down_handler_ = std::move(h); }
    void SetRightUpHandler(Callback h) { right_up_handler_ = std::move(h); }
    void SetMouseLeaveHandler(Callback h) { mouse_leave_handler_ = std::move(h); }
    void SetMouseEnterHandler(Callback h) { mouse_enter_handler_ = std::move(h); }
    void SetFocusGainedHandler(Callback h) { focus_gained_handler_ = std::move(h); }
    void SetFocusLostHandler(Callback h) { focus_lost_handler_ = std::move(h); }

    ControlHandle focused() const { return focused_; }
    ControlHandle hovered() const { return hovered_; }
    ControlHandle pressed() const { return pressed_; }
    bool button_held() const { return button_held_; }
    // The control the focus last moved to by keyboard (0 after a press).
    ControlHandle keyboard_focus() const { return keyboard_focus_; }
    const std::vector<std::pair<ControlHandle, int>>& access_keys() const { return access_keys_; }
    int default_cursor() const { return default_cursor_; }

private:
    void MouseEnter(ControlHandle control, Word wparam);
    void MouseLeave(ControlHandle control, Word wparam, ControlHandle towards);
    void LeftPress(ControlHandle hit, Word wparam, Word lparam);
    void ReleasePress(float x, float y, Word wparam, Word lparam);
    void Click(ControlHandle control);
    Word CallHostHandler(const Callback& handler, ControlHandle control, Word wparam, Word lparam);

    HostWindow& host_;
    ControlHandle focused_ = 0;
    ControlHandle hovered_ = 0;
    ControlHandle pressed_ = 0;
    bool button_held_ = false;
    ControlHandle keyboard_focus_ = 0;
    bool tracking_ = false;
    bool tool_shown_ = false;
    int default_cursor_ = platform::IDC_ARROW;
    std::vector<std::pair<ControlHandle, int>> access_keys_;

    Callback mouse_down_handler_;
    Callback mouse_up_handler_;
    Callback click_handler_;
    Callback double_click_handler_;
    Callback right_down_handler_;
    Callback right_up_handler_;
    Callback mouse_enter_handler_;
    Callback mouse_leave_handler_;
    Callback focus_gained_handler_;
    Callback focus_lost_handler_;
};

}  // namespace vidmora::toolkit
