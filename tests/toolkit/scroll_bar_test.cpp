// The scroll bar: its geometry, the looks it draws, and the position it
// takes and reports under pointer, timer and wheel input. Most cases run on
// a host in memory whose timers fire when the test says; the last ones drive
// a real window with real input.
#include "toolkit/controls/scroll_bar.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/toolkit/canvas.h"
#include "tests/toolkit/memory_host_fixture.h"
#include "tests/toolkit/x_host_fixture.h"

namespace vidmora::toolkit::testing {
namespace {

using Part = ScrollBar::Part;

// A horizontal bar at (50, 50) of 100 x 10 pixels: a track of 80 pixels
// from x 60 to 140 of the host, and a thumb of 35 for the range 0 to 100.
class ScrollBarTest : public MemoryHostTest {
protected:
    static constexpr int kLeft = 50, kTop = 50, kWidth = 100;

    void Make(ScrollBarOptions options = {}, int width = kWidth, int height = 10) {
        ASSERT_NE(bar.CreateScrollBar(window.get(), kLeft, kTop, width, height, options), 0u);
        bar.OnScroll([this](Word position) { reported.push_back(static_cast<int>(position)); });
        window->Pump();
    }
    void TearDown() override {
        bar.Destroy();
        MemoryHostTest::TearDown();
    }
    static Word At(int x, int y) { return platform::MakeLParam(x, y); }
    void Move(int x, int y = kTop + 5) {
        window->Send(platform::WM_MOUSEMOVE, held ? platform::MK_LBUTTON : 0, At(x, y));
        window->Pump();
    }
    void Press(int x, int y = kTop + 5) {
        Move(x, y);
        held = true;
        window->Send(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, At(x, y));
        window->Pump();
    }
    void Release(int x, int y = kTop + 5) {
        held = false;
        window->Send(platform::WM_LBUTTONUP, 0, At(x, y));
        window->Pump();
    }
    bool Tick() {
        bool fired = window->FireTimer(bar.CreatedHandle());
        window->Pump();
        return fired;
    }
    int Alpha(int x, int y) { return static_cast<int>(PixelAt(bar.surface(), x, y) >> 24); }

