// Rounded-rectangle regions as the Windows region call shapes them.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "platform/round_rect_region.h"

namespace vidmora::platform {
namespace {

// The region as the set of covered pixels, for shape checks.
std::set<std::pair<int, int>> Pixels(const std::vector<RegionRect>& rects) {
    std::set<std::pair<int, int>> pixels;
    for (const auto& r : rects) {
        for (int y = r.y; y < r.y + r.height; ++y) {
            for (int x = r.x; x < r.x + r.width; ++x) pixels.insert({x, y});
        }
    }
    return pixels;
}

TEST(RoundRectRegion, WindowRegionOfA100By80WindowCutsEachCornerAlike) {
    // The non-layered window region: (6, 6) to (W - 5, H - 5), ellipse 5.
    auto rects = RoundRectRegion(6, 6, 95, 75, 5, 5);
    const std::vector<RegionRect> expected{
        {7, 6, 86, 1},    // first row: one pixel off each side
        {6, 7, 88, 66},   // full rows; the right and bottom edges are left out
        {7, 73, 86, 1},   // the last row mirrors the first
    };
    EXPECT_EQ(rects, expected);
}

TEST(RoundRectRegion, CornerCutsForTheEllipseSizesInUse) {
    // Columns cut off at the left of each corner row, top row first.
    struct Case {
        int ellipse;
        std::vector<int> cuts;
    };
    const Case cases[] = {{3, {1}}, {4, {1, 0}}, {5, {1, 0}}, {6, {2, 1, 0}}, {12, {4, 2, 1, 1, 0, 0}}};
    for (const auto& c : cases) {
        auto rects = RoundRectRegion(0, 0, 50, 40, c.ellipse, c.ellipse);
        auto pixels = Pixels(rects);
        for (std::size_t row = 0; row < c.cuts.size(); ++row) {
            const int y = static_cast<int>(row);
            const int cut = c.cuts[row];
            EXPECT_FALSE(cut > 0 && pixels.count({cut - 1, y})) << "ellipse " << c.ellipse << " row " << y;
            EXPECT_TRUE(pixels.count({cut, y})) << "ellipse " << c.ellipse << " row " << y;
            // Symmetric on the right (last column is 48) and at the bottom (last row 38).
            EXPECT_TRUE(pixels.count({48 - cut, y}) && !pixels.count({49 - cut, y}))
                << "ellipse " << c.ellipse << " row " << y;
            EXPECT_TRUE(pixels.count({cut, 38 - y}) && !(cut > 0 && pixels.count({cut - 1, 38 - y})))
                << "ellipse " << c.ellipse << " row " << y;
        }
    }
}

TEST(RoundRectRegion, DegenerateInputs) {
    // Ellipses below 2 pixels give the plain rectangle, less its last row and column.
    EXPECT_EQ(RoundRectRegion(0, 0, 10, 10, 1, 1), (std::vector<RegionRect>{{0, 0, 9, 9}}));
    EXPECT_EQ(RoundRectRegion(0, 0, 10, 10, 0, 6), (std::vector<RegionRect>{{0, 0, 9, 9}}));
    // Swapped corners are put in order.
    EXPECT_EQ(RoundRectRegion(10, 10, 0, 0, 0, 0), (std::vector<RegionRect>{{0, 0, 9, 9}}));
    // Empty or one-pixel rectangles have no area.
    EXPECT_TRUE(RoundRectRegion(5, 5, 5, 20, 4, 4).empty());
    EXPECT_TRUE(RoundRectRegion(5, 5, 6, 6, 4, 4).empty());
    // An ellipse larger than the rectangle is limited to it: still a closed, symmetric shape.
    auto pixels = Pixels(RoundRectRegion(0, 0, 21, 21, 500, 500));
    EXPECT_TRUE(pixels.count({10, 0}) && pixels.count({0, 10}) && pixels.count({10, 19}));
    EXPECT_FALSE(pixels.count({0, 0}) || pixels.count({19, 19}));
    EXPECT_EQ(RectRegion(3, 4, 13, 24), (std::vector<RegionRect>{{3, 4, 10, 20}}));
}

}  // namespace
}  // namespace vidmora::platform
