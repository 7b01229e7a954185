/*
 * Tests the background renderer for framed windows and the frame layout. Each look test starts
 * from Look(), changes a few fields, and renders through Render into a fresh 200 x 150 Canvas. It
 * then checks the covered bounds, sampled pixels and the window, clip and blur regions that the
 * renderer returns. The look only holds a raw pointer to its picture, so every ImagePtr is kept
 * alive in the test until after Render. The last tests cover the average-colour rule, when the
 * painted handler runs relative to the frame lines, a reference-image comparison, and the button
 * and caption places from LayoutFrame.
 */
#include "toolkit/core/frame_look.h"

#include <gtest/gtest.h>

#include "tests/toolkit/canvas.h"
#include "toolkit/core/image.h"

namespace vidmora::toolkit {
namespace {

using testing::Canvas;

// Builds a w x h picture filled with one ARGB colour. The context is used only for the fill, and
// the surface is moved into the returned Image.
ImagePtr SolidPicture(int w, int h, Argb colour) {
    SurfacePtr s = MakeArgbSurface(w, h);
    ContextPtr cr = MakeGraphics(s.get());
    ClearRect(cr.get(), MakeRectF(0, 0, w, h), colour);
    return Image::FromSurface(std::move(s));
}

// Look() gives every look this same size as the canvas, so region edges such as W - 5 are measured
// from the canvas border.
constexpr int W = 200, H = 150;

// Keeps the canvas and the regions returned by the renderer together, so one object carries both
// pixels and shapes.
struct Rendered {
    Canvas canvas{W, H};
    BackgroundRegions regions;
};

// Draws on the canvas's graphics context and stores whatever regions RenderBackgroundLook returns.
// The painted handler defaults to an empty one.
std::unique_ptr<Rendered> Render(const BackgroundLook& look, const BackgroundPaintedHandler& painted = {}) {
    auto r = std::make_unique<Rendered>();
    r->regions = RenderBackgroundLook(r->canvas.g(), look, painted);
    return r;
}

// Only size and colour are set here; every other field keeps its default. The tests that set no
// frameStyle get the layered frame with shadow and rounded clip from those defaults.
BackgroundLook Look() {
    BackgroundLook look;
    look.width = W;
    look.height = H;
    look.colour = Rgb(40, 80, 160);
    return look;
}

TEST(FrameLook, PlainStyleDrawsThePictureOnceAtItsOwnSizeAndNothingElse) {
    ImagePtr picture = SolidPicture(60, 40, 0xFFFF0000);
    BackgroundLook look = Look();
    look.frameStyle = FrameStyle::kPlain;
    look.windowAlpha = 200;  // layered, yet no shadow in this style
    look.image = picture.get();
    auto r = Render(look);
    // Only the 60 x 40 picture area is covered, so this style paints no colour ground and no frame
    // lines.
    EXPECT_EQ(r->canvas.Covered(), (EdgeRect{0, 0, 60, 40}));
    EXPECT_EQ(r->canvas.At(0, 0), 0xFFFF0000u);
    // The plain style returns no regions at all, even with a window alpha below 255.
    EXPECT_FALSE(r->regions.windowRegion);
    EXPECT_FALSE(r->regions.clipRegion);
    EXPECT_FALSE(r->regions.blurRegion);
}

TEST(FrameLook, PlainStyleWithNineGridMarginsStretchesOverTheWindow) {
    SurfacePtr s = MakeArgbSurface(9, 9);
    {
        ContextPtr cr = MakeGraphics(s.get());
        ClearRect(cr.get(), {0, 0, 9, 9}, 0xFF00FF00);
        ClearRect(cr.get(), {0, 0, 3, 3}, 0xFFFF0000);  // top-left corner red
        ClearRect(cr.get(), {6, 6, 3, 3}, 0xFF0000FF);  // bottom-right corner blue
    }
    ImagePtr picture = Image::FromSurface(std::move(s));
    BackgroundLook look = Look();
    look.frameStyle = FrameStyle::kPlain;
    look.image = picture.get();
    look.nineGrid = {3, 3, 6, 6};  // margins 3, 3, 3, 3
    auto r = Render(look);
    // With margins set, the 9 x 9 picture is stretched over the whole canvas while its 3-pixel
    // corners keep their colours. (1, 1) falls in the red corner, (W - 2, H - 2) in the blue one,
    // and the centre in the stretched green middle.
    EXPECT_EQ(r->canvas.Covered(), (EdgeRect{0, 0, W, H}));
    EXPECT_EQ(r->canvas.At(1, 1), 0xFFFF0000u);
    EXPECT_EQ(r->canvas.At(W - 2, H - 2), 0xFF0000FFu);
    EXPECT_EQ(r->canvas.At(W / 2, H / 2), 0xFF00FF00u);
}

TEST(FrameLook, LayeredStyle7LeavesAShadowMarginAroundFrameLines) {
    BackgroundLook look = Look();
    look.windowAlpha = 200;
    auto r = Render(look);
    const Canvas& c = r->canvas;
    int y = H / 2;
    // Columns 0 and 1 stay fully clear; the shadow rings begin at x 2.
    EXPECT_EQ(c.Alpha(0, y), 0);
    EXPECT_EQ(c.Alpha(1, y), 0);
    int rings[] = {5, 10, 25, 45};  // x 2, 3, 4, 5
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c.Alpha(2 + i, y), rings[i]) << "x " << 2 + i;
        EXPECT_EQ(SplitArgb(c.At(2 + i, y)).red, 0) << "black shadow";
    }
    EXPECT_EQ(c.Alpha(W / 2, 2), 5) << "the shadow runs round the top as well";
    // Grey line at 6, white line at 7, then the colour at the window alpha.
    ArgbParts grey = SplitArgb(c.At(6, y)), white = SplitArgb(c.At(7, y)), inside = SplitArgb(c.At(W / 2, y));
    // The grey line at x 6 is nearly opaque even though the window alpha is 200.
    EXPECT_GE(grey.alpha, 204);
    EXPECT_NEAR(grey.red, grey.blue, 40) << "mostly the grey line";
    EXPECT_GT(white.red, inside.red + 20) << "the white line lightens";
    EXPECT_EQ(inside.alpha, 200);
    // 0xC82850A0 is the look colour Rgb(40, 80, 160), that is 0x28, 0x50, 0xA0, at alpha 200
    // (0xC8), within one step per channel.
    EXPECT_TRUE(testing::NearColour(c.At(W / 2, y), 0xC82850A0, 1));
    EXPECT_FALSE(r->regions.windowRegion) << "a layered window is not shaped";
    // The clip starts at 7 and ends at W - 6 with radius 3. The blur region lies one pixel further
    // out, from 6 to W - 5, with radius 6.
    EXPECT_EQ(r->regions.clipRegion, (RoundRegionShape{{7, 7, W - 6, H - 6}, 3}));
    EXPECT_EQ(r->regions.blurRegion, (RoundRegionShape{{6, 6, W - 5, H - 5}, 6}));
}

