// Attaching and detaching a host: failures, frame flags and the minimum
// tracking size, the window property, the restored procedure.
#include <gtest/gtest.h>

#include "tests/toolkit/memory_window.h"
#include "tests/toolkit/test_controls.h"
#include "toolkit/controls/frame_button.h"
#include "toolkit/core/frame_controls.h"
#include "toolkit/core/host_window.h"

namespace vidmora::toolkit::testing {
namespace {

// Attach refuses a window whose alive flag is cleared. It also refuses a window that already has a
// host, even when the same host tries again.
TEST(HostAttach, FailsForADeadWindowOrOneAlreadyAttached) {
    MemoryWindow dead(200, 100);
    MemoryWindow window(200, 100);
    dead.alive = false;
    HostWindow host;
    EXPECT_FALSE(host.Attach(dead));

    ASSERT_TRUE(host.Attach(window));
    // Once attached, the window's kProperty holds the host handle, and FromWindow maps the window
    // back to this host.
    EXPECT_EQ(window.GetProperty(HostWindow::kProperty), static_cast<Word>(host.handle()));
    EXPECT_EQ(HostWindow::FromWindow(&window), &host);
    HostWindow second;
    EXPECT_FALSE(second.Attach(window));
    EXPECT_FALSE(host.Attach(window));
}

TEST(HostAttach, FrameFlagsAndTheMinimumTrackingSize) {
    // Installs frame-button makers for hosts. The final SetFrameControlMakers({}) clears them so
    // later tests start without them.
    UseFrameButtonsForHosts();
    struct Case {
        std::optional<int> flags;
        bool maximize_box, minimize_box;
        int expected_flags;
        std::size_t buttons;
        Size min_track;
    };
    // Each extra button widens the minimum tracking width by 28: 103 with two buttons, 131 with
    // three. With flags 0 only bit 512 is left and the minimum is 21 x 20. In the last case the
    // given 32 is kept while 1024 is not.
    const Case cases[] = {
        // Not given: icon, caption, close, plus the boxes the window has.
        {std::nullopt, false, true, 1 | 2 | 4 | 16 | 512, 2, {103, 38}},
        {std::nullopt, true, true, 1 | 2 | 4 | 8 | 16 | 512, 3, {131, 38}},
        {0, true, true, 512, 0, {21, 20}},
        {1024 | 32, false, false, 1 | 2 | 4 | 32 | 512, 2, {103, 38}},
    };
    for (const Case& c : cases) {
        MemoryWindow window(600, 400);
        window.maximize_box = c.maximize_box;
        window.minimize_box = c.minimize_box;
        HostWindow host;
        AttachOptions o;
        o.frame_flags = c.flags;
        ASSERT_TRUE(host.Attach(window, o));
        EXPECT_EQ(host.chrome().frame_flags(), c.expected_flags);
        EXPECT_EQ(host.chrome().frame_buttons().size(), c.buttons);
        MinMaxInfo info;
        // The query goes through the window's normal message path, with a pointer to info as the
        // lParam.
        window.Send(platform::WM_GETMINMAXINFO, 0, reinterpret_cast<Word>(&info));
        EXPECT_EQ(info.min_track_size, c.min_track);
        // A maximised window overlaps the work area by 7 pixels on each side.
        EXPECT_EQ(info.max_size, (Size{1280 + 14, 994 + 14}));
        EXPECT_EQ(info.max_position, (Point{-7, -7}));
    }
    SetFrameControlMakers({});
}

TEST(HostAttach, DetachOnDestroyPutsTheProcedureBackAndDestroysTheControls) {
    MemoryWindow window(300, 200);
    HostWindow host;
    ASSERT_TRUE(host.Attach(window));
    BoxControl box;
    box.Create(&window, {10, 10, 20, 20}, ControlKind::kTextLabel);
    // WM_DESTROY detaches the host. The property goes back to 0, the child control's handle
    // becomes 0, and the message still reaches the default handler.
    window.Send(platform::WM_DESTROY, 0, 0);
    EXPECT_FALSE(host.attached());
    EXPECT_EQ(box.CreatedHandle(), 0u);
    EXPECT_EQ(window.GetProperty(HostWindow::kProperty), 0);
    EXPECT_EQ(window.default_messages.back().message, platform::WM_DESTROY);
    // After detaching, every message goes straight to the default handler.
    window.Send(platform::WM_MOUSEMOVE, 0, 0);
    EXPECT_EQ(window.default_messages.back().message, platform::WM_MOUSEMOVE);
    // The window can be taken over again.
    EXPECT_TRUE(host.Attach(window));
}

TEST(HostAttach, TheWindowHookSeesMessagesFirst) {
    MemoryWindow window(300, 200);
    HostWindow host;
    ASSERT_TRUE(host.Attach(window));
    // The hook returns 7 for WM_CLOSE and -1 for anything else.
    host.SetWindowHook([](Word, Word message) -> Word { return message == platform::WM_CLOSE ? 7 : -1; });
    EXPECT_EQ(window.Send(platform::WM_CLOSE, 0, 0), 7);
    // The hook's 7 becomes the result, and WM_CLOSE never reaches the default handler.
    EXPECT_TRUE(window.default_messages.empty());
    // With -1 from the hook, WM_SETTEXT goes on to the usual handling and returns 1.
    EXPECT_EQ(window.Send(platform::WM_SETTEXT, 0, 0), 1);
}

}  // namespace
}  // namespace vidmora::toolkit::testing
