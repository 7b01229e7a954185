// The typed events a control class handles, and the enums that name the
// kinds, styles and modes of controls.
//
// Events travel between the host window, controls and the application as
// numbers with two word-sized parameters (messages.h), because application
// handlers and cross-thread relays are keyed by those numbers. A control
// class never reads those words: the base Control decodes each event once
// (DecodeEvent below) into one of these records and calls the matching
// typed handler.
//
// Stateless; safe from any thread.
#pragma once

#include <optional>
#include <variant>

#include "toolkit/core/handles.h"
#include "toolkit/core/messages.h"

namespace vidmora::toolkit {

// The control classes the toolkit itself looks at, by their kind number.
enum class ControlKind : int {
    kNone = 0,
    kFrameButton = 1,
    kImageButtonNew = 2,
    kTextLabel = 3,
    kImage = 4,
    kImageButton = 6,
    kListView = 8,
    kEditBox = 9,
    kOptionButton = 11,
    kProgressBar = 12,
    kScrollBar = 19,
    kMenuItem = 20,
    // Draws nothing of its own: gets a 1 x 1 surface that is never composed.
    kSurfaceless = 21,
};

// How a control shows a new look: at once (no frames) or over frames.
enum class TransitionStyle { kCrossFade = 0, kSlideDown = 1, kSlideUp = 2, kSlideRight = 3, kSlideLeft = 4 };

enum class Visibility { kHidden, kShown };
enum class Focusability { kNotFocusable, kFocusable };
// Whether a change is composed and shown at once or left for a later redraw.
enum class Redraw { kLater, kNow };
// Where ZOrder puts a control among its siblings.
enum class ZPosition { kTop = 0, kBottom = 2 };

// The look a button shows; ButtonBase drives it.
enum class ButtonState : int { kNormal = 0, kHover = 1, kPressed = 2 };

enum class MouseButton { kNone, kLeft, kRight };

// A mouse event at a point of the host window's client area.
struct MouseEvent {
    MouseButton button = MouseButton::kNone;
    int x = 0;
    int y = 0;
    // The key and button state word the message carried.
    Word keys = 0;
    bool double_click = false;
    bool operator==(const MouseEvent&) const = default;
};

struct WheelEvent {
    // Positive away from the user, in multiples of 120 per notch.
    int delta = 0;
    int x = 0;
    int y = 0;
    Word keys = 0;
    bool operator==(const WheelEvent&) const = default;
};

// The pointer came onto a control or left it; `other` is the control it came
// from or goes to (0 = none or outside).
struct CrossingEvent {
    ControlHandle other = 0;
    Word keys = 0;
    bool operator==(const CrossingEvent&) const = default;
};

enum class KeyAction { kDown, kUp, kChar };

struct KeyEvent {
    KeyAction action = KeyAction::kDown;
    // The virtual-key code (kDown, kUp) or the UTF-16 character (kChar).
    int key = 0;
    // A system key: with Alt held (access keys, window commands).
    bool system = false;
    // Repeat count and scan code, as the message carried them.
    Word flags = 0;
    bool operator==(const KeyEvent&) const = default;
};

struct FocusEvent {
    bool gained = false;
    // Focus moved by the keyboard (Tab), not by a press or a program.
    bool by_keyboard = false;
    // The control the focus came from (gained) or goes to (lost); 0 = none.
    ControlHandle other = 0;
    bool operator==(const FocusEvent&) const = default;
};

struct SizeEvent {
    int width = 0;
    int height = 0;
    bool operator==(const SizeEvent&) const = default;
};

// The typed events that need no more than the numbers to decode. Events the
// base answers from state (paint, queries, transitions) are not among them;
// Control decodes those itself.
enum class SimpleEvent {
    kCreated,
    kDestroyed,
    kClick,
    kShown,
    kHidden,
    kMoved,
    kFullRedraw,
    kTransitionStart,
    kTransitionEnd,
};

struct MouseDown { MouseEvent event; bool operator==(const MouseDown&) const = default; };
struct MouseUp { MouseEvent event; bool operator==(const MouseUp&) const = default; };
struct MouseMove { MouseEvent event; bool operator==(const MouseMove&) const = default; };
struct DoubleClick { MouseEvent event; bool operator==(const DoubleClick&) const = default; };
struct RightDown { MouseEvent event; bool operator==(const RightDown&) const = default; };
struct RightUp { MouseEvent event; bool operator==(const RightUp&) const = default; };
struct MouseEnter { CrossingEvent event; bool operator==(const MouseEnter&) const = default; };
struct MouseLeave { CrossingEvent event; bool operator==(const MouseLeave&) const = default; };
struct SizeChanged { SizeEvent event; bool operator==(const SizeChanged&) const = default; };
struct AlphaChanged { int alpha = 0; bool operator==(const AlphaChanged&) const = default; };
struct TimerTick { Word id = 0; bool operator==(const TimerTick&) const = default; };

// One decoded event; std::monostate for numbers that have no typed form.
using DecodedEvent = std::variant<std::monostate, MouseDown, MouseUp, MouseMove, DoubleClick, RightDown,
                                  RightUp, WheelEvent, MouseEnter, MouseLeave, KeyEvent, FocusEvent,
                                  SizeChanged, AlphaChanged, TimerTick, SimpleEvent>;

// Decodes an event number and its words. `keyboard_focus` is the control the
// host last focused by keyboard, which tells a keyboard focus change from a
// press; `self` is the control the event is for.
DecodedEvent DecodeEvent(unsigned event, Word wparam, Word lparam, ControlHandle self = 0,
                         ControlHandle keyboard_focus = 0);

}  // namespace vidmora::toolkit