TEST(FrameLook, ShadowTakesTheShadowColour) {
    BackgroundLook look = Look();
    look.windowAlpha = 255;
    look.shadowColour = Rgb(255, 0, 0);
    auto r = Render(look);
    // At x 5, the innermost ring, the alpha is 45 (0x2D), as in the black-shadow test, but the
    // colour is now the red shadow colour.
    EXPECT_EQ(r->canvas.At(5, H / 2), 0x2DFF0000u);
}

TEST(FrameLook, NonLayeredWindowIsCutToARoundedRegionInsetBy6Or5WhenMaximised) {
    struct Case {
        FrameStyle style;
        bool maximised;
        RoundRegionShape region;
        RoundRegionShape clip;
    } cases[] = {
        {FrameStyle::kRounded, false, {{6, 6, W - 5, H - 5}, 5}, {{7, 7, W - 6, H - 6}, 3}},
        {FrameStyle::kRounded, true, {{5, 5, W - 4, H - 4}, 5}, {{7, 7, W - 6, H - 6}, 3}},
        {FrameStyle::kSquare, false, {{6, 6, W - 5, H - 5}, 0}, {{7, 7, W - 6, H - 6}, 0}},
    };
    // Every case renders the same base look and changes only the frame style and the maximised
    // flag.
    for (const Case& k : cases) {
        BackgroundLook look = Look();
        look.frameStyle = k.style;
        look.maximised = k.maximised;
        auto r = Render(look);
        ASSERT_TRUE(r->regions.windowRegion);
        EXPECT_EQ(*r->regions.windowRegion, k.region) << static_cast<int>(k.style) << k.maximised;
        EXPECT_EQ(r->regions.clipRegion, k.clip);
        EXPECT_FALSE(r->regions.blurRegion);
        EXPECT_EQ(r->canvas.Alpha(3, H / 2), 0) << "no shadow without layering";
        EXPECT_EQ(r->canvas.Alpha(W / 2, H / 2), 254) << "the colour at the toolkit's full alpha";
    }
    // Checks the shape itself. The corner point (6, 6) is cut away by the radius-5 rounding, x 6
    // on the left edge is inside, and x 5 is outside.
    RegionPtr region = RoundRegionShape{{6, 6, W - 5, H - 5}, 5}.Make();
    EXPECT_FALSE(cairo_region_contains_point(region.get(), 6, 6));
    EXPECT_TRUE(cairo_region_contains_point(region.get(), 6, H / 2));
    EXPECT_FALSE(cairo_region_contains_point(region.get(), 5, H / 2));
}

