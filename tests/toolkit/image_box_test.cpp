// Image boxes: draw modes, the stored frame delays of animated GIFs and the
// timer that steps through them, pictures replaced through a transition,
// and what a box without a picture still draws.
#include "toolkit/controls/image_box.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/toolkit/canvas.h"
#include "tests/toolkit/control_pictures.h"
#include "tests/toolkit/memory_host_fixture.h"
#include "tests/toolkit/x_host_fixture.h"

namespace vidmora::toolkit::testing {
namespace {

using Bytes = ImageBytes;


// A 9 x 9 picture: a 3 x 3 corner of its own colour in each corner, grey between.
Bytes Corners() {
    SurfacePtr s = MakeArgbSurface(9, 9);
    ContextPtr cr = MakeGraphics(s.get());
    ClearRect(cr.get(), {0, 0, 9, 9}, 0xFF808080);
    ClearRect(cr.get(), {0, 0, 3, 3}, 0xFFFF0000);
    ClearRect(cr.get(), {6, 0, 3, 3}, 0xFF00FF00);
    ClearRect(cr.get(), {0, 6, 3, 3}, 0xFF0000FF);
    ClearRect(cr.get(), {6, 6, 3, 3}, 0xFFFFFF00);
    // Encoded as PNG bytes, so the box decodes it the same way as any picture file.
    return PngBytesOf(s.get());
}

// Make creates the box at (10, 10) on the host window and pumps messages so it is drawn before any
// check.
class ImageBoxTest : public MemoryHostTest {
protected:
    void Make(const Bytes& picture, ImageBoxOptions options = {}, int w = 30, int h = 30) {
        ASSERT_NE(box.CreateImageBox(window.get(), 10, 10, w, h, picture, options), 0u);
        window->Pump();
    }
    void TearDown() override {
        box.Destroy();
        MemoryHostTest::TearDown();
    }
    Argb At(int x, int y) { return PixelAt(box.surface(), x, y); }
    // Covered pixels of the box's own surface.
    EdgeRect Covered() {
        // Paints the box's own surface onto a fresh canvas of the same size, so Canvas::Covered
        // can report its painted bounds.
        Canvas c(box.Width(), box.Height());
        cairo_set_source_surface(c.g(), box.surface(), 0, 0);
        cairo_paint(c.g());
        return c.Covered();
    }
    int TimerPeriod() {
        // Timers are kept by the box's handle. -1 means no timer is running for it.
        auto it = window->timers.find(box.CreatedHandle());
        return it == window->timers.end() ? -1 : it->second.period;
    }
    void Tick() {
        // Fires the box's timer once and pumps, so the next frame is drawn before the next check.
        window->FireTimer(box.CreatedHandle());
        window->Pump();
    }

