// The shared button behaviour, driven through a host's real input routing:
// sequences of mouse and keyboard input against the clicks they give and the
// look the button ends in.
#include "toolkit/controls/button_behaviour.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/memory_host_fixture.h"

namespace vidmora::toolkit::testing {
namespace {

// A button that counts its activations and remembers each look it drew.
class ProbeButton : public ButtonBase {
public:
    // Fades{3, 4} sets the frame counts that the fade test checks: 3 frames when the hover look
    // fades in and 4 when it fades out.
    ProbeButton() : ButtonBase(Fades{3, 4}) {}
    int activations = 0;
    std::vector<ButtonState> painted;

protected:
    // Records drawn_state() at each paint. The fade test can then check the whole sequence of
    // looks, starting with the normal look painted during SetUp's Pump.
    void OnPaint(PaintContext&) override { painted.push_back(drawn_state()); }
    // Counts activations; the table compares this count with each case's clicks.
    void OnActivated() override { ++activations; }
};

// One step of input, in client coordinates of a 400 x 300 window whose
// button lies at (50, 50, 100, 40).
enum class Step { kMoveIn, kMoveOut, kPress, kRelease, kReleaseOut, kDoubleClick, kRightPress, kRightRelease,
                  kSpaceDown, kSpaceUp, kEnterDown, kEnterUp, kLeaveWindow, kDisable };

class ButtonBehaviour : public MemoryHostTest {
protected:
    void SetUp() override {
        MemoryHostTest::SetUp();
        // Create must return a nonzero handle. The Pump then runs pending work, so the first paint
        // happens before any step is sent.
        ASSERT_NE(button.Create(window.get(), {50, 50, 100, 40}, ControlKind::kImageButton), 0u);
        window->Pump();
    }
    void TearDown() override {
        button.Destroy();
        MemoryHostTest::TearDown();
    }
    void Run(Step step) {
        // (60, 60) lies inside the button and (300, 200) lies outside it but still inside the
        // window.
        const Word in = platform::MakeLParam(60, 60), out = platform::MakeLParam(300, 200);
        switch (step) {
        case Step::kMoveIn: window->Send(platform::WM_MOUSEMOVE, 0, in); break;
        case Step::kMoveOut: window->Send(platform::WM_MOUSEMOVE, 0, out); break;
        case Step::kPress: window->Send(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, in); break;
        case Step::kRelease: window->Send(platform::WM_LBUTTONUP, 0, in); break;
        case Step::kReleaseOut: window->Send(platform::WM_LBUTTONUP, 0, out); break;
        case Step::kDoubleClick: window->Send(platform::WM_LBUTTONDBLCLK, platform::MK_LBUTTON, in); break;
        case Step::kRightPress: window->Send(platform::WM_RBUTTONDOWN, platform::MK_RBUTTON, in); break;
        case Step::kRightRelease: window->Send(platform::WM_RBUTTONUP, 0, in); break;
        // Key steps carry no coordinates. They reach the button only when it has keyboard focus,
        // which a press gives it, as the "keys without focus" case shows.
        case Step::kSpaceDown: window->Send(platform::WM_KEYDOWN, platform::VK_SPACE, 0); break;
        case Step::kSpaceUp: window->Send(platform::WM_KEYUP, platform::VK_SPACE, 0); break;
        case Step::kEnterDown: window->Send(platform::WM_KEYDOWN, platform::VK_RETURN, 0); break;
        case Step::kEnterUp: window->Send(platform::WM_KEYUP, platform::VK_RETURN, 0); break;
        case Step::kLeaveWindow: window->Send(platform::WM_MOUSELEAVE, 0, 0); break;
        // Disabling acts on the button directly instead of going through the window's input
        // routing.
        case Step::kDisable: button.Disabled(true); break;
        }
        // Every step ends with a Pump, so queued work such as repaints is done before the next
        // step or check.
        window->Pump();
    }

