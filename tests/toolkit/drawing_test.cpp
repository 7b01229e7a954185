/*
 * Tests the drawing helpers: colour packing, rectangle arithmetic, fills, lines, rounded
 * rectangles, borders, edge fades, shadows, regions, clips and picture drawing. Each test paints
 * into a fresh Canvas and reads the result back through Covered (the painted area as edges, right
 * and bottom exclusive), CountAbove (pixels over an alpha), At (the whole pixel) and Alpha.
 * Several tests pin where the last row and column go, because most filled and outlined shapes
 * cover only left to left + width - 1. The picture tests draw a 9 x 9 source whose nine blocks
 * each carry their own red value, so a probe can tell which source block reached which place.
 */
#include "toolkit/core/drawing.h"

#include <gtest/gtest.h>

#include "tests/toolkit/canvas.h"
#include "toolkit/core/colour.h"

namespace vidmora::toolkit {
namespace {

using testing::Canvas;

// Written out with alpha 255, unlike what MakeArgb returns, so fills drawn with it can be compared
// with At exactly.
constexpr Argb kOpaqueRed = 0xFFFF0000;

// A ColorRef keeps red in its lowest byte, while an Argb keeps red in bits 16 to 23. MakeArgb
// moves the bytes across and turns an alpha of 255 into 254. For example, Rgb(255, 0, 0) with
// alpha 255 gives 0xFEFF0000.
TEST(Colour, MakeArgbSwapsRedAndBlueAndNeverGivesAlpha255) {
    struct Case {
        ColorRef rgb;
        int alpha;
        Argb expected;
    } cases[] = {
        {Rgb(255, 0, 0), 255, 0xFEFF0000},  // red byte lowest in, second highest out
        {Rgb(0, 0, 255), 255, 0xFE0000FF},
        {Rgb(0, 0, 0), 210, 0xD2000000},    // the controls' text colour
        {Rgb(12, 34, 56), 0, 0x000C2238},   // clearing colour keeps alpha 0
        {Rgb(1, 2, 3), 128, 0x80010203},
    };
    // The failure message carries the ColorRef and the alpha, so a failing row of the table can be
    // identified.
    for (const Case& c : cases) EXPECT_EQ(MakeArgb(c.rgb, c.alpha), c.expected) << c.rgb << " " << c.alpha;
    EXPECT_EQ(MakeArgb(Rgb(255, 255, 255)), 0xFEFFFFFFu);  // alpha omitted
}

// Mid grey (128) counts as dark and light grey (200) does not. Pure blue counts as dark and yellow
// does not, so the three channels are not weighted equally. SplitArgb returns alpha, red, green
// and blue in that order.
TEST(Colour, DarkAndLightColoursAndTheirParts) {
    EXPECT_TRUE(IsDarkColour(MakeArgb(Rgb(128, 128, 128))));
    EXPECT_FALSE(IsDarkColour(MakeArgb(Rgb(200, 200, 200))));
    EXPECT_TRUE(IsDarkColour(MakeArgb(Rgb(0, 0, 255))));     // blue weighs little
    EXPECT_FALSE(IsDarkColour(MakeArgb(Rgb(255, 255, 0))));
    EXPECT_EQ(SplitArgb(0x80112233), (ArgbParts{0x80, 0x11, 0x22, 0x33}));
}

// AdjustRectF adds its four numbers to x, y, width and height, so (10, 20, 30, 40) becomes (9, 19,
// 32, 42). RectFromEdges turns (1, 2, 11, 22) into width 10 and height 20. RectContains is half
// open: x 10 is outside a rectangle of width 10, while y 9.5 is inside.
TEST(Rectangles, ArithmeticAndTests) {
    RectF r = MakeRectF(10, 20, 30, 40);
    AdjustRectF(-1, -1, 2, 2, r);
    EXPECT_EQ(r, (RectF{9, 19, 32, 42}));
    EXPECT_EQ(RectFromEdges({1, 2, 11, 22}), (RectF{1, 2, 10, 20}));
    EXPECT_TRUE(RectContains({0, 0, 10, 10}, 0, 9.5f));
    EXPECT_FALSE(RectContains({0, 0, 10, 10}, 10, 5));
    EXPECT_TRUE(RectsOverlap({0, 0, 10, 10}, {9, 9, 5, 5}));
    EXPECT_FALSE(RectsOverlap({0, 0, 10, 10}, {10, 0, 5, 5}));  // touching edges do not overlap
}

// A 10 x 10 rectangle at the origin ends up as 9 x 9 fully opaque pixels (81 of them), for the
// solid fill and the gradient alike. No edge pixel is partly covered.
TEST(Fills, SolidAndGradientFillsLeaveOffTheLastRowAndColumn) {
    Canvas solid(20, 20), gradient(20, 20);
    FillRectF(solid.g(), {0, 0, 10, 10}, kOpaqueRed);
    FillGradientRect(gradient.g(), {0, 0, 10, 10}, kOpaqueRed, 0xFF0000FF, GradientMode::Horizontal);
    for (Canvas* c : {&solid, &gradient}) {
        EXPECT_EQ(c->Covered(), (EdgeRect{0, 0, 9, 9}));
        EXPECT_EQ(c->CountAbove(254), 81);  // every covered pixel whole, none half
    }
    EXPECT_EQ(solid.At(4, 4), kOpaqueRed);
}

// Black to white on 101 x 101 canvases, read through the red channel. Horizontal grows from left
// to right and stays level down a column. Vertical grows from top to bottom. Forward diagonal runs
// from the top left to the bottom right. Backward diagonal runs from the top right to the bottom
// left.
TEST(Fills, GradientModesRunTheirWay) {
    const Argb black = 0xFF000000, white = 0xFFFFFFFF;
    auto red = [](const Canvas& c, int x, int y) { return SplitArgb(c.At(x, y)).red; };
    Canvas h(101, 101), v(101, 101), fd(101, 101), bd(101, 101);
    FillGradientRect(h.g(), {0, 0, 101, 101}, black, white, GradientMode::Horizontal);
    FillGradientRect(v.g(), {0, 0, 101, 101}, black, white, GradientMode::Vertical);
    FillGradientRect(fd.g(), {0, 0, 101, 101}, black, white, GradientMode::ForwardDiagonal);
    FillGradientRect(bd.g(), {0, 0, 101, 101}, black, white, GradientMode::BackwardDiagonal);
    EXPECT_LT(red(h, 2, 50), 20);
    EXPECT_GT(red(h, 97, 50), 235);
    EXPECT_NEAR(red(h, 50, 0), red(h, 50, 99), 1);  // constant down a column
    EXPECT_LT(red(v, 50, 2), 20);
    EXPECT_GT(red(v, 50, 97), 235);
    EXPECT_LT(red(fd, 1, 1), 10);
    EXPECT_GT(red(fd, 98, 98), 245);
    EXPECT_NEAR(red(fd, 98, 1), red(fd, 1, 98), 2);  // the other diagonal is the middle
    EXPECT_LT(red(bd, 98, 1), 10);
    EXPECT_GT(red(bd, 1, 98), 245);
}

// A line of width 1 from (2, 5) to (7, 5) lands exactly on row 5, covering x 2 to 7 at full alpha.
// That gives 6 pixels, where a half-pixel-offset stroke would have smeared the colour over two
// rows.
TEST(Pens, OnePixelLineAtIntegerCoordinatesCoversOneWholeRow) {
    Canvas c(12, 12);
    DrawLineF(c.g(), kOpaqueRed, 2, 5, 7, 5);
    EXPECT_EQ(c.Covered(), (EdgeRect{2, 5, 8, 6}));
    EXPECT_EQ(c.CountAbove(254), 6);  // both end pixels included
}

// For every diameter, the rectangle (5, 6, 20, 15) covers x 5 to 24 and y 6 to 20. The outline is
// a single row thick, since y 7 is empty below the top edge. The diameters 6 and 10 check that a
// curved corner drops the corner pixel itself.
TEST(Paths, RoundRectOutlineAndFillCoverLeftToLeftPlusWidthMinusOne) {
    for (float d : {0.0f, 6.0f, 10.0f}) {
        Canvas outline(40, 40), fill(40, 40);
        DrawRoundRect(outline.g(), {5, 6, 20, 15}, d, kOpaqueRed);
        FillRoundRect(fill.g(), {5, 6, 20, 15}, d, kOpaqueRed);
        EXPECT_EQ(outline.Covered(), (EdgeRect{5, 6, 25, 21})) << "diameter " << d;
        EXPECT_EQ(fill.Covered(), (EdgeRect{5, 6, 25, 21})) << "diameter " << d;
        EXPECT_EQ(outline.At(15, 6), kOpaqueRed) << "the top edge is one whole pixel row";
        EXPECT_EQ(outline.Alpha(15, 7), 0);
        EXPECT_EQ(fill.At(15, 13), kOpaqueRed);
        if (d >= 6) {
            EXPECT_EQ(fill.Alpha(5, 6), 0) << "a rounded corner leaves the corner pixel";
        }
    }
}

// Every style is drawn on a 10 x 8 rectangle. Sunken draws its top and left in black at 160, and
// its bottom and right in white at about half alpha. Raised reverses this: its white top stops
// before x 8, and its bottom and right are black at 168. Flat draws a hollow grey frame over x 0
// to 9 and y 0 to 7. Dashed covers more than half of the top row but leaves gaps. Any other style
// value is drawn as its own colour.
TEST(Borders, StylesDrawTheirLines) {
    const RectF r{0, 0, 10, 8};
    {
        Canvas c(12, 12);
        DrawBorder(c.g(), r, kBorderNone);
        EXPECT_EQ(c.CountAbove(0), 0);
    }
    {
        Canvas c(12, 12);
        DrawBorder(c.g(), r, kBorderSunken);
        EXPECT_EQ(c.At(5, 0), 0xA0000000u);  // top: black at 160
        EXPECT_EQ(c.At(0, 4), 0xA0000000u);  // left
        EXPECT_NEAR(c.Alpha(5, 7), 245 / 2, 3);  // bottom: white, half-width pen
        EXPECT_EQ(SplitArgb(c.At(5, 7)).red, 255);
        EXPECT_NEAR(c.Alpha(9, 4), 245 / 2, 3);  // right
        EXPECT_EQ(c.Alpha(5, 4), 0);
    }
    {
        Canvas c(12, 12);
        DrawBorder(c.g(), r, kBorderRaised);
        EXPECT_NEAR(c.Alpha(6, 0), 245 / 2, 3);  // top: white, half-width pen, to right - 2
        EXPECT_EQ(c.Alpha(8, 0), 0) << "the white top line stops 2 pixels before the corner";
        EXPECT_EQ(c.At(5, 7), 0xA8000000u);  // bottom: black at 168
        EXPECT_EQ(c.At(9, 3), 0xA8000000u);
    }
    {
        Canvas c(12, 12);
        DrawBorder(c.g(), r, kBorderFlat);
        EXPECT_TRUE(testing::NearColour(c.At(0, 0), MakeArgb(Rgb(100, 100, 100))));
        EXPECT_EQ(c.Covered(), (EdgeRect{0, 0, 10, 8}));
        EXPECT_EQ(c.Alpha(5, 4), 0);
    }
    {
        Canvas c(40, 12);
        DrawBorder(c.g(), {0, 0, 40, 8}, kBorderDashed);
        int onTop = 0;
        for (int x = 0; x < 40; ++x) onTop += c.Alpha(x, 0) > 0;
        EXPECT_GT(onTop, 20);
        EXPECT_LT(onTop, 40) << "dashes leave gaps";
        EXPECT_EQ(c.At(1, 0), 0x78000000u);
    }
    {
        Canvas c(12, 12);
        DrawBorder(c.g(), r, 0x80FF0000);  // a style that is a colour: red at alpha 128
        EXPECT_EQ(c.At(0, 0), 0x80FF0000u);
        EXPECT_EQ(c.At(9, 7), 0x80FF0000u);
        EXPECT_EQ(c.Covered(), (EdgeRect{0, 0, 10, 8}));
    }
}

// FadeLength takes the smaller of the length and half the extent, so 150 gives 75, 300 gives 100
// and 100 gives 50. The left fade then starts near opaque at x 0 and is about half alpha at fade /
// 2. It is still visible 2 pixels before the fade length and has reached zero at the fade length.
TEST(EdgeFade, FadeLengthIsTheLengthOrHalfTheExtent) {
    EXPECT_EQ(FadeLength(150, 100), 75);
    EXPECT_EQ(FadeLength(300, 100), 100);
    EXPECT_EQ(FadeLength(100, 100), 50);
    struct Case {
        float width;
        int fade;
    } cases[] = {{150, 75}, {300, 100}};
    for (const Case& k : cases) {
        Canvas c(320, 20);
        EdgeFade(c.g(), {0, 0, k.width, 20}, 0xFF00FF00, 100, kFadeLeft, 0);
        EXPECT_GT(c.Alpha(0, 10), 245) << k.width;
        EXPECT_NEAR(c.Alpha(k.fade / 2, 10), 128, 12) << k.width;
        EXPECT_EQ(c.Alpha(k.fade, 10), 0) << k.width;
        EXPECT_GT(c.Alpha(k.fade - 2, 10), 0) << k.width;
    }
}

// A fade length of 100 is cut to 20 for the bottom (height 40) and to 30 for the right (width 60).
// The probes show that the opaque side of each fade sits at its outer edge. (20, 25) lies above
// the bottom fade and (20, 47) lies below it, (35, 20) lies left of the right fade, and (3, 45)
// lies left of the shifted bottom band.
TEST(EdgeFade, BottomAndRightEdgesAreOpaqueAtTheEdgeAndMovedByTheOffset) {
    Canvas c(100, 100);
    EdgeFade(c.g(), {0, 0, 60, 40}, 0xFF0000FF, 100, kFadeBottom | kFadeRight, 6);
    // Moved by 6: the bottom fade is (6, 26, 60, 21), the right one (36, 6, 31, 40).
    EXPECT_EQ(c.Alpha(20, 25), 0);
    EXPECT_GT(c.Alpha(20, 45), 230);
    EXPECT_EQ(c.Alpha(20, 47), 0);
    EXPECT_GT(c.Alpha(65, 20), 230);
    EXPECT_EQ(c.Alpha(35, 20), 0);
    EXPECT_EQ(c.Alpha(3, 45), 0);
}

// Around the square (20, 20, 20, 20), the left side at mid height reads 45, 25, 10 and 5 from x 20
// outward, then 0 at x 16. The right side mirrors this from x 39, the last column, so its outer
// ring is at x 42. Square and rounded shadows agree along these rows.
TEST(Shadow, FourRingsFadeOutward) {
    for (bool rounded : {false, true}) {
        Canvas c(60, 60);
        DrawShadow(c.g(), {20, 20, 20, 20}, rounded, 0xFF000000);
        int expected[] = {45, 25, 10, 5, 0};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(c.Alpha(20 - i, 30), expected[i]) << "ring " << i << rounded;
        EXPECT_EQ(c.Alpha(30, 30), 0) << "the inside stays clear";
        EXPECT_EQ(c.Alpha(39 + 3, 30), 5) << "the right side of the outer ring";
    }
}

// Corners (6, 6) and (95, 75) give a width of 88 and a height of 68, which is 95 - 6 - 1 by 75 - 6
// - 1. So the region also drops the column and row before the far edges. With 5 x 5 corners, (6,
// 6) and (93, 73) are cut away, (8, 6) and (6, 40) stay in, and column 93 is the last one inside.
TEST(Regions, RoundRectRegionExcludesRightAndBottomEdgesAndCutsCorners) {
    // As the window's shape: the last column and row are left out as well.
    RegionPtr square = RoundRectRegion(6, 6, 95, 75, 0, 0);
    cairo_rectangle_int_t extents;
    cairo_region_get_extents(square.get(), &extents);
    EXPECT_EQ(extents.x, 6);
    EXPECT_EQ(extents.width, 88);
    EXPECT_EQ(extents.height, 68);
    RegionPtr round = RoundRectRegion(6, 6, 95, 75, 5, 5);
    EXPECT_FALSE(cairo_region_contains_point(round.get(), 6, 6));
    EXPECT_TRUE(cairo_region_contains_point(round.get(), 8, 6));
    EXPECT_TRUE(cairo_region_contains_point(round.get(), 6, 40));
    EXPECT_FALSE(cairo_region_contains_point(round.get(), 93, 73));
    EXPECT_TRUE(cairo_region_contains_point(round.get(), 93, 40));
    EXPECT_FALSE(cairo_region_contains_point(round.get(), 94, 40));
}

// The clip rectangle (5, 5, 4, 4) lets a full-canvas fill reach only x and y 5 to 8. A region clip
// set with Replace drops the earlier clip, and a later Intersect narrows the visible bounds to 1 x
// 1. After ResetClip, a path clip with no rounding admits x and y 12 to 17 and leaves (10, 10)
// empty.
TEST(Clipping, RectRegionAndPathClipsLimitDrawing) {
    Canvas c(20, 20);
    SetClipRectF(c.g(), {5, 5, 4, 4});
    EXPECT_EQ(VisibleClipBounds(c.g()), (RectF{5, 5, 4, 4}));
    FillRectF(c.g(), {0, 0, 20, 20}, kOpaqueRed);
    EXPECT_EQ(c.Covered(), (EdgeRect{5, 5, 9, 9}));
    RegionPtr region = RectRegion({0, 0, 2, 2});
    SetClipRegion(c.g(), region.get(), ClipCombine::Replace);
    FillRectF(c.g(), {0, 0, 20, 20}, kOpaqueRed);
    EXPECT_EQ(c.Alpha(1, 1), 255);
    SetClipRectF(c.g(), {0, 0, 1, 1}, ClipCombine::Intersect);
    EXPECT_EQ(VisibleClipBounds(c.g()), (RectF{0, 0, 1, 1}));
    ResetClip(c.g());
    SetClipPath(c.g(), RoundRectPath({12, 12, 6, 6}, 0), ClipCombine::Replace);
    FillRectF(c.g(), {0, 0, 20, 20}, 0xFF0000FF);
    EXPECT_EQ(c.At(12, 12), 0xFF0000FFu);
    EXPECT_EQ(c.At(17, 17), 0xFF0000FFu);
    EXPECT_EQ(c.At(10, 10), 0u);
}

}  // namespace
}  // namespace vidmora::toolkit