    ImageBox box;
};

TEST_F(ImageBoxTest, DrawModesPlaceThePicture) {
    struct Case {
        const char* name;
        ImageDrawMode mode;
        RectF margins;
        EdgeRect covered;
    } cases[] = {
        {"natural at the top-left", ImageDrawMode::kNatural, {}, {0, 0, 4, 3}},
        {"stretched over the box", ImageDrawMode::kStretched, {}, {0, 0, 20, 20}},
        {"centred", ImageDrawMode::kCentred, {}, {8, 9, 12, 12}},
        {"nine-grid without margins is natural", ImageDrawMode::kNineGrid, {}, {0, 0, 4, 3}},
        {"nine-grid", ImageDrawMode::kNineGrid, {1, 1, 1, 1}, {0, 0, 20, 20}},
    };
    // Covered bounds are left, top, right and bottom for a 4 x 3 picture in a 20 x 20 box.
    // Centred, it spans 8 to 12 across and 9 to 12 down.
    Bytes picture = SolidPng(4, 3, 0xFF2040C0);
    for (const Case& c : cases) {
        // The same member is reused for each case, so the previous box is destroyed before the
        // next is made.
        box.Destroy();
        Make(picture, {.mode = c.mode, .nine_grid = c.margins}, 20, 20);
        EXPECT_EQ(Covered(), c.covered) << c.name;
    }
}

TEST_F(ImageBoxTest, NineGridKeepsTheCornersAtTheirSize) {
    // In a 30 x 24 box with 3-pixel margins, each corner stays 3 x 3. The green corner spans x 27
    // to 29, the yellow one also y 21 to 23, and (3, 3) and (26, 2) fall just inside the grey.
    Make(Corners(), {.mode = ImageDrawMode::kNineGrid, .nine_grid = {3, 3, 3, 3}}, 30, 24);
    struct Probe {
        int x, y;
        Argb colour;
    } probes[] = {{0, 0, 0xFFFF0000},   {2, 2, 0xFFFF0000},   {3, 3, 0xFF808080},  {27, 0, 0xFF00FF00},
                  {26, 2, 0xFF808080},  {0, 21, 0xFF0000FF},  {29, 23, 0xFFFFFF00}, {27, 21, 0xFFFFFF00},
                  {15, 12, 0xFF808080}, {15, 0, 0xFF808080}};
    for (const Probe& p : probes) EXPECT_TRUE(NearColour(At(p.x, p.y), p.colour)) << p.x << "," << p.y;
}

TEST_F(ImageBoxTest, BackgroundBorderAndNothingElseForBadBytes) {
    Bytes garbage = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'};
    // Undecodable bytes still give a box that draws its background and a border at its edge.
    Make(garbage, {.background = 0xFF336699, .border = 0xFFFF0000});
    EXPECT_FALSE(box.has_picture());
    EXPECT_EQ(At(15, 15), 0xFF336699u);
    EXPECT_EQ(At(0, 15), 0xFFFF0000u);
    EXPECT_EQ(TimerPeriod(), -1);
}

TEST_F(ImageBoxTest, AnimatedGifShowsEachFrameForItsStoredDelay) {
    Bytes gif = ReadTestPicture("delays_10_20_0.gif");
    // The delays are read as stored. The timer period is ten times each one: 10 gives 100 and 20
    // gives 200.
    EXPECT_EQ(GifFrameDelays(gif), (std::vector<int>{10, 20, 0}));
    Make(gif, {.fix_zero_delays = true});
    EXPECT_EQ(box.frame_count(), 3);
    // With fix_zero_delays the stored 0 becomes 10, so the third frame runs at 100 like the first.
    EXPECT_EQ(box.frame_delays(), (std::vector<int>{10, 20, 10}));
    struct Step {
        Argb colour;
        int period;
    } steps[] = {{0xFFFF0000, 100}, {0xFF00FF00, 200}, {0xFF0000FF, 100}, {0xFFFF0000, 100}};
    for (const Step& s : steps) {
        EXPECT_EQ(At(5, 5), s.colour);
        EXPECT_EQ(TimerPeriod(), s.period) << std::hex << s.colour;
        Tick();
    }
}

TEST_F(ImageBoxTest, CutShortGifsGiveFewerDelaysAndNeverFail) {
    Make(SolidPng(2, 2, 0xFF000000));
    Bytes gif = ReadTestPicture("delays_10_20_0.gif");
    ASSERT_FALSE(gif.empty());
    // Tries every prefix, from empty to one byte short of the file. Each must parse to at most
    // three delays, and SetImage must still leave at least one.
    for (std::size_t n = 0; n < gif.size(); ++n) {
        Bytes part(gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_LE(GifFrameDelays(part).size(), 3u) << n;
        box.SetImage(part);
        EXPECT_GE(box.frame_delays().size(), 1u) << n;
    }
    EXPECT_TRUE(GifFrameDelays(SolidPng(2, 2, 0xFF000000)).empty()) << "not a GIF";
}

TEST_F(ImageBoxTest, ZeroDelayKeptUnlessFixedAndPicturesWithoutDelaysGetTen) {
    Make(ReadTestPicture("delays_10_20_0.gif"));
    EXPECT_EQ(box.frame_delays(), (std::vector<int>{10, 20, 0}));
    // Two ticks reach the third frame, the one stored with delay 0.
    Tick();
    Tick();
    // A stored 0 is kept, yet the timer never runs faster than every 10 ms.
    EXPECT_EQ(TimerPeriod(), 10);
    box.SetImage(SolidPng(2, 2, 0xFF000000));
    // A still picture gets a single frame with delay 10.
    EXPECT_EQ(box.frame_delays(), std::vector<int>{10});
    EXPECT_EQ(box.frame_count(), 1);
}

TEST_F(ImageBoxTest, AnimationOffFreezesOnTheFirstFrame) {
    Make(ReadTestPicture("delays_10_20_0.gif"));
    Tick();
    EXPECT_EQ(At(5, 5), 0xFF00FF00u);
    // Turning animation off shows the first frame at once, without waiting for a tick.
    box.Animate(false);
    EXPECT_EQ(At(5, 5), 0xFFFF0000u);
    Tick();  // the running timer finds animation off and stops
    Tick();
    EXPECT_EQ(At(5, 5), 0xFFFF0000u);
    EXPECT_EQ(TimerPeriod(), -1);
}

TEST_F(ImageBoxTest, ReplacedPictureStartsOverThroughItsTransition) {
    Make(ReadTestPicture("delays_10_20_0.gif"));
    Tick();
    Bytes next = SolidPng(3, 3, 0xFF00FFFF);
    // SetImage returns the bytes it keeps. The 4-frame slide runs on the timer kept under
    // SlotHandle() + 1.
    Bytes kept = box.SetImage(next, {.style = TransitionStyle::kSlideLeft, .frames = 4, .interval_ms = 30});
    EXPECT_EQ(kept, next);
    EXPECT_EQ(box.SetImage(), next) << "reading gives the stored bytes";
    EXPECT_EQ(box.frame_count(), 1);
    EXPECT_EQ(At(5, 5), 0xFF00FFFFu);
    EXPECT_EQ(box.TransitionEffect(), TransitionStyle::kSlideLeft);
    EXPECT_TRUE(box.InTransition());
    // Four firings, one per transition frame, end the slide.
    for (int i = 0; i < 4; ++i) window->FireTimer(box.SlotHandle() + 1);
    EXPECT_FALSE(box.InTransition());
    EXPECT_EQ(box.SetTransition(std::nullopt), 0);
}

TEST_F(ImageBoxTest, DisabledBoxDrawsNothingNew) {
    Make(SolidPng(2, 2, 0xFFFF0000));
    box.Disabled(true);
    box.SetImage(SolidPng(2, 2, 0xFF0000FF));
    EXPECT_EQ(At(20, 20), 0xFFFF0000u) << "the old look stays";
}

TEST_F(ImageBoxTest, IconBoxShowsTheIconWithoutAnimating) {
    // The colour data has alpha 0 everywhere. The mask 0, 0, 0, 1 makes the first three pixels
    // opaque and leaves the fourth, at (1, 1), clear.
    Icon icon{2, 2, std::vector<std::uint32_t>(4, 0x00112233), {0, 0, 0, 1}};
    ASSERT_NE(box.CreateIconBox(window.get(), 0, 0, 2, 2, icon, 0, ImageDrawMode::kNatural), 0u);
    window->Pump();
    EXPECT_FALSE(box.Animate());
    EXPECT_EQ(At(0, 0), 0xFF112233u);
    EXPECT_EQ(At(1, 1), 0u) << "transparent by the mask";
}

// A real window and a real timer: the frames come round in their order.
class ImageBoxOnX : public XHostTest {};

// Uses real timers, so the frames arrive by time rather than by Tick.
TEST_F(ImageBoxOnX, AnimatedGifCyclesThroughItsFrames) {
    Open({});
    ImageBox box;
    ASSERT_NE(box.CreateImageBox(port_.get(), 10, 10, 20, 20, ReadTestPicture("delays_10_20_0.gif"),
                                 {.fix_zero_delays = true}),
              0u);
    std::vector<Argb> seen;
    ASSERT_TRUE(PumpUntil(
        [&] {
            Argb now = PixelAt(box.surface(), 5, 5);
            // Only changes of colour are recorded, so many samples of one frame add a single
            // entry.
            if (seen.empty() || seen.back() != now) seen.push_back(now);
            return seen.size() >= 4;
        },
        10000));
    EXPECT_EQ(seen, (std::vector<Argb>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFF0000}));
    box.Destroy();
}

}  // namespace
}  // namespace vidmora::toolkit::testing
