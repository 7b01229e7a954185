// Progress bars: how far they fill, in which direction, with an empty
// range, and the position a press or a drag reports.
#include "toolkit/controls/progress_bar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/toolkit/memory_host_fixture.h"
#include "toolkit/core/image.h"
#include "tests/toolkit/x_host_fixture.h"

namespace vidmora::toolkit::testing {
namespace {

constexpr Argb kGreen = 0xFF00FF00;

class ProgressBarTest : public MemoryHostTest {
protected:
    void Make(ProgressOptions options, int w, int h) {
        // Opaque colours, one of them for the whole bar, and no shading to speak of.
        options.bar_colour1 = options.bar_colour2 = kGreen;
        options.background = 0xFFFFFFFF;
        ASSERT_NE(bar.CreateProgress(window.get(), 10, 10, w, h, options), 0u);
        window->Pump();
    }
    void TearDown() override {
        bar.Destroy();
        MemoryHostTest::TearDown();
    }
    bool Filled(int x, int y) {
        Argb p = PixelAt(bar.surface(), x, y);
        return ((p >> 8) & 0xFF) > 150 && ((p >> 16) & 0xFF) < 100;
    }
    ProgressBar bar;
};

TEST_F(ProgressBarTest, VerticalBarAtHalfFillsTheLowerHalfOfItsArea) {
    Make({.position = 50, .vertical = true}, 20, 44);
    EXPECT_FALSE(bar.rounded()) << "a square host makes square bars";
    EXPECT_EQ(bar.filled_length(), 20);
    // The bar area is rows 2 to 41; the lower 20 rows are filled.
    for (int y = 2; y < 42; ++y) EXPECT_EQ(Filled(10, y), y >= 22) << "row " << y;
}

TEST_F(ProgressBarTest, HorizontalBarFillsFromTheLeft) {
    struct Case {
        int position, minimum, maximum, filled;
    } cases[] = {{25, 0, 100, 25}, {0, 0, 100, 0}, {100, 0, 100, 100}, {150, 0, 100, 100},
                 {-5, 0, 100, 0},  {15, 10, 20, 50}, {7, 7, 7, 0}};
    for (const Case& c : cases) {
        bar.Destroy();
        Make({.position = c.position, .minimum = c.minimum, .maximum = c.maximum}, 104, 12);
        EXPECT_EQ(bar.filled_length(), c.filled) << c.position << " of " << c.minimum << "-" << c.maximum;
        if (c.filled > 0 && c.filled < 100) {
            EXPECT_TRUE(Filled(2 + c.filled - 2, 6));
            EXPECT_FALSE(Filled(2 + c.filled + 1, 6));
        }
    }
}

TEST_F(ProgressBarTest, PointsMapToPositionsWithinTheRange) {
    Make({.maximum = 200}, 104, 12);
    // The bar area starts 2 pixels in and is 100 wide; the bar lies at x 10.
    struct Case {
        float x;
        int position;
    } cases[] = {{12, 0}, {62, 100}, {112, 200}, {0, 0}, {500, 200}};
    for (const Case& c : cases) EXPECT_EQ(bar.PositionAt(c.x, 15), c.position) << c.x;
    bar.Destroy();
    Make({.vertical = true}, 12, 104);
    EXPECT_EQ(bar.PositionAt(15, 10 + 2 + 100), 0) << "a vertical bar starts at the bottom";
    EXPECT_EQ(bar.PositionAt(15, 10 + 2), 100);
}

// A press and a drag on a real window seek the play bar.
class ProgressBarOnX : public XHostTest {};

TEST_F(ProgressBarOnX, PressAndDragReportPositions) {
    Open({});
    ProgressBar bar;
    ASSERT_NE(bar.CreateProgress(port_.get(), 50, 50, 104, 12), 0u);
    std::vector<int> seeks;
    bar.OnSeek([&](Word position) { seeks.push_back(static_cast<int>(position)); });
    Settle();
    ClickAt(50 + 2 + 30, 56);
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0], 30);
    EXPECT_EQ(bar.Position(), 30);
    MoveTo(50 + 2 + 60, 56);
    Press();
    MoveTo(50 + 2 + 80, 56);
    MoveTo(400, 56);
    Release();
    EXPECT_EQ(seeks.back(), 100);
    EXPECT_EQ(bar.Position(), 100);
    EXPECT_TRUE(std::find(seeks.begin(), seeks.end(), 80) != seeks.end());
    bar.Destroy();
}

}  // namespace
}  // namespace vidmora::toolkit::testing