namespace vidmora::toolkit {
namespace {

using testing::Canvas;

// A 9 x 9 picture of nine 3 x 3 blocks, each its own colour, so every cut of
// a nine-grid shows where it went.
SurfacePtr NineBlocks() {
    // Block index row * 3 + col gets red 25 * (index + 1), that is 25 to 225 in steps of 25, on
    // opaque black. The shift binds tighter than the |, so only the red byte changes.
    SurfacePtr s = MakeArgbSurface(9, 9);
    ContextPtr cr = MakeGraphics(s.get());
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            ClearRect(cr.get(), MakeRectF(col * 3, row * 3, 3, 3), 0xFF000000 | (25 * (row * 3 + col + 1)) << 16);
    return s;
}
// Maps a red value back to its block, rounding to the nearest step. For example, red 125 gives
// (125 + 12) / 25 - 1 = 4, the centre block, and 25 gives 0.
int Block(const Canvas& c, int x, int y) { return (SplitArgb(c.At(x, y)).red + 12) / 25 - 1; }

// The destination is 30 x 20 at (5, 4) with 3-pixel margins, so the painted area is x 5 to 34 and
// y 4 to 23. The probes touch all nine parts. (9, 8) and (31, 20) sit just inside the stretched
// centre and confirm that the edge blocks do not spill into it.
TEST(Pictures, NineGridKeepsCornersAndStretchesEdgesAndCentre) {
    SurfacePtr blocks = NineBlocks();
    Canvas c(40, 30);
    DrawNineGrid(c.g(), blocks.get(), {5, 4, 30, 20}, {3, 3, 3, 3});
    EXPECT_EQ(c.Covered(), (EdgeRect{5, 4, 35, 24}));
    // Destination cuts at x 8 and 32, y 7 and 21.
    struct Probe {
        int x, y, block;
    } probes[] = {
        {5, 4, 0},  {7, 6, 0},   {20, 5, 1},  {33, 5, 2},  {34, 6, 2},  {5, 14, 3},  {20, 14, 4},
        {34, 14, 5}, {6, 22, 6}, {20, 23, 7}, {34, 23, 8}, {9, 8, 4},   {31, 20, 4},
    };
    for (const Probe& p : probes) EXPECT_EQ(Block(c, p.x, p.y), p.block) << p.x << "," << p.y;
    // Corners stay 3 x 3 and unscaled: their edge pixels are the block itself.
    EXPECT_EQ(c.At(7, 4), 0xFF190000u);
    EXPECT_EQ(c.At(5, 6), 0xFF190000u);
}

// The alpha of 128 applies evenly to a corner, the centre and the far corner, each of which reads
// exactly 128.
TEST(Pictures, NineGridWithAlphaFadesEveryPart) {
    SurfacePtr blocks = NineBlocks();
    Canvas c(40, 30);
    DrawNineGrid(c.g(), blocks.get(), {0, 0, 30, 20}, {3, 3, 3, 3}, 128);
    EXPECT_EQ(c.Alpha(1, 1), 128);
    EXPECT_EQ(c.Alpha(15, 10), 128);
    EXPECT_EQ(c.Alpha(29, 19), 128);
}

// At alpha 255, DrawImageAlpha must match DrawImageStretched pixel for pixel over the same 20 x 25
// target. At 102 only a 9 x 9 area from (2, 3) is painted, at alpha 102.
TEST(Pictures, AlphaDrawingAt255IsTheStretchedDrawing) {
    SurfacePtr blocks = NineBlocks();
    Canvas stretched(30, 30), alpha(30, 30), half(30, 30);
    DrawImageStretched(stretched.g(), blocks.get(), {2, 3, 20, 25});
    DrawImageAlpha(alpha.g(), blocks.get(), {2, 3, 20, 25}, 255);
    EXPECT_TRUE(testing::SamePicture("alpha255_vs_stretched", alpha.surface.get(), stretched.surface.get()));
    // Below 255 the picture's own-size area is drawn unscaled.
    DrawImageAlpha(half.g(), blocks.get(), {2, 3, 20, 25}, 102);
    EXPECT_EQ(half.Covered(), (EdgeRect{2, 3, 11, 12}));
    EXPECT_EQ(half.Alpha(5, 5), 102);
}

// Without Centred, the 9 x 9 picture covers x 4 to 12 and y 6 to 14, whatever the target size.
TEST(Pictures, NaturalSizeAtTheCornerOrCentred) {
    SurfacePtr blocks = NineBlocks();
    Canvas corner(30, 30), centred(30, 30);
    DrawImageNatural(corner.g(), blocks.get(), {4, 6, 20, 20});
    DrawImageNatural(centred.g(), blocks.get(), {4, 6, 20, 20}, Placement::Centred);
    EXPECT_EQ(corner.Covered(), (EdgeRect{4, 6, 13, 15}));
    // 4 - round((9 - 20) / 2) = 4 + 6 (5.5 rounds away from zero).
    EXPECT_EQ(centred.Covered(), (EdgeRect{10, 12, 19, 21}));
    EXPECT_EQ(centred.At(10, 12), 0xFF190000u) << "drawn pixel for pixel";
}

// The source rectangle (3, 3, 3, 3) is the centre block, scaled four times into 12 x 12. Even the
// first and last pixels read block 4, so sampling does not pull in the blocks around the source
// rectangle.
TEST(Pictures, PartOfThePictureIntoARectangle) {
    SurfacePtr blocks = NineBlocks();
    Canvas c(20, 20);
    DrawImagePart(c.g(), blocks.get(), {3, 3, 3, 3}, {0, 0, 12, 12});  // the centre block, scaled up
    EXPECT_EQ(c.Covered(), (EdgeRect{0, 0, 12, 12}));
    EXPECT_EQ(Block(c, 0, 0), 4);
    EXPECT_EQ(Block(c, 11, 11), 4) << "no bleeding from the neighbouring blocks";
}

}  // namespace
}  // namespace vidmora::toolkit