    ProbeButton button;
};

TEST_F(ButtonBehaviour, InputSequencesGiveTheirClicksAndLooks) {
    using enum Step;
    using S = ButtonState;
    // clicks is the expected activation count, look the drawn state after the last step, and held
    // what button.held() must report. Worked example: in the Space case the mouse click gives one
    // activation and the focus, then Space down gives a second activation at once and leaves the
    // look pressed and held until Space up.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int clicks;
        S look;
        bool held;
    } cases[] = {
        {"hover", {kMoveIn}, 0, S::kHover, false},
        {"hover and leave", {kMoveIn, kMoveOut}, 0, S::kNormal, false},
        {"pointer leaves the window", {kMoveIn, kLeaveWindow}, 0, S::kNormal, false},
        {"press shows pressed", {kMoveIn, kPress}, 0, S::kPressed, true},
        {"press and release on it clicks", {kMoveIn, kPress, kRelease}, 1, S::kHover, false},
        {"a press without a move first", {kPress, kRelease}, 1, S::kHover, false},
        {"release elsewhere does not click", {kMoveIn, kPress, kMoveOut, kReleaseOut}, 0, S::kNormal, false},
        {"captured: moving off and back keeps the press", {kMoveIn, kPress, kMoveOut, kMoveIn, kRelease}, 1,
         S::kHover, false},
        {"double click presses, its release clicks", {kMoveIn, kDoubleClick, kRelease}, 1, S::kHover, false},
        {"two clicks", {kMoveIn, kPress, kRelease, kPress, kRelease}, 2, S::kHover, false},
        {"right button does nothing", {kMoveIn, kRightPress, kRightRelease}, 0, S::kHover, false},
        {"Space on the focused button clicks on the press", {kMoveIn, kPress, kRelease, kSpaceDown}, 2,
         S::kPressed, true},
        {"Space released shows the hover look again", {kMoveIn, kPress, kRelease, kSpaceDown, kSpaceUp}, 2,
         S::kHover, false},
        {"Enter clicks too", {kMoveIn, kPress, kRelease, kMoveOut, kEnterDown, kEnterUp}, 2, S::kNormal, false},
        {"keys without focus do nothing", {kMoveIn, kSpaceDown, kSpaceUp}, 0, S::kHover, false},
        {"a disabled button is not hit", {kDisable, kMoveIn, kPress, kRelease}, 0, S::kNormal, false},
        {"a disabled button ignores keys", {kMoveIn, kPress, kRelease, kDisable, kSpaceDown}, 1, S::kNormal,
         false},
    };
    for (const Case& c : cases) {
        // SetUp and TearDown are called by hand around each case, so every case starts from a
        // newly created button.
        SetUp();
        for (Step s : c.steps) Run(s);
        EXPECT_EQ(button.activations, c.clicks) << c.name;
        EXPECT_EQ(button.drawn_state(), c.look) << c.name;
        EXPECT_EQ(button.held(), c.held) << c.name;
        // Fails only when the host still holds the mouse capture in a case that expects the button
        // to be released; a held case does not require the capture.
        EXPECT_FALSE(host->input().button_held() && !c.held) << c.name << ": the host still holds the capture";
        TearDown();
        // The counters live in the button object, which outlives TearDown, so they are reset by
        // hand.
        button.activations = 0;
        button.painted.clear();
    }
}

TEST_F(ButtonBehaviour, HoverFadesInAndOutOverTheButtonsFrames) {
    Run(Step::kMoveIn);
    // Moving in starts the 3-frame fade to the hover look.
    EXPECT_EQ(button.transition_frames(), 3);
    Run(Step::kPress);
    EXPECT_EQ(button.transition_frames(), 0) << "a press shows at once";
    Run(Step::kRelease);
    Run(Step::kMoveOut);
    // Moving out after the release uses the 4-frame fade-out.
    EXPECT_EQ(button.transition_frames(), 4);
    // Five paints: normal from SetUp, then hover, pressed, hover again after the release, and
    // normal after moving out.
    EXPECT_EQ(button.painted, (std::vector<ButtonState>{ButtonState::kNormal, ButtonState::kHover,
                                                        ButtonState::kPressed, ButtonState::kHover,
                                                        ButtonState::kNormal}));
}

TEST_F(ButtonBehaviour, TheButtonTakesThePressWithoutTakingTheFocus) {
    // With Focusable(false) the press does not move keyboard focus to the button. The host still
    // records the button as the pressed control holding the capture, and the release still
    // activates it.
    button.Focusable(false);
    Run(Step::kMoveIn);
    Run(Step::kPress);
    EXPECT_TRUE(host->input().button_held());
    EXPECT_EQ(host->input().pressed(), button.CreatedHandle());
    // focused() stays 0, so the press gave the focus to no control.
    EXPECT_EQ(host->input().focused(), 0u);
    Run(Step::kRelease);
    EXPECT_EQ(button.activations, 1);
}

}  // namespace
}  // namespace vidmora::toolkit::testing