TEST(FrameLook, PictureLayoutsAndEdgeFades) {
    ImagePtr picture = SolidPicture(60, 40, 0xFFFF0000);
    BackgroundLook look = Look();
    look.image = picture.get();
    auto red = [](const Canvas& c, int x, int y) { return SplitArgb(c.At(x, y)).red; };

    look.imageLayout = ImageLayout::kNatural;
    auto natural = Render(look);
    EXPECT_EQ(red(natural->canvas, 10, 10), 255) << "the picture at (5, 5)";
    // The picture spans x 5 to 64, so x 64 is its last column and is already mixed with the
    // ground.
    EXPECT_LT(red(natural->canvas, 64, 20), 90) << "its right edge fades into the colour";
    EXPECT_LT(red(natural->canvas, 20, 44), 90) << "its bottom edge fades into the colour";
    // 40 is the red of the look colour, so (120, 100) shows only the ground.
    EXPECT_EQ(red(natural->canvas, 120, 100), 40);

    look.edgeFade = false;
    auto sharp = Render(look);
    // With the fade off, the picture's last full column at x 63 keeps its full red.
    EXPECT_EQ(red(sharp->canvas, 63, 20), 255);
    // The fade is switched back on, so the stretched and centred layouts are checked with fading.
    look.edgeFade = true;

    look.imageLayout = ImageLayout::kStretched;
    auto stretched = Render(look);
    EXPECT_EQ(red(stretched->canvas, W - 12, H - 12), 255) << "the picture fills the content";

    look.imageLayout = ImageLayout::kCentred;
    auto centred = Render(look);
    EXPECT_EQ(red(centred->canvas, W / 2, H / 2), 255);
    // The centred 60-pixel picture spans W / 2 - 30 = 70 to 130. So x 20 is ground, and x 71 is
    // the picture's second column, still inside the fade.
    EXPECT_EQ(red(centred->canvas, 20, H / 2), 40) << "outside the centred picture";
    EXPECT_LT(red(centred->canvas, W / 2 - 29, H / 2), 100) << "faded at its left edge";
}

TEST(FrameLook, LayeredPictureTakesTheWindowAlpha) {
    ImagePtr picture = SolidPicture(60, 40, 0xFFFF0000);
    BackgroundLook look = Look();
    look.image = picture.get();
    look.windowAlpha = 128;
    auto r = Render(look);
    // An opaque picture and the colour ground both come out at about the window alpha of 128, each
    // allowed one step of rounding.
    EXPECT_NEAR(r->canvas.Alpha(10, 10), 128, 1);
    EXPECT_NEAR(r->canvas.Alpha(120, 100), 127, 1) << "the colour ground too";
}

TEST(FrameLook, PaintedHandlerRunsBeforeTheFrameLines) {
    BackgroundLook look = Look();
    int seenW = 0, seenH = 0;
    auto r = Render(look, [&](cairo_t* cr, int w, int h) {
        seenW = w;
        seenH = h;
        // The handler resets the clip so its green fill reaches the whole canvas. The frame line
        // found at x 6 then proves the lines are drawn after the handler.
        ResetClip(cr);
        ClearRect(cr, MakeRectF(0, 0, w, h), 0xFF00FF00);
    });
    // The handler is given the full canvas size, not the inset content size.
    EXPECT_EQ(seenW, W);
    EXPECT_EQ(seenH, H);
    EXPECT_EQ(r->canvas.At(W / 2, H / 2), 0xFF00FF00u);
    EXPECT_NE(r->canvas.At(6, H / 2), 0xFF00FF00u) << "the grey frame line lies over it";
}