    ScrollBar bar;
    std::vector<int> reported;
    bool held = false;
};

TEST_F(ScrollBarTest, LayoutAndThumbLengthFollowTheRange) {
    Make();
    EXPECT_EQ(bar.first_arrow(), MakeRectF(0, 0, 9, 10));
    EXPECT_EQ(bar.second_arrow(), MakeRectF(91, 0, 9, 10));
    EXPECT_EQ(bar.track(), MakeRectF(10, 1, 80, 8));
    struct Case {
        int maximum;
        int thumb;
    } cases[] = {{100, 35}, {20, 64}, {1000000, 30}, {0, 0}, {-5, 0}};
    for (const Case& c : cases) {
        bar.Maximum(c.maximum);
        EXPECT_EQ(bar.thumb_length(), c.thumb) << "maximum " << c.maximum;
    }
}

TEST_F(ScrollBarTest, VerticalBarLaysOutDownwards) {
    Make({.orientation = ScrollOrientation::kVertical}, 10, 100);
    EXPECT_EQ(bar.first_arrow(), MakeRectF(0, 0, 10, 9));
    EXPECT_EQ(bar.second_arrow(), MakeRectF(0, 91, 10, 9));
    EXPECT_EQ(bar.track(), MakeRectF(1, 10, 8, 80));
    bar.Position(100);
    EXPECT_EQ(bar.ThumbRect(), MakeRectF(1, 55, 8, 35));
}

TEST_F(ScrollBarTest, PositionsAndPixelsMapBothWays) {
    Make();
    struct Case {
        int position;
        int thumb_start;
    } cases[] = {{0, 10}, {50, 32}, {100, 55}};
    for (const Case& c : cases) {
        bar.Position(c.position);
        EXPECT_EQ(bar.ThumbOffset(), c.thumb_start) << c.position;
        EXPECT_EQ(bar.ValueFromPixel(c.thumb_start), c.position == 50 ? 48 : c.position);
    }
    EXPECT_EQ(bar.ValueFromPixel(-100), 0);
    EXPECT_EQ(bar.ValueFromPixel(1000), 100);
}

TEST_F(ScrollBarTest, RangeSettersKeepThePositionInside) {
    Make();
    bar.Position(80);
    bar.Maximum(50);
    EXPECT_EQ(bar.Position(), 50);
    bar.Minimum(60);
    EXPECT_EQ(bar.Position(), 60);
    // A range of one value draws and maps without dividing by zero.
    bar.Maximum(60);
    EXPECT_EQ(bar.ThumbOffset(), 10);
    EXPECT_EQ(bar.ValueFromPixel(40), 60);
    EXPECT_TRUE(reported.empty());
}

TEST_F(ScrollBarTest, PositionFromCodeRepaintsWithoutNotifying) {
    Make();
    bar.Position(100);
    // The faint thumb now sits at the end of the track.
    EXPECT_EQ(Alpha(70, 5), 0x28);
    EXPECT_EQ(Alpha(20, 5), 0);
    EXPECT_TRUE(reported.empty());
}

TEST_F(ScrollBarTest, DraggingTheThumbPastEitherEndGivesTheBounds) {
    Make();
    // Pressed 10 pixels into the thumb, which starts at the track's start.
    Press(kLeft + 20);
    EXPECT_EQ(bar.pressed_part(), Part::kThumb);
    Move(kLeft + 20 + 20);
    EXPECT_EQ(bar.Position(), 20 * 100 / 45);
    Move(kLeft + 400);
    EXPECT_EQ(bar.Position(), 100);
    Move(kLeft - 300);
    EXPECT_EQ(bar.Position(), 0);
    Move(kLeft - 200);  // the same value again: no second report
    Release(kLeft - 200);
    EXPECT_EQ(reported, (std::vector<int>{44, 100, 0}));
    EXPECT_EQ(bar.pressed_part(), Part::kNone);
}

TEST_F(ScrollBarTest, WithoutLiveTrackingTheOwnerHearsOnceAtRelease) {
    Make({.live_tracking = false});
    Press(kLeft + 20);
    Move(kLeft + 40);
    Move(kLeft + 60);
    EXPECT_TRUE(reported.empty());
    Release(kLeft + 60);
    EXPECT_EQ(reported, std::vector<int>{bar.Position()});
    EXPECT_GT(bar.Position(), 0);
}

TEST_F(ScrollBarTest, HeldArrowStepsOnEachTickUntilTheEnd) {
    Make({.maximum = 3, .step = 2});
    Press(kLeft + 95);  // the second arrow
    EXPECT_EQ(bar.pressed_part(), Part::kSecondArrow);
    // A press shorter than the repeat period changes nothing.
    EXPECT_EQ(bar.Position(), 0);
    ASSERT_TRUE(Tick());
    EXPECT_EQ(bar.Position(), 2);
    ASSERT_TRUE(Tick());
    EXPECT_EQ(bar.Position(), 3);
    // At the end of the range the repeat stops by itself.
    EXPECT_FALSE(Tick());
    Release(kLeft + 95);
    EXPECT_EQ(reported, (std::vector<int>{2, 3}));

    Press(kLeft + 4);  // the first arrow, back down
    ASSERT_TRUE(Tick());
    Release(kLeft + 4);
    EXPECT_EQ(bar.Position(), 1);
    // The first tick after the release finds no arrow held and stops.
    EXPECT_TRUE(Tick());
    EXPECT_EQ(bar.Position(), 1);
    EXPECT_FALSE(Tick());
}

TEST_F(ScrollBarTest, PressOnTheTrackDoesNotPage) {
    Make();
    Press(kLeft + 80);
    EXPECT_EQ(bar.pressed_part(), Part::kTrack);
    Tick();
    Release(kLeft + 80);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_TRUE(reported.empty());
}

TEST_F(ScrollBarTest, WheelMovesThreeStepsANotchWithinTheRange) {
    Make({.maximum = 10});
    // The wheel goes to the focused control.
    host->input().FocusControl(bar.CreatedHandle(), FocusBy::kProgram);
    struct Case {
        int delta;
        int position;
    } cases[] = {{-120, 3}, {-240, 9}, {-120, 10}, {120, 7}, {360, 0}, {120, 0}};
    for (const Case& c : cases) {
        window->Send(platform::WM_MOUSEWHEEL, platform::MakeWParam(0, c.delta), 0);
        window->Pump();
        EXPECT_EQ(bar.Position(), c.position) << "delta " << c.delta;
    }
    EXPECT_EQ(reported, (std::vector<int>{3, 9, 10, 7, 0}));
}

TEST_F(ScrollBarTest, EmptyRangeDrawsNoThumbNorHotArrowsAndNeverNotifies) {
    Make({.maximum = 0, .faint_when_idle = false});
    Move(kLeft + 4);  // over the first arrow
    EXPECT_EQ(Alpha(0, 0), 0) << "no highlight outline";
    EXPECT_EQ(Alpha(20, 5), 0x28) << "only the track in the middle";
    Press(kLeft + 95);
    Tick();
    Release(kLeft + 95);
    EXPECT_TRUE(reported.empty());
}

TEST_F(ScrollBarTest, PointerBringsTheFullBarAndLeavingTheFaintThumb) {
    Make();
    // Faint: the thumb only, in the track's shade.
    EXPECT_EQ(Alpha(20, 5), 0x28);
    EXPECT_EQ(Alpha(80, 5), 0);
    EXPECT_EQ(Alpha(3, 4), 0) << "no arrows while idle";
    Move(kLeft + 4);
    EXPECT_EQ(Alpha(20, 5), 133) << "the full thumb (alpha 110) over the track (alpha 40)";
    EXPECT_EQ(Alpha(80, 5), 0x28) << "the track";
    EXPECT_EQ(Alpha(0, 4), 0xA0) << "the hot arrow's outline";
    EXPECT_EQ(Alpha(4, 4), 0xA0) << "the hot arrow's triangle";
    EXPECT_EQ(Alpha(95, 4), 0x64) << "the other arrow, idle";
    EXPECT_EQ(bar.SetTransition(std::nullopt), 5) << "the full look fades in";
    window->FireTimer(bar.SlotHandle() + 1);
    Move(kLeft + 300);
    EXPECT_EQ(Alpha(80, 5), 0);
    EXPECT_EQ(Alpha(20, 5), 0x28);
}

TEST_F(ScrollBarTest, HandlerOfABarOnAControlGetsTheParentFirst) {
    auto owner = Box({20, 20, 200, 100});
    ScrollBar child;
    ASSERT_NE(child.CreateScrollBar(owner->CreatedHandle(), 50, 20, 100, 10), 0u);
    std::vector<std::pair<Word, Word>> calls;
    child.OnScroll([&](Word parent, Word position) { calls.push_back({parent, position}); });
    window->Pump();
    // Bounds are in the host's coordinates, children's too.
    window->Send(platform::WM_MOUSEMOVE, 0, At(70, 25));
    window->Send(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, At(70, 25));
    window->Send(platform::WM_MOUSEMOVE, platform::MK_LBUTTON, At(400, 25));
    window->Send(platform::WM_LBUTTONUP, 0, At(400, 25));
    window->Pump();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, owner->CreatedHandle());
    EXPECT_EQ(calls[0].second, 100u);
    child.Destroy();
}

// Real pointer input on a real window: the press, drag and repeat timer
// all come through X.
class ScrollBarOnX : public XHostTest {
protected:
    void SetUp() override {
        XHostTest::SetUp();
        if (HasFatalFailure()) return;
        Open({});
        ASSERT_NE(bar.CreateScrollBar(port_.get(), 50, 50, 100, 10, {.maximum = 20}), 0u);
        bar.OnScroll([this](Word position) { reported.push_back(static_cast<int>(position)); });
        Settle();
    }
    void TearDown() override {
        bar.Destroy();
        XHostTest::TearDown();
    }
    ScrollBar bar;
    std::vector<int> reported;
};

TEST_F(ScrollBarOnX, ThumbFollowsARealDragToTheEnd) {
    MoveTo(65, 55);  // inside the thumb
    Press();
    MoveTo(90, 55);
    MoveTo(300, 55);
    Release();
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), 20);
    EXPECT_EQ(bar.Position(), 20);
}

TEST_F(ScrollBarOnX, HeldArrowRepeatsUntilTheEndOfTheRange) {
    MoveTo(145, 55);  // the second arrow
    Press();
    EXPECT_TRUE(PumpUntil([&] { return bar.Position() == 20; }, 10000));
    Release();
    std::vector<int> expected;
    for (int i = 1; i <= 20; ++i) expected.push_back(i);
    EXPECT_EQ(reported, expected);
}

}  // namespace
}  // namespace vidmora::toolkit::testing
