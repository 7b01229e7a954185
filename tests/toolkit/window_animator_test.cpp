// Show, close and fade-in animations: the alpha of every frame, the pause
// after it (frames run on the window's frame timer, never by waiting), the
// layered style restored, the window hidden after closing.
#include <gtest/gtest.h>

#include "tests/toolkit/memory_host_fixture.h"

namespace vidmora::toolkit::testing {
namespace {

using WindowAnimations = MemoryHostTest;

// Each style in the list gets a freshly attached window, and the box lives to the end of the loop
// body so the final whole image still shows its red pixel at (60, 60).
TEST_F(WindowAnimations, ShowStylesBlendTenFramesThenTheWholeImage) {
    // The alpha of frame i is 25 * i: it starts at 0 and ends at 225. Full opacity comes only with
    // the whole image drawn after the tenth frame.
    const std::vector<int> expected = {0, 25, 50, 75, 100, 125, 150, 175, 200, 225};
    // Of these styles, only 7 has pauses that differ from the rest; see the pause table below.
    for (int style : {1, 3, 4, 5, 6, 7}) {
        Attach({});
        auto box = Box({50, 50, 40, 40}, 0xFFFF0000);
        window->visible = false;
        // The window must start unlayered, so the check after the frames shows the animator put
        // back the style it found.
        ASSERT_FALSE(window->layered);
        int updates_before = window->layered_updates;
        window->frame_delays.clear();
        bool shown = false;
        // The duration is 20 ms, and each frame is followed by a tenth of it: 20 / 10 = 2 ms for
        // every style but 7.
        host->animator().ShowAnimated(static_cast<WindowAnimation>(style), 20, [&] { shown = true; });
        // Only the first alpha is recorded during the call itself. The other nine come from the
        // window's frame timer.
        EXPECT_EQ(host->animator().alphas(), std::vector<int>{0}) << "the first frame at once, the others later";
        EXPECT_TRUE(host->animator().showing());
        // RunFrameTimers fires pending frame timers until none is left and returns how many fired;
        // ten are expected for every style.
        EXPECT_EQ(window->RunFrameTimers(), 10) << "style " << style;
        EXPECT_TRUE(shown);
        EXPECT_FALSE(host->animator().showing());
        EXPECT_EQ(host->animator().alphas(), expected) << "style " << style;
        // A tenth of the duration after each frame; the zoom slows from 10 ms to 1 ms.
        const std::vector<int> pauses =
            style == 7 ? std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1} : std::vector<int>(10, 2);
        EXPECT_EQ(window->frame_delays, pauses) << "style " << style;
        EXPECT_TRUE(window->visible);
        EXPECT_FALSE(window->layered) << "returned to its former style";
        EXPECT_FALSE(host->compositor().suspended());
        // A transparent first image, ten frames, then the whole back buffer.
        EXPECT_EQ(window->layered_updates - updates_before, 12);
        EXPECT_EQ(window->ShownPixel(60, 60), 0xFFFF0000u);
    }
}

// kNone shows the window at once, without layering it and without recording any alpha.
TEST_F(WindowAnimations, ShowStyleZeroJustShows) {
    window->visible = false;
    host->animator().ShowAnimated(WindowAnimation::kNone);
    EXPECT_TRUE(window->visible);
    EXPECT_TRUE(host->animator().alphas().empty());
}

TEST_F(WindowAnimations, CloseStylesFadeOutHideAndPassTheCloseOn) {
    struct Case {
        int style;
        int frames;
        int first_alpha;
        int step;
        std::vector<int> pauses;
    };
    // The pauses for style 2 count down from 15 to 10 and then stay at 10, giving twenty frames.
    const std::vector<int> shrink = {15, 14, 13, 12, 11, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
    // The zoom pauses count down from 12 to 1 and then hold at 1, giving fifteen frames.
    const std::vector<int> zoom = {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 1, 1, 1};
    // Frame i has alpha first_alpha - step * i. Style 1 runs 238, 221, … down to 238 - 17 * 14 =
    // 0. Style 2 runs 243, 231, … down to 243 - 12 * 19 = 15.
    const Case cases[] = {{1, 15, 238, 17, std::vector<int>(15, 10)},
                          {2, 20, 243, 12, shrink},
                          {7, 15, 238, 17, zoom},
                          {3, 15, 238, 17, std::vector<int>(15, 8)},
                          {6, 15, 238, 17, std::vector<int>(15, 8)}};
    for (const Case& c : cases) {
        Attach({});
        host->animator().SetCloseAnimation(static_cast<WindowAnimation>(c.style));
        window->frame_delays.clear();
        // The animator takes over the close: the window stays visible, and the default procedure
        // does not see the message until the fade ends.
        window->Send(platform::WM_CLOSE, 0, 0);
        EXPECT_TRUE(window->visible) << "hidden only after the last frame";
        EXPECT_TRUE(window->default_messages.empty()) << "the close waits for the frames";
        EXPECT_TRUE(host->animator().closing());
        window->Send(platform::WM_CLOSE, 0, 0);  // a second close while closing changes nothing
        EXPECT_EQ(window->RunFrameTimers(), c.frames) << "style " << c.style;
        EXPECT_EQ(window->frame_delays, c.pauses) << "style " << c.style;
        const auto& alphas = host->animator().alphas();
        ASSERT_EQ(static_cast<int>(alphas.size()), c.frames) << "style " << c.style;
        for (int i = 0; i < c.frames; ++i) EXPECT_EQ(alphas[i], c.first_alpha - c.step * i);
        EXPECT_FALSE(window->visible);
        EXPECT_EQ(window->ShownPixel(200, 150), 0u) << "the last image is empty";
        ASSERT_FALSE(window->default_messages.empty());
        // The close reaches the default procedure only after the last frame has been drawn and the
        // window hidden.
        EXPECT_EQ(window->default_messages.back().message, platform::WM_CLOSE);
        EXPECT_FALSE(host->compositor().suspended());
    }
}

// A 100 ms show gives ten frames. The close sent during it is held back instead of starting the
// fade.
TEST_F(WindowAnimations, ACloseDuringTheShowWaitsForItsLastFrame) {
    host->animator().SetCloseAnimation(WindowAnimation::kFade);
    host->animator().ShowAnimated(WindowAnimation::kWipeFromLeft, 100);
    window->Send(platform::WM_CLOSE, 7, 9);
    EXPECT_FALSE(host->animator().closing());
    // After five of its ten frames the show is still running.
    window->RunFrameTimers(5);
    EXPECT_TRUE(host->animator().showing()) << "the close does not cut the show short";
    window->RunFrameTimers(5);
    // All ten show alphas are recorded before any close frame.
    EXPECT_EQ(host->animator().alphas().size(), 10u);
    window->Pump();  // the close comes back through the window's procedure
    // Only after the pump does the held close start the fade, and the fade runs its own fifteen
    // frames.
    EXPECT_TRUE(host->animator().closing());
    EXPECT_EQ(window->RunFrameTimers(), 15);
    ASSERT_FALSE(window->default_messages.empty());
    EXPECT_EQ(window->default_messages.back().message, platform::WM_CLOSE);
    // The held close keeps the wparam 7 and lparam 9 of the message that was first sent.
    EXPECT_EQ(window->default_messages.back().wparam, 7);
    EXPECT_EQ(window->default_messages.back().lparam, 9);
    EXPECT_FALSE(window->visible);
}

// Detaching after three of the fifteen fade frames cancels the frame timers that remain, so the
// close never reaches the default procedure.
TEST_F(WindowAnimations, ADetachedHostStopsItsFrames) {
    host->animator().SetCloseAnimation(WindowAnimation::kFade);
    window->Send(platform::WM_CLOSE, 0, 0);
    window->RunFrameTimers(3);
    host->Detach();
    EXPECT_TRUE(window->frame_timers.empty());
    EXPECT_TRUE(window->default_messages.empty() || window->default_messages.back().message != platform::WM_CLOSE);
}

// With no close style set, the close goes straight to the default procedure and the window keeps
// its visibility.
TEST_F(WindowAnimations, WithoutACloseStyleTheCloseJustPassesOn) {
    window->Send(platform::WM_CLOSE, 0, 0);
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(window->default_messages.back().message, platform::WM_CLOSE);
}

TEST_F(WindowAnimations, ABackgroundChangeFadesInInFiveSteps) {
    // The same fade is run once with no window alpha and once with an alpha of 255.
    for (std::optional<int> alpha : {std::optional<int>(), std::optional<int>(255)}) {
        AttachOptions o;
        o.window_alpha = alpha;
        Attach(o);
        // The fade-in runs on the window's ordinary timer, not on the frame timer, and composition
        // stays suspended until its last step.
        host->SetBackground(std::nullopt, 0x0000FF, ShowMode::kFadeIn);
        EXPECT_TRUE(host->compositor().suspended());
        // The timer's id is the host's handle cast to Word.
        Word timer = static_cast<Word>(host->handle());
        ASSERT_TRUE(window->timers.count(timer));
        EXPECT_EQ(window->timers[timer].period, 50);
        for (int i = 0; i < 5; ++i) window->FireTimer(timer);
        // Five steps of 255 / 5 = 51 reach 255 exactly on the fifth.
        EXPECT_EQ(host->animator().alphas(), (std::vector<int>{51, 102, 153, 204, 255}));
        // The timer is killed after the fifth step and composition resumes.
        EXPECT_FALSE(window->timers.count(timer));
        EXPECT_FALSE(host->compositor().suspended());
        std::uint32_t shown = window->ShownPixel(200, 150);
        EXPECT_GE(Channel(shown, 16), 250) << "the new colour, red";
        // The two low bytes of the shown pixel must be zero.
        EXPECT_EQ(shown & 0xFFFF, 0u);
    }
}

}  // namespace
}  // namespace vidmora::toolkit::testing
