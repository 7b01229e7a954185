/*
 * Turns an event number and its two words into the typed record a control handler takes, by one
 * switch over platform messages and the toolkit's own numbers. Each case reads only the words its
 * event carries, and a number not listed decodes to std::monostate.
 */
#include "toolkit/core/control_events.h"

namespace vidmora::toolkit {
namespace {

// Builds every button and move event: the point comes from lparam, wparam becomes the key-state
// word, and double_click starts false.
MouseEvent Mouse(MouseButton button, Word wparam, Word lparam) {
    return {button, platform::XFromLParam(lparam), platform::YFromLParam(lparam), wparam, false};
}

// wparam becomes the key code or character, and lparam is kept whole as flags.
KeyEvent Key(KeyAction action, bool system, Word wparam, Word lparam) {
    return {action, static_cast<int>(wparam), system, lparam};
}

}  // namespace

DecodedEvent DecodeEvent(unsigned event, Word wparam, Word lparam, ControlHandle self,
                         ControlHandle keyboard_focus) {
    switch (event) {
    case platform::WM_CREATE: return SimpleEvent::kCreated;
    case platform::WM_DESTROY: return SimpleEvent::kDestroyed;
    case platform::WM_MOUSEMOVE: return MouseMove{Mouse(MouseButton::kNone, wparam, lparam)};
    case platform::WM_LBUTTONDOWN: {
        // Only a press carries the double-click mark.
        MouseEvent e = Mouse(MouseButton::kLeft, wparam, lparam);
        // All of wparam must equal kDoubleClickMark; any other word gives a plain MouseDown.
        e.double_click = wparam == kDoubleClickMark;
        if (e.double_click) return DoubleClick{e};
        return MouseDown{e};
    }
    case platform::WM_LBUTTONUP: return MouseUp{Mouse(MouseButton::kLeft, wparam, lparam)};
    case platform::WM_RBUTTONDOWN: return RightDown{Mouse(MouseButton::kRight, wparam, lparam)};
    case platform::WM_RBUTTONUP: return RightUp{Mouse(MouseButton::kRight, wparam, lparam)};
    case platform::WM_MOUSEWHEEL:
        // The wheel's wparam packs the delta with the key state, and only its low word is kept as
        // keys.
        return WheelEvent{platform::WheelDeltaFromWParam(static_cast<platform::WParam>(wparam)),
                          platform::XFromLParam(lparam), platform::YFromLParam(lparam),
                          static_cast<Word>(platform::LoWord(static_cast<platform::WParam>(wparam)))};
    case platform::WM_KEYDOWN: return Key(KeyAction::kDown, false, wparam, lparam);
    case platform::WM_KEYUP: return Key(KeyAction::kUp, false, wparam, lparam);
    case platform::WM_CHAR: return Key(KeyAction::kChar, false, wparam, lparam);
    case platform::WM_SYSKEYDOWN: return Key(KeyAction::kDown, true, wparam, lparam);
    case platform::WM_SYSKEYUP: return Key(KeyAction::kUp, true, wparam, lparam);
    case platform::WM_SYSCHAR: return Key(KeyAction::kChar, true, wparam, lparam);
    case platform::WM_TIMER: return TimerTick{wparam};
    case EvFocusGained:
        // by_keyboard is true only when self is nonzero and is the control the host last focused
        // by keyboard; lparam is the control the focus came from.
        return FocusEvent{true, self != 0 && keyboard_focus == self, static_cast<ControlHandle>(lparam)};
    case EvFocusLost: return FocusEvent{false, false, static_cast<ControlHandle>(lparam)};
    case EvMouseEnter: return MouseEnter{CrossingEvent{static_cast<ControlHandle>(lparam), wparam}};
    case EvMouseLeave: return MouseLeave{CrossingEvent{static_cast<ControlHandle>(lparam), wparam}};
    case EvClick: return SimpleEvent::kClick;
    // wparam is the width and lparam the height: 200 and 40 give SizeChanged{{200, 40}}.
    case EvSizeChanged: return SizeChanged{{static_cast<int>(wparam), static_cast<int>(lparam)}};
    case EvHidden: return SimpleEvent::kHidden;
    case EvShown: return SimpleEvent::kShown;
    case EvMoved: return SimpleEvent::kMoved;
    case EvAlphaChanged: return AlphaChanged{static_cast<int>(lparam)};
    case EvFullRedraw: return SimpleEvent::kFullRedraw;
    case EvTransitionStart: return SimpleEvent::kTransitionStart;
    case EvTransitionEnd: return SimpleEvent::kTransitionEnd;
    default: return std::monostate{};
    }
}

}  // namespace vidmora::toolkit
