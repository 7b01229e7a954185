// Composition: only the changed rectangle is recomposed, alpha and the
// disabled look, children clipped to their parent, transitions frame by frame.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/toolkit/memory_host_fixture.h"

namespace vidmora::toolkit::testing {
namespace {

using Composition = MemoryHostTest;

constexpr Argb kRed = 0xFFFF0000;
constexpr Argb kBlue = 0xFF0000FF;

// Paints a marker straight into the back buffer, bypassing the host.
void Mark(cairo_surface_t* back, int x, int y, int w, int h) {
    ContextPtr cr(cairo_create(back));
    cairo_set_source_rgb(cr.get(), 0, 1, 0);
    cairo_rectangle(cr.get(), x, y, w, h);
    cairo_fill(cr.get());
    cairo_surface_flush(back);
}

TEST_F(Composition, ARepaintRecomposesOnlyTheControlsRectangle) {
    auto a = Box({20, 20, 136, 40}, kRed);
    auto b = Box({200, 20, 50, 50}, kRed);
    Mark(host->compositor().back_buffer(), 200, 100, 30, 30);
    Mark(host->compositor().back_buffer(), 215, 25, 5, 5);  // inside b: stays, b is not recomposed
    window->put_rects.clear();

    a->SetColour(kBlue);
    window->Pump();
    EXPECT_EQ(Back(30, 30), 0xFF0000FFu);
    EXPECT_EQ(Back(210, 110), 0xFF00FF00u) << "outside the control";
    EXPECT_EQ(Back(216, 26), 0xFF00FF00u) << "another control";
    ASSERT_EQ(window->put_rects.size(), 1u);
    EXPECT_EQ(window->put_rects[0], (RectF{20, 20, 136, 40}));
    EXPECT_EQ(window->ShownPixel(30, 30), 0xFF0000FFu);
}

TEST_F(Composition, AlphaAndTheDisabledLook) {
    struct Case {
        int alpha;
        bool disabled;
        bool refuses_disabled_look;
        int expected_red;  // red over black background, 8-bit
    };
    const Case cases[] = {
        {255, false, false, 255},
        {128, false, false, 128},
        {128, true, false, 64},
        {255, true, false, 127},
        {128, true, true, 128},
    };
    AttachOptions black;
    black.colour = 0x000000;
    Attach(black);
    for (const Case& c : cases) {
        auto box = Box({50, 50, 40, 40}, kRed);
        if (c.refuses_disabled_look) box->answers = {{EvDisabledLookQuery, 0}};
        box->Alpha(c.alpha);
        box->Disabled(c.disabled);
        window->Pump();
        int red = Channel(Back(60, 60), 16);
        EXPECT_NEAR(red, c.expected_red, 1) << "alpha " << c.alpha << " disabled " << c.disabled;
        box->Destroy();
        window->Pump();
    }
}

TEST_F(Composition, ChildrenAreClippedToTheirParentAndComposedAfterIt) {
    auto parent = Box({50, 50, 60, 60}, kRed);
    auto child = Box({80, 80, 60, 60}, kBlue, parent->CreatedHandle());
    host->compositor().ComposeRect({0, 0, 400, 300}, Redraw::kLater);
    EXPECT_EQ(Back(90, 90), 0xFF0000FFu);
    EXPECT_EQ(Back(60, 60), 0xFFFF0000u);
    EXPECT_EQ(Back(120, 120), Back(200, 200)) << "outside the parent: background";
}

TEST_F(Composition, CrossFadeShowsTheNewLookAtAQuarterMorePerFrame) {
    auto box = Box({40, 40, 60, 30}, kRed);
    box->SetTransition(4, 60);
    box->SetColour(kBlue);
    Word timer = static_cast<Word>(box->CreatedHandle() + 1);
    ASSERT_TRUE(window->timers.count(timer));
    EXPECT_EQ(window->timers[timer].period, 60);
    EXPECT_EQ(box->Count(EvTransitionStart), 1);
    for (int k = 1; k <= 3; ++k) {
        window->FireTimer(timer);
        std::uint32_t p = Back(50, 50);
        EXPECT_NEAR(Channel(p, 0), 255 * k / 4.0, 2) << "frame " << k;
        EXPECT_NEAR(Channel(p, 16), 255 * (4 - k) / 4.0, 2) << "frame " << k;
        EXPECT_EQ(window->ShownPixel(50, 50), p);
    }
    window->FireTimer(timer);
    EXPECT_EQ(Back(50, 50), 0xFF0000FFu);
    EXPECT_FALSE(window->timers.count(timer));
    EXPECT_EQ(box->Count(EvTransitionEnd), 1);
    EXPECT_EQ(box->snapshot(), nullptr);
}

TEST_F(Composition, SlidesMoveTheOldLookOutAndTheNewLookIn) {
    struct Case {
        TransitionStyle style;
        int new_x, new_y;  // a point already showing the new look after frame 1
        int old_x, old_y;  // a point still showing the old look
    };
    // Bounds (40, 40, 80, 40), 4 frames: after frame 1 the slide is 10 or 20 pixels.
    const Case cases[] = {
        {TransitionStyle::kSlideDown, 60, 45, 60, 75},   // new look enters at the top
        {TransitionStyle::kSlideUp, 60, 75, 60, 45},     // new look enters at the bottom
        {TransitionStyle::kSlideRight, 45, 60, 115, 60}, // new look enters at the left
        {TransitionStyle::kSlideLeft, 115, 60, 45, 60},  // new look enters at the right
    };
    for (const Case& c : cases) {
        auto box = Box({40, 40, 80, 40}, kRed);
        box->TransitionEffect(c.style);
        box->SetTransition(4, 30);
        box->SetColour(kBlue);
        window->FireTimer(static_cast<Word>(box->CreatedHandle() + 1));
        EXPECT_EQ(Back(c.new_x, c.new_y), 0xFF0000FFu) << "style " << static_cast<int>(c.style);
        EXPECT_EQ(Back(c.old_x, c.old_y), 0xFFFF0000u) << "style " << static_cast<int>(c.style);
        box->Destroy();
        window->Pump();
    }
}

TEST_F(Composition, TheControlMayDrawItsOwnTransitionFrame) {
    auto box = Box({40, 40, 60, 30}, kRed);
    box->answers = {{EvTransitionPaint, 1}};
    box->SetTransition(4, 60);
    box->SetColour(kBlue);
    window->FireTimer(static_cast<Word>(box->CreatedHandle() + 1));
    EXPECT_GE(box->Count(EvTransitionPaint), 1);
    // It drew nothing: the background shows through.
    EXPECT_EQ(Back(50, 50), Back(300, 200));
}

TEST_F(Composition, ALayeredWindowIsUpdatedOncePerFlush) {
    AttachOptions layered;
    layered.window_alpha = 255;
    Attach(layered);
    auto box = Box({20, 20, 40, 40}, kRed);
    window->layered_updates = 0;
    host->compositor().QueueRedraw({0, 0, 10, 10}, RedrawQueue::kAppend);
    EXPECT_EQ(window->layered_updates, 1);
    EXPECT_EQ(window->puts, 0);
}

TEST_F(Composition, ARepaintDuringAFlushIsComposedInTheSameFlush) {
    AttachOptions layered;
    layered.window_alpha = 255;
    Attach(layered);
    auto other = Box({200, 20, 40, 40}, kRed);
    auto trigger = Box({20, 20, 40, 40}, kRed);
    trigger->Disabled(true);
    window->Pump();
    // Composing the disabled control asks it about its look; it answers by
    // repainting another control, which queues while the flush is busy.
    bool repainted = false;
    trigger->SetEventHandler(EvDisabledLookQuery, [&] {
        if (repainted) return;
        repainted = true;
        other->SetColour(kBlue);
    });
    window->layered_updates = 0;
    host->compositor().QueueRedraw(trigger->bounds(), RedrawQueue::kAppend);
    EXPECT_TRUE(repainted);
    EXPECT_EQ(host->compositor().redraw_queue().Pending(), 0u);
    EXPECT_TRUE(host->compositor().redraw_queue().IsIdle());
    EXPECT_EQ(Back(210, 30), 0xFF0000FFu);
    EXPECT_EQ(window->layered_updates, 1);
}

TEST_F(Composition, ANewRepaintCutsARunningTransitionShort) {
    auto box = Box({40, 40, 60, 30}, kRed);
    box->SetTransition(4, 60);
    box->SetColour(kBlue);
    Word timer = static_cast<Word>(box->CreatedHandle() + 1);
    window->FireTimer(timer);
    // The green look starts from what is shown now, the blue one.
    box->SetColour(0xFF00FF00);
    EXPECT_EQ(box->TransitionFrame(), 0);
    window->FireTimer(timer);
    window->FireTimer(timer);
    std::uint32_t p = Back(50, 50);
    EXPECT_NEAR(Channel(p, 8), 128, 2);
    EXPECT_NEAR(Channel(p, 0), 127, 2);
    EXPECT_EQ(Channel(p, 16), 0) << "no red left";
}

TEST_F(Composition, MovingRecomposesTheOldAndTheNewPlace) {
    auto box = Box({20, 20, 40, 40}, kRed);
    box->Move(100, 20);
    EXPECT_EQ(Back(30, 30), Back(300, 200)) << "the old place shows the background";
    EXPECT_EQ(Back(110, 30), 0xFFFF0000u);
    // While the host is suspended the move is refused but still drawn later.
    host->compositor().set_suspended(true);
    box->Move(200, 20);
    host->compositor().set_suspended(false);
    EXPECT_EQ(box->Left(), 200);
    host->compositor().ComposeRect({0, 0, 400, 300}, Redraw::kNow);
    EXPECT_EQ(Back(210, 30), 0xFFFF0000u);
}

TEST_F(Composition, TheBackgroundIsRebuiltAtTheNewSize) {
    auto box = Box({20, 20, 40, 40}, kRed);
    window->Resize(500, 350);
    EXPECT_EQ(host->size(), (Size{500, 350}));
    EXPECT_EQ(cairo_image_surface_get_width(host->compositor().back_buffer()), 500);
    EXPECT_EQ(Back(30, 30), 0xFFFF0000u);
    EXPECT_EQ(window->ShownPixel(30, 30), 0xFFFF0000u);
}

}  // namespace
}  // namespace vidmora::toolkit::testing