TEST(FrameLook, AverageColourLeavesOutTheFirstColumnAndTheBottomRow) {
    SurfacePtr s = MakeArgbSurface(3, 3);
    {
        ContextPtr cr = MakeGraphics(s.get());
        ClearRect(cr.get(), {0, 0, 3, 3}, 0xFF5A5A5A);  // grey 90
        ClearRect(cr.get(), {0, 0, 1, 3}, 0xFFFFFFFF);  // first column white
        ClearRect(cr.get(), {0, 2, 3, 1}, 0xFFFFFFFF);  // bottom row white
    }
    ImagePtr picture = Image::FromSurface(std::move(s));
    // Four grey pixels counted, divided by all nine.
    EXPECT_EQ(AverageColour(*picture), Rgb(40, 40, 40));
    // Precedence: an explicit colour wins, then the picture's average, then the third argument
    // when there is no picture.
    EXPECT_EQ(ChooseBackgroundColour(picture.get(), std::nullopt, Rgb(1, 2, 3)), Rgb(40, 40, 40));
    EXPECT_EQ(ChooseBackgroundColour(picture.get(), Rgb(9, 9, 9), Rgb(1, 2, 3)), Rgb(9, 9, 9))
        << "an explicit colour wins over the picture's average";
    EXPECT_EQ(ChooseBackgroundColour(nullptr, std::nullopt, Rgb(1, 2, 3)), Rgb(1, 2, 3));
}

// The whole look as a picture: a layered rounded window with a faded
// picture, frame lines and the shadow margin.
TEST(FrameLook, LayeredWindowWithPictureMatchesItsReference) {
    SurfacePtr s = MakeArgbSurface(120, 80);
    {
        ContextPtr cr = MakeGraphics(s.get());
        // A diagonal gradient gives the reference picture pixels that vary across the whole image.
        FillGradientRect(cr.get(), {0, 0, 121, 81}, 0xFFFFC040, 0xFFC03080, GradientMode::ForwardDiagonal);
    }
    ImagePtr picture = Image::FromSurface(std::move(s));
    BackgroundLook look = Look();
    look.image = picture.get();
    look.windowAlpha = 230;
    auto r = Render(look);
    // Compares the whole rendered canvas with the stored reference image named
    // window_look_layered.
    EXPECT_TRUE(testing::MatchesReference("window_look_layered", r->canvas.surface.get()));
}

TEST(FrameLayout, ButtonsRunLeftwardsFromTheRightEdge) {
    unsigned flags = kFrameIcon | kFrameCaption | kFrameClose | kFrameMaximise | kFrameMinimise | kFrameAttached;
    // The icon, caption and attached flags add no buttons. The three button flags come back in the
    // order close, maximise, minimise.
    ASSERT_EQ(FrameButtonTypes(flags), (std::vector<unsigned>{kFrameClose, kFrameMaximise, kFrameMinimise}));
    FrameLayout layout = LayoutFrame(600, flags, 3);
    ASSERT_EQ(layout.buttons.size(), 3u);
    // The buttons are 28 pixels apart: 555, 527 and 499, all at y 7.
    EXPECT_EQ(layout.buttons[0], (PointF{555, 7}));
    EXPECT_EQ(layout.buttons[1], (PointF{527, 7}));
    EXPECT_EQ(layout.buttons[2], (PointF{499, 7}));
    // The caption ends where the leftmost button starts: 28 + 471 = 499.
    EXPECT_EQ(layout.caption, (RectF{28, 10, 471, 20}));

    FrameLayout noIcon = LayoutFrame(600, flags & ~kFrameIcon, 3);
    // Without the icon, the caption starts at 11 and still ends at 499: 11 + 488.
    EXPECT_EQ(noIcon.caption, (RectF{11, 10, 488, 20}));
    FrameLayout noClose = LayoutFrame(300, kFrameMinimise | kFrameExtra1, 2);
    EXPECT_EQ(noClose.buttons[0], (PointF{267, 7}));
    // Without kFrameCaption the layout holds no caption rectangle.
    EXPECT_FALSE(noClose.caption);
}

}  // namespace
}  // namespace vidmora::toolkit
