// Input routing of a host on a real window with real input: clicks, press
// and release off the control, Tab order, access keys, caption drag, border
// zones and the double click near the top.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/toolkit/x_host_fixture.h"

namespace vidmora::toolkit::testing {
namespace {

using InputRouting = XHostTest;

}  // namespace

// Most tests open a host with no frame buttons and the square frame style through these options.
inline AttachOptions NoFrame() {
    AttachOptions o;
    o.frame_flags = 0;
    o.frame_style = FrameStyle::kSquare;
    return o;
}

namespace {

TEST_F(InputRouting, AClickOnAControlGivesItClickAndCallsTheClickHandler) {
    Open(NoFrame());
    BoxControl& box = Box({50, 50, 100, 40});
    std::vector<Word> clicked;
    // The handler records the window id, the control handle and the kind; this click is expected
    // to report kind 3.
    host_->input().SetClickHandler([&](Word window, ControlHandle c, Word, Word, int kind) {
        clicked = {window, Word(c), kind};
    });
    // A single click gives exactly one enter, one focus and one click, and no button is left held.
    ClickAt(60, 60);
    EXPECT_EQ(box.Count(EvMouseEnter), 1);
    EXPECT_EQ(box.Count(EvFocusGained), 1);
    EXPECT_EQ(box.Count(EvClick), 1);
    EXPECT_EQ(clicked, (std::vector<Word>{port_->Id(), Word(box.CreatedHandle()), 3}));
    EXPECT_EQ(host_->input().focused(), box.CreatedHandle());
    EXPECT_FALSE(host_->input().button_held());
}

TEST_F(InputRouting, PressMoveOffAndReleaseGivesLeaveAndNoClick) {
    Open(NoFrame());
    BoxControl& box = Box({50, 50, 100, 40});
    BoxControl& other = Box({200, 50, 100, 40});
    int clicks = 0;
    host_->input().SetClickHandler([&] { ++clicks; });
    MoveTo(60, 60);
    Press();
    // After the press, the box is recorded as the pressed control until the release.
    EXPECT_EQ(host_->input().pressed(), box.CreatedHandle());
    MoveTo(210, 60);
    // While held, the moves go to the pressed control with its handle as wparam.
    EXPECT_EQ(other.Count(EvMouseEnter), 0);
    // Releasing off the pressed control gives it a leave and no click; only then does the control
    // under the pointer get its enter and become hovered.
    Release();
    EXPECT_EQ(box.Count(EvClick), 0);
    EXPECT_EQ(clicks, 0);
    EXPECT_GE(box.Count(EvMouseLeave), 1);
    EXPECT_EQ(other.Count(EvMouseEnter), 1);
    EXPECT_EQ(host_->input().hovered(), other.CreatedHandle());
}

TEST_F(InputRouting, TabWrapsAndSkipsFrameButtonsAndDisabledControls) {
    Open(NoFrame());
    BoxControl& first = Box({10, 50, 40, 40});
    Box({60, 50, 40, 40}, ControlKind::kFrameButton);
    BoxControl& disabled = Box({110, 50, 40, 40});
    BoxControl& last = Box({160, 50, 40, 40});
    disabled.Disabled(true);
    // A click focuses the last control, so the first Tab has to wrap around.
    ClickAt(170, 60);
    ASSERT_EQ(host_->input().focused(), last.CreatedHandle());
    Key("Tab");
    EXPECT_EQ(host_->input().focused(), first.CreatedHandle());
    EXPECT_EQ(host_->input().keyboard_focus(), first.CreatedHandle());
    // From the first control Tab passes over the frame button and the disabled control and reaches
    // the last.
    Key("Tab");
    EXPECT_EQ(host_->input().focused(), last.CreatedHandle());
    // Enter clicks the focused control.
    Key("Return");
    // The count is 2 because the earlier mouse click is counted along with the Enter.
    EXPECT_EQ(last.Count(EvClick), 2);
}

TEST_F(InputRouting, AccessKeysClickVisibleEnabledControls) {
    Open(NoFrame());
    BoxControl& box = Box({50, 50, 100, 40});
    // The window is told that the access key 'p' belongs to the box.
    window_->Send(EvRegisterAccel, box.CreatedHandle(), 'p');
    Key("alt+p");
    EXPECT_EQ(box.Count(EvClick), 1);
    // Once the box is disabled the same key gives no click, and the count stays at 1.
    box.Disabled(true);
    Key("alt+p");
    EXPECT_EQ(box.Count(EvClick), 1);
}

TEST_F(InputRouting, APressOnTheBackgroundOrOnAControlThatTakesNoPressDragsTheCaption) {
    Open(NoFrame());
    BoxControl& label = Box({50, 50, 100, 40});
    // A control that takes no focus counts as background for a press, so pressing it drags the
    // caption.
    label.Focusable(false);
    ClickAt(300, 200);
    EXPECT_EQ(Count(platform::WM_NCLBUTTONDOWN, platform::HTCAPTION), 1);
    ClickAt(60, 60);
    EXPECT_EQ(Count(platform::WM_NCLBUTTONDOWN, platform::HTCAPTION), 2);
    EXPECT_EQ(label.Count(EvClick), 0);
    // With caption drag off, a press on the background sends no caption message and the count
    // stays at 2.
    host_->chrome().CaptionDrag(false);
    ClickAt(300, 200);
    EXPECT_EQ(Count(platform::WM_NCLBUTTONDOWN, platform::HTCAPTION), 2);
}

TEST_F(InputRouting, DraggingTheBackgroundMovesTheWindow) {
    Open(NoFrame());
    MoveTo(300, 200);
    // The press, the 40 by 30 move and the release are spaced by sleeps while the window is
    // pumped; the window's screen rect must end up moved by the same offset.
    ASSERT_TRUE(XdotoolWhilePumping({"mousedown", "1", "sleep", "0.3", "mousemove_relative", "--",
                                     "40", "30", "sleep", "0.3", "mouseup", "1"}));
    auto r = window_->ScreenRect();
    EXPECT_EQ(r.x, kLeft + 40);
    EXPECT_EQ(r.y, kTop + 30);
}

TEST_F(InputRouting, BorderZonesShowSizingCursorsAndAPressStartsSizing) {
    // The plain frame style: no window region cuts off the outer pixels.
    AttachOptions o = NoFrame();
    o.frame_style = FrameStyle::kPlain;
    o.resizable = true;
    Open(o);
    struct Case {
        int x, y, cursor, zone;
    };
    // Each case gives a point in a border zone, the cursor shown there and the zone number added
    // to SC_SIZE in the sizing command.
    const Case cases[] = {
        {3, 3, platform::IDC_SIZENWSE, 4},
        {kWidth - 5, kHeight / 2, platform::IDC_SIZEWE, 2},
        {200, 3, platform::IDC_SIZENS, 3},
        {3, kHeight - 3, platform::IDC_SIZENESW, 7},
    };
    for (const Case& c : cases) {
        MoveTo(c.x, c.y);
        EXPECT_EQ(port_->cursor(), c.cursor) << c.x << "," << c.y;
        ClickAt(c.x, c.y);
        EXPECT_EQ(Count(platform::WM_SYSCOMMAND, platform::SC_SIZE + c.zone), 1) << "zone " << c.zone;
    }
    // A point inside the window gets the arrow cursor again.
    MoveTo(200, 150);
    EXPECT_EQ(port_->cursor(), platform::IDC_ARROW);

    // Dragging the right border sizes the window; the host follows.
    MoveTo(kWidth - 5, kHeight / 2);
    // Dragging the right border 30 pixels to the right widens the client area and the host by 30
    // and leaves the height as it was.
    ASSERT_TRUE(XdotoolWhilePumping({"mousedown", "1", "sleep", "0.3", "mousemove_relative", "--",
                                     "30", "0", "sleep", "0.3", "mouseup", "1"}));
    EXPECT_EQ(window_->ClientSize().width, kWidth + 30);
    EXPECT_EQ(host_->size(), (Size{kWidth + 30, kHeight}));
}

TEST_F(InputRouting, ADoubleClickNearTheTopTogglesMaximised) {
    AttachOptions o = NoFrame();
    // Only the maximise flag is set, and caption drag is off so that a press on the background
    // starts no drag.
    o.frame_flags = kFrameMaximise;
    o.caption_drag = false;
    Open(o);
    BoxControl& box = Box({50, 100, 100, 40});
    int doubles = 0;
    box.SetEventHandler(platform::WM_LBUTTONDBLCLK, [&] { ++doubles; });

    // On a control, the double click reaches it as a press with 10086.
    MoveTo(60, 110);
    Xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
    ASSERT_TRUE(PumpUntil([&] { return doubles == 1; }));
    // A double click on a control is not taken as the title double click.
    EXPECT_EQ(Count(platform::WM_SYSCOMMAND, platform::SC_MAXIMIZE), 0);

    MoveTo(200, 150);
    // (200, 150) is background but lies below the zone near the top.
    Xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
    // Input arrives in order: once the pointer is back on the control, the
    // double click before it has been handled.
    int enters = box.Count(EvMouseEnter);
    MoveTo(60, 110);
    ASSERT_TRUE(PumpUntil([&] { return box.Count(EvMouseEnter) > enters; }));
    EXPECT_EQ(Count(platform::WM_SYSCOMMAND, platform::SC_MAXIMIZE), 0) << "too low";

    // y = 20 is close enough to the top, so the double click maximises the window.
    MoveTo(200, 20);
    Xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
    ASSERT_TRUE(PumpUntil([&] { return Count(platform::WM_SYSCOMMAND, platform::SC_MAXIMIZE) == 1; }));
    EXPECT_TRUE(PumpUntil([&] { return port_->IsMaximized(); }));
}

TEST_F(InputRouting, LeavingTheWindowLeavesTheHoveredControl) {
    Open(NoFrame());
    BoxControl& box = Box({50, 50, 100, 40});
    // While the box is hovered, its tip text is shown by the port.
    box.TipText(u"a tip");
    MoveTo(60, 60);
    EXPECT_EQ(host_->input().hovered(), box.CreatedHandle());
    EXPECT_EQ(port_->tool_text(), u"a tip");
    // Moving the pointer far outside the window clears the hovered control and gives one leave.
    Xdotool({"mousemove", "1200", "1000"});
    ASSERT_TRUE(PumpUntil([&] { return host_->input().hovered() == 0; }));
    EXPECT_EQ(box.Count(EvMouseLeave), 1);
}

}  // namespace
}  // namespace vidmora::toolkit::testing

namespace vidmora::toolkit::testing {
namespace {

using HostThreads = XHostTest;

TEST_F(HostThreads, MoveAndSendEventFromAnotherThreadRunOnTheWindowsThread) {
    Open(NoFrame());
    BoxControl& box = Box({50, 50, 100, 40});
    std::thread::id ui = std::this_thread::get_id();
    std::thread::id handled_on;
    box.SetEventHandler(EvMoved, [&] { handled_on = std::this_thread::get_id(); });
    // The box answers EvPressQuery with 42.
    box.answers = {{EvPressQuery, 42}};
    std::atomic<bool> done{false};
    Word answer = 0;
    // The worker only calls Move and SendEvent; the main thread pumps until done, and both calls
    // are handled there, as the recorded thread id shows.
    std::thread worker([&] {
        box.Move(120, 80, 60, 30);
        answer = box.SendEvent(EvPressQuery);
        done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    // The join comes after pumping, since the worker waits on calls that only the pump carries
    // out.
    worker.join();
    EXPECT_EQ(box.bounds(), (RectF{120, 80, 60, 30}));
    EXPECT_EQ(handled_on, ui);
    EXPECT_EQ(answer, 42);
}

}  // namespace
}  // namespace vidmora::toolkit::testing
