// The decoding of numbered events into typed ones, and the typed handler of
// the base control that each number reaches.
#include "toolkit/core/control_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/memory_host_fixture.h"
#include "toolkit/core/control.h"

namespace vidmora::toolkit::testing {
namespace {

// Handles used only by the decoding test: kSelf is the control the event is decoded for, kOther
// any other control.
constexpr ControlHandle kSelf = 0x1000;
constexpr ControlHandle kOther = 0x2000;

// DecodeEvent takes an event number, its two words, the receiving control and the control with
// keyboard focus, and yields a DecodedEvent variant; a number with no typed form gives
// std::monostate.
TEST(DecodeEvent, NumbersAndWordsBecomeTypedEventsWithTheirFields) {
    // MakeLParam packs x and y into one word. The negative pair checks that the coordinates come
    // back signed, as -5 and -7.
    const Word at_12_34 = platform::MakeLParam(12, 34);
    const Word at_minus = platform::MakeLParam(-5, -7);
    struct Case {
        const char* name;
        unsigned event;
        Word wparam, lparam;
        // For a focus gain, keyboard_focus equal to the receiving control marks the gain as by
        // keyboard, and the handle taken from lparam is then 0. Any other value leaves the mark
        // off. A focus loss is not marked even when keyboard_focus equals the receiving control.
        ControlHandle keyboard_focus;
        // Worked example: a left press with kDoubleClickMark in wparam decodes as DoubleClick with
        // its double flag set, while a release with the same mark stays a MouseUp with the flag
        // false. The wheel delta -240 and MK_CONTROL are both unpacked from a single wparam built
        // by MakeWParam.
        DecodedEvent expected;
    } cases[] = {
        {"move", platform::WM_MOUSEMOVE, platform::MK_LBUTTON, at_12_34, 0,
         MouseMove{{MouseButton::kNone, 12, 34, platform::MK_LBUTTON, false}}},
        {"press", platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, at_12_34, 0,
         MouseDown{{MouseButton::kLeft, 12, 34, platform::MK_LBUTTON, false}}},
        {"press left of and above the window", platform::WM_LBUTTONDOWN, 0, at_minus, 0,
         MouseDown{{MouseButton::kLeft, -5, -7, 0, false}}},
        {"double click is a press with the mark", platform::WM_LBUTTONDOWN, kDoubleClickMark, at_12_34, 0,
         DoubleClick{{MouseButton::kLeft, 12, 34, kDoubleClickMark, true}}},
        {"release", platform::WM_LBUTTONUP, 0, at_12_34, 0, MouseUp{{MouseButton::kLeft, 12, 34, 0, false}}},
        {"a release with the mark is no double click", platform::WM_LBUTTONUP, kDoubleClickMark, at_12_34, 0,
         MouseUp{{MouseButton::kLeft, 12, 34, kDoubleClickMark, false}}},
        {"right press", platform::WM_RBUTTONDOWN, platform::MK_RBUTTON, at_12_34, 0,
         RightDown{{MouseButton::kRight, 12, 34, platform::MK_RBUTTON, false}}},
        {"right release", platform::WM_RBUTTONUP, 0, at_12_34, 0, RightUp{{MouseButton::kRight, 12, 34, 0, false}}},
        {"wheel towards the user", platform::WM_MOUSEWHEEL,
         static_cast<Word>(platform::MakeWParam(platform::MK_CONTROL, -240)), at_12_34, 0,
         WheelEvent{-240, 12, 34, platform::MK_CONTROL}},
        {"key down", platform::WM_KEYDOWN, platform::VK_TAB, 0x000F0001, 0,
         KeyEvent{KeyAction::kDown, platform::VK_TAB, false, 0x000F0001}},
        {"key up", platform::WM_KEYUP, platform::VK_SPACE, 0, 0, KeyEvent{KeyAction::kUp, platform::VK_SPACE, false, 0}},
        {"character", platform::WM_CHAR, u'中', 0, 0, KeyEvent{KeyAction::kChar, u'中', false, 0}},
        {"system key down", platform::WM_SYSKEYDOWN, 'P', 0, 0, KeyEvent{KeyAction::kDown, 'P', true, 0}},
        {"system key up", platform::WM_SYSKEYUP, 'P', 0, 0, KeyEvent{KeyAction::kUp, 'P', true, 0}},
        {"access key", platform::WM_SYSCHAR, 'p', 0, 0, KeyEvent{KeyAction::kChar, 'p', true, 0}},
        {"focus by a press", EvFocusGained, 0, static_cast<Word>(kOther), 0, FocusEvent{true, false, kOther}},
        {"focus by Tab", EvFocusGained, 0, 0, kSelf, FocusEvent{true, true, 0}},
        {"another control was focused by Tab", EvFocusGained, 0, 0, kOther, FocusEvent{true, false, 0}},
        {"focus lost", EvFocusLost, 0, static_cast<Word>(kOther), kSelf, FocusEvent{false, false, kOther}},
        {"enter", EvMouseEnter, platform::MK_LBUTTON, static_cast<Word>(kOther), 0,
         MouseEnter{{kOther, platform::MK_LBUTTON}}},
        {"leave", EvMouseLeave, 0, static_cast<Word>(kOther), 0, MouseLeave{{kOther, 0}}},
        {"size", EvSizeChanged, 120, 40, 0, SizeChanged{{120, 40}}},
        {"alpha", EvAlphaChanged, 0, 128, 0, AlphaChanged{128}},
        {"timer", platform::WM_TIMER, 77, 0, 0, TimerTick{77}},
        {"create", platform::WM_CREATE, 1, 2, 0, SimpleEvent::kCreated},
        {"destroy", platform::WM_DESTROY, 0, 0, 0, SimpleEvent::kDestroyed},
        {"click", EvClick, 0, 0, 0, SimpleEvent::kClick},
        {"shown", EvShown, 0, 0, 0, SimpleEvent::kShown},
        {"hidden", EvHidden, 0, 0, 0, SimpleEvent::kHidden},
        {"moved", EvMoved, 0, 0, 0, SimpleEvent::kMoved},
        {"full redraw", EvFullRedraw, 0, 0, 0, SimpleEvent::kFullRedraw},
        {"transition start", EvTransitionStart, 0, 0, 0, SimpleEvent::kTransitionStart},
        {"transition end", EvTransitionEnd, 0, 0, 0, SimpleEvent::kTransitionEnd},
        {"group select has no typed form", EvGroupSelect, 1, 2, 0, std::monostate{}},
        {"an unknown number", 9999, 1, 2, 0, std::monostate{}},
    };
    // Every case is decoded as if sent to kSelf; the case name is printed on a mismatch.
    for (const Case& c : cases)
        EXPECT_EQ(DecodeEvent(c.event, c.wparam, c.lparam, kSelf, c.keyboard_focus), c.expected) << c.name;
}

// A control that records which typed handler each event reached, with the
// fields it saw.
class Recorder : public Control {
public:
    std::string seen;  // the last handler reached
    // log keeps every handler reached, in order, across events; seen holds only the latest one.
    std::vector<std::string> log;
    // handle is what each typed handler returns. The dispatch test flips it per call so it can see
    // both the handled answer and the not-handled answer.
    bool handle = true;

protected:
    // Stores the handler's name in seen and appends it to log, then answers with handle.
    bool Note(std::string what) {
        seen = what;
        log.push_back(std::move(what));
        return handle;
    }
    // Formats a mouse event's position as "x,y", the form the expected handler names use.
    static std::string At(const MouseEvent& e) { return std::to_string(e.x) + "," + std::to_string(e.y); }
    bool OnCreated() override { return Note("created"); }
    bool OnDestroyed() override { return Note("destroyed"); }
    bool OnPaintRequested() override { return Note("paint"); }
    bool OnMouseDown(const MouseEvent& e) override { return Note("down " + At(e)); }
    bool OnMouseUp(const MouseEvent& e) override { return Note("up " + At(e)); }
    bool OnMouseMove(const MouseEvent& e) override { return Note("move " + At(e)); }
    bool OnDoubleClick(const MouseEvent& e) override { return Note("double " + At(e)); }
    bool OnRightDown(const MouseEvent& e) override { return Note("right down " + At(e)); }
    bool OnRightUp(const MouseEvent& e) override { return Note("right up " + At(e)); }
    bool OnWheel(const WheelEvent& e) override { return Note("wheel " + std::to_string(e.delta)); }
    bool OnMouseEnter(const CrossingEvent&) override { return Note("enter"); }
    bool OnMouseLeave(const CrossingEvent&) override { return Note("leave"); }
    bool OnKey(const KeyEvent& e) override {
        // Indexed by the numeric value of KeyAction, so this relies on kDown, kUp and kChar being
        // 0, 1 and 2 in that order. The key is printed as a number, so VK_RETURN shows as 13 in
        // the expected names.
        const char* action[] = {"down", "up", "char"};
        return Note(std::string("key ") + action[static_cast<int>(e.action)] + " " + std::to_string(e.key) +
                    (e.system ? " system" : ""));
    }
    // Only the direction and the keyboard mark are recorded; the other control's handle is not.
    bool OnFocus(const FocusEvent& e) override {
        return Note(std::string(e.gained ? "focus gained" : "focus lost") + (e.by_keyboard ? " by keyboard" : ""));
    }
    bool OnClick() override { return Note("click"); }
    bool OnSizeChanged(const SizeEvent& e) override {
        return Note("size " + std::to_string(e.width) + "x" + std::to_string(e.height));
    }
    bool OnShown() override { return Note("shown"); }
    bool OnHidden() override { return Note("hidden"); }
    bool OnMoved() override { return Note("moved"); }
    bool OnAlphaChanged(int alpha) override { return Note("alpha " + std::to_string(alpha)); }
    bool OnFullRedraw() override { return Note("full redraw"); }
    bool OnTimer(Word id) override { return Note("timer " + std::to_string(id)); }
    bool OnTransitionStart() override { return Note("transition start"); }
    bool OnTransitionEnd() override { return Note("transition end"); }
    // Events with no typed handler end up here. Unlike the typed handlers it returns the answer
    // word itself: 7 when handling and -1 otherwise.
    Word OnOtherEvent(unsigned event, Word, Word) override {
        Note("other " + std::to_string(event));
        return handle ? 7 : -1;
    }
};

using TypedHandlers = MemoryHostTest;

// Dispatching a number to a created Recorder must reach the typed handler named in the table. A
// typed handler that returns true makes the dispatch answer 0, one that returns false makes it
// answer -1, and OnOtherEvent's own word is passed through.
TEST_F(TypedHandlers, EachNumberReachesItsHandlerAndTheAnswerKeepsTheNotHandledRule) {
    Recorder r;
    ASSERT_NE(r.Create(window.get(), {10, 10, 40, 40}, ControlKind::kTextLabel), 0u);
    // Events are dispatched straight to this handle instead of going through the window's input
    // routing, so focus and hit-testing play no part.
    const ControlHandle self = r.CreatedHandle();
    // A left press with kDoubleClickMark reaches OnDoubleClick rather than OnMouseDown. The last
    // row, EvGroupSelect, reaches OnOtherEvent, and its expected name carries its event number.
    struct Case {
        unsigned event;
        Word wparam, lparam;
        const char* handler;
    } cases[] = {
        {platform::WM_CREATE, 0, 0, "created"},
        {platform::WM_PAINT, 0, 0, "paint"},
        {platform::WM_LBUTTONDOWN, 0, platform::MakeLParam(3, 4), "down 3,4"},
        {platform::WM_LBUTTONDOWN, kDoubleClickMark, platform::MakeLParam(3, 4), "double 3,4"},
        {platform::WM_LBUTTONUP, 0, platform::MakeLParam(5, 6), "up 5,6"},
        {platform::WM_MOUSEMOVE, 0, platform::MakeLParam(7, 8), "move 7,8"},
        {platform::WM_RBUTTONDOWN, 0, platform::MakeLParam(1, 2), "right down 1,2"},
        {platform::WM_RBUTTONUP, 0, platform::MakeLParam(1, 2), "right up 1,2"},
        {platform::WM_MOUSEWHEEL, static_cast<Word>(platform::MakeWParam(0, 120)), 0, "wheel 120"},
        {platform::WM_KEYDOWN, platform::VK_RETURN, 0, "key down 13"},
        {platform::WM_KEYUP, platform::VK_RETURN, 0, "key up 13"},
        {platform::WM_CHAR, 'a', 0, "key char 97"},
        {platform::WM_SYSCHAR, 'a', 0, "key char 97 system"},
        {EvFocusGained, 0, 0, "focus gained"},
        {EvFocusLost, 0, 0, "focus lost"},
        {EvMouseEnter, 0, 0, "enter"},
        {EvMouseLeave, 0, 0, "leave"},
        {EvClick, 0, 0, "click"},
        {EvSizeChanged, 30, 20, "size 30x20"},
        {EvShown, 0, 0, "shown"},
        {EvHidden, 0, 0, "hidden"},
        {EvMoved, 0, 0, "moved"},
        {EvAlphaChanged, 0, 99, "alpha 99"},
        {EvFullRedraw, 0, 0, "full redraw"},
        {platform::WM_TIMER, 5, 0, "timer 5"},
        {EvTransitionStart, 0, 0, "transition start"},
        {EvTransitionEnd, 0, 0, "transition end"},
        {EvGroupSelect, 0, 0, "other 10249"},
    };
    for (const Case& c : cases) {
        // seen is cleared before each event, so a handler that is never reached leaves it empty
        // and the check fails.
        r.handle = true;
        r.seen.clear();
        Word handled = DispatchEvent(self, c.event, c.wparam, c.lparam);
        EXPECT_EQ(r.seen, c.handler) << c.event;
        // Handled typed events answer 0; only the OnOtherEvent row answers 7.
        EXPECT_EQ(handled, c.event == EvGroupSelect ? 7 : 0) << c.handler;
        r.handle = false;
        // The same event is sent again with handle false, and every row, the other-event row
        // included, must answer -1.
        EXPECT_EQ(DispatchEvent(self, c.event, c.wparam, c.lparam), -1) << c.handler;
    }
}

// A press inside a, which lies at (10, 10, 40, 40), gives it the focus; the press and release then
// give a click. Tab afterwards moves the focus on to b.
TEST_F(TypedHandlers, TabFocusIsToldFromAPress) {
    Recorder a, b;
    ASSERT_NE(a.Create(window.get(), {10, 10, 40, 40}, ControlKind::kTextLabel), 0u);
    ASSERT_NE(b.Create(window.get(), {60, 10, 40, 40}, ControlKind::kTextLabel), 0u);
    // Clearing the log drops what creation recorded, so only the press and release are compared.
    a.log.clear();
    window->Send(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, platform::MakeLParam(20, 20));
    window->Send(platform::WM_LBUTTONUP, 0, platform::MakeLParam(20, 20));
    // The focus gain from a press arrives before the press itself and carries no keyboard mark.
    EXPECT_EQ(a.log, (std::vector<std::string>{"focus gained", "down 20,20", "up 20,20", "click"}));
    a.handle = false;  // lets Tab on to the host
    window->Send(platform::WM_KEYDOWN, platform::VK_TAB, 0);
    // b's gain from Tab is marked as by keyboard, while a's loss carries no mark.
    EXPECT_EQ(b.seen, "focus gained by keyboard");
    EXPECT_EQ(a.seen, "focus lost");
}

// Query events are answered from overridable members of the control class instead of from typed
// handlers.
TEST_F(TypedHandlers, QueriesAreAnsweredFromTheClassState) {
    class Answering : public Control {
    protected:
        // When true, TakesPress and DrawsDisabledLook make the press and disabled-look queries
        // answer 0, and FocusAnswer's true makes the focus query answer 1.
        bool TakesPress() const override { return true; }
        bool DrawsDisabledLook() const override { return true; }
        std::optional<bool> FocusAnswer() const override { return true; }
    };
    Answering answering;
    Recorder plain;
    ASSERT_NE(answering.Create(window.get(), {10, 10, 40, 40}, ControlKind::kTextLabel), 0u);
    ASSERT_NE(plain.Create(window.get(), {60, 10, 40, 40}, ControlKind::kTextLabel), 0u);
    // Recorder overrides none of these members, so each query to it answers -1, the not-handled
    // value.
    for (unsigned query : {EvPressQuery, EvDisabledLookQuery}) {
        EXPECT_EQ(DispatchEvent(answering.CreatedHandle(), query), 0) << query;
        EXPECT_EQ(DispatchEvent(plain.CreatedHandle(), query), -1) << query;
    }
    EXPECT_EQ(DispatchEvent(answering.CreatedHandle(), EvFocusQuery), 1);
    EXPECT_EQ(DispatchEvent(plain.CreatedHandle(), EvFocusQuery), -1);
    // After the focus query, IsFocused follows the control's own answer: true for the answering
    // control and false for the plain one.
    EXPECT_TRUE(answering.IsFocused()) << "the class's answer wins over the host's";
    EXPECT_FALSE(plain.IsFocused());
}

}  // namespace
}  // namespace vidmora::toolkit::testing
