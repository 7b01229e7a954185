// The window's shape and the toolkit's composition clip: both come from the
// one rounded-region function, so what is drawn inside a window matches the
// window's shape pixel for pixel.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "tests/toolkit/canvas.h"
#include "tests/toolkit/memory_host_fixture.h"
#include "toolkit/core/drawing.h"
#include "toolkit/core/frame_look.h"
#include "toolkit/core/platform_window_port.h"

namespace vidmora::toolkit::testing {
namespace {

using PixelSet = std::set<std::pair<int, int>>;

PixelSet Pixels(const std::vector<platform::Rect>& rects) {
    PixelSet pixels;
    for (const platform::Rect& r : rects)
        for (int y = r.y; y < r.Bottom(); ++y)
            for (int x = r.x; x < r.Right(); ++x) pixels.insert({x, y});
    return pixels;
}

// The pixels a drawing covers when clipped to the region.
PixelSet ClippedPixels(const cairo_region_t* region, int width, int height) {
    Canvas canvas(width, height);
    SetClipRegion(canvas.g(), region, ClipCombine::Replace);
    FillRectF(canvas.g(), MakeRectF(0, 0, width, height), 0xFFFFFFFF);
    PixelSet pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (canvas.Alpha(x, y) > 0) pixels.insert({x, y});
    return pixels;
}

TEST(WindowShapeAndClip, AgreePixelForPixelForEveryRectangleAndCorner) {
    struct Case {
        EdgeRect rect;  // left, top, right, bottom
        int ellipse;
    } cases[] = {
        {{6, 6, 95, 75}, 5},       // a small window's shape
        {{7, 7, 94, 74}, 3},       // its composition clip
        {{6, 6, 295, 195}, 6},     // a blur region
        {{5, 5, 636, 476}, 5},     // a maximised window
        {{6, 6, 395, 295}, 0},     // square corners
        {{0, 0, 50, 40}, 12},      // a large corner
        {{3, 4, 13, 24}, 4},       // taller than wide
        {{10, 10, 200, 30}, 30},   // a corner larger than the height
        {{0, 0, 21, 21}, 500},     // a corner larger than the rectangle
        {{0, 0, 10, 10}, 1},       // below 2: plain
        {{6, 6, 7, 7}, 4},         // a single pixel, left out
    };
    for (const Case& c : cases) {
        const RectF place{float(c.rect.left), float(c.rect.top), float(c.rect.right - c.rect.left),
                          float(c.rect.bottom - c.rect.top)};
        PixelSet shape = Pixels(PlatformWindowPort::ShapeRegion(place, c.ellipse));
        RegionPtr clip = RoundRegionShape{c.rect, c.ellipse}.Make();
        PixelSet drawn = ClippedPixels(clip.get(), c.rect.right + 2, c.rect.bottom + 2);
        EXPECT_EQ(drawn, shape) << "(" << c.rect.left << ", " << c.rect.top << ")-(" << c.rect.right << ", "
                                << c.rect.bottom << ") corner " << c.ellipse << ": " << drawn.size()
                                << " pixels drawn, " << shape.size() << " in the shape";
    }
}

using HostShape = MemoryHostTest;

TEST_F(HostShape, NothingComposedFallsOutsideTheWindowShape) {
    // Rounded corners on a window that is not layered (the fixture's own
    // Attach makes square ones).
    host->Detach();
    window = std::make_unique<MemoryWindow>(300, 200);
    AttachOptions options;
    options.frame_flags = 0;
    options.colour = kBackground;
    options.frame_style = FrameStyle::kRounded;
    ASSERT_TRUE(host->Attach(*window, options));
    ASSERT_TRUE(window->region.has_value()) << "a rounded window that is not layered is shaped";
    PixelSet shape = Pixels(PlatformWindowPort::ShapeRegion(*window->region, window->region_ellipse));

    // A control over the whole window: the clip decides what of it shows.
    auto box = Box({0, 0, 300, 200}, 0xFF00FF00);
    int inside = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 300; ++x) {
            if (Back(x, y) != 0xFF00FF00u) continue;
            ++inside;
            EXPECT_TRUE(shape.count({x, y})) << "drawn at (" << x << ", " << y << ") outside the shape";
        }
    }
    EXPECT_GT(inside, 280 * 180) << "the control shows over the content area";
}

}  // namespace
}  // namespace vidmora::toolkit::testing
