/*
 * Tests the text measuring and drawing functions against the default font. Measuring calls pass a
 * null graphics context and compare the rectangles they return, while drawing goes to a Canvas
 * whose covered extent and pixel alpha are inspected. Many expectations allow a pixel or so of
 * slack because glyph widths depend on the installed font. Exact equalities are used only where
 * two calls must lay out the same text the same way, as with cells against character ranges.
 */
#include "toolkit/core/text_drawing.h"

#include <gtest/gtest.h>

#include "tests/toolkit/canvas.h"
#include "toolkit/core/resources.h"

namespace vidmora::toolkit {
namespace {

using testing::Canvas;

constexpr Argb kBlack = 0xFF000000;

class Text : public ::testing::Test {
protected:
    void SetUp() override { ToolkitStartup(); }
    const Font& font = DefaultFont();
    // Carries only the no-wrap flag, which makes it the baseline format most tests compare
    // against.
    TextFormat noWrap{kFormatNoWrap};
};

TEST_F(Text, MeasuringGrowsWithTheTextAndTheFontHeightIsOneLine) {
    auto one = MeasureText(nullptr, u"W", font, noWrap, {});
    auto five = MeasureText(nullptr, u"WWWWW", font, noWrap, {});
    ASSERT_TRUE(one && five);
    // Five copies of one letter must measure about five times one, within 1.5 pixels of rounding.
    EXPECT_NEAR(five->width, 5 * one->width, 1.5);
    float line = FontHeight(font);
    EXPECT_GT(line, 12);
    EXPECT_LT(line, 20);
    EXPECT_NEAR(one->height, line, 1);
    auto two = MeasureText(nullptr, u"a\nb", font, noWrap, {});
    EXPECT_NEAR(two->height, 2 * line, 2) << "a line break still breaks without wrapping";
    auto chinese = MeasureText(nullptr, u"播放视频", font, noWrap, {});
    EXPECT_GT(chinese->width, 4 * 10) << "CJK text is drawn by a fallback font, not as empty boxes";
    TextFormat noFallback(kFormatNoFontFallback | kFormatMeasureTrailingSpaces | kFormatNoClip);
    EXPECT_EQ(MeasureText(nullptr, u"播放视频", font, noFallback, {})->width, chinese->width)
        << "the edit box's format still reaches the Chinese font";
    EXPECT_FALSE(MeasureText(nullptr, u"x", Font{}, noWrap, {})) << "a null font measures nothing";
}

TEST_F(Text, TrailingSpacesCountOnlyWhenAskedFor) {
    TextFormat with(kFormatNoWrap | kFormatMeasureTrailingSpaces);
    float ab = MeasureText(nullptr, u"ab", font, noWrap, {})->width;
    // Trailing spaces are dropped by default, so "ab" and "ab" followed by three spaces measure
    // exactly alike; with the flag, the spaces add more than 5 pixels.
    EXPECT_EQ(MeasureText(nullptr, u"ab   ", font, noWrap, {})->width, ab);
    EXPECT_GT(MeasureText(nullptr, u"ab   ", font, with, {})->width, ab + 5);
    EXPECT_GT(MeasureText(nullptr, u"a b", font, noWrap, {})->width, ab) << "inner spaces always count";
    // The width is that of the widest line: the first line's trailing spaces are ignored, so both
    // lines equal "ab".
    EXPECT_EQ(MeasureText(nullptr, u"ab  \nab", font, noWrap, {})->width, ab);
}

TEST_F(Text, EllipsisTrimsToTheRectangle) {
    TextFormat f(kFormatNoWrap);
    f.SetTrimming(kTrimEllipsisCharacter);
    std::u16string longText = u"The quick brown fox jumps over the lazy dog";
    auto full = MeasureText(nullptr, longText, font, noWrap, {});
    // The 80 by 16 layout caps the trimmed width, and the 50-pixel floor shows that the ellipsis
    // keeps most of the text instead of emptying the line.
    auto trimmed = MeasureText(nullptr, longText, font, f, {0, 0, 80, 16});
    ASSERT_TRUE(full && trimmed);
    EXPECT_GT(full->width, 150);
    EXPECT_LE(trimmed->width, 80);
    EXPECT_GT(trimmed->width, 50);
    Canvas c(200, 20);
    DrawText(c.g(), {0, 0, 80, 16}, longText, font, kBlack, f);
    EdgeRect drawn = c.Covered();
    EXPECT_LE(drawn.right, 80);
    // Without trimming, a no-wrap text is only cut at the rectangle.
    Canvas plain(200, 20);
    DrawText(plain.g(), {0, 0, 80, 16}, longText, font, kBlack, noWrap);
    EXPECT_LE(plain.Covered().right, 80);
    // Both drawings stay within 80 pixels, so only the differing pixel counts show that the
    // ellipsis was drawn.
    EXPECT_NE(plain.CountAbove(0), c.CountAbove(0));
}

TEST_F(Text, AlignmentPlacesTheLine) {
    int lefts[3];
    for (int a = 0; a < 3; ++a) {
        TextFormat f(kFormatNoWrap);
        // Alignment values 0, 1 and 2 are expected to place the line at the near edge, the centre
        // and the far edge.
        f.SetAlign(a);
        lefts[a] = static_cast<int>(MeasureText(nullptr, u"abc", font, f, {10, 0, 200, 20})->left);
    }
    int width = static_cast<int>(MeasureText(nullptr, u"abc", font, noWrap, {})->width);
    EXPECT_EQ(lefts[0], 10);
    // With a rect starting at 10 and 200 wide, centring adds half the spare width: a 30-pixel text
    // starts near 10 + 85 = 95.
    EXPECT_NEAR(lefts[1], 10 + (200 - width) / 2, 1);
    EXPECT_NEAR(lefts[2], 210 - width, 1);
}

TEST_F(Text, HotkeyPrefixHidesTheAmpersandAndUnderlinesTheNextLetter) {
    TextFormat show(kFormatNoWrap), hide(kFormatNoWrap), none(kFormatNoWrap);
    show.SetHotkeyPrefix(kHotkeyShow);
    hide.SetHotkeyPrefix(kHotkeyHide);
    float plain = MeasureText(nullptr, u"File", font, noWrap, {})->width;
    // Show and hide both leave the ampersand out of the width. With no prefix setting it is
    // measured as a character, and a doubled ampersand counts as one.
    EXPECT_EQ(MeasureText(nullptr, u"&File", font, show, {})->width, plain);
    EXPECT_EQ(MeasureText(nullptr, u"&File", font, hide, {})->width, plain);
    EXPECT_GT(MeasureText(nullptr, u"&File", font, none, {})->width, plain);
    EXPECT_EQ(MeasureText(nullptr, u"A&&B", font, show, {})->width,
              MeasureText(nullptr, u"A&B", font, noWrap, {})->width);

    // The underline: pixels below the baseline under the first letter only.
    Canvas shown(80, 24), hidden(80, 24);
    DrawText(shown.g(), {0, 0, 80, 24}, u"&File", font, kBlack, show);
    DrawText(hidden.g(), {0, 0, 80, 24}, u"&File", font, kBlack, hide);
    // extra counts pixels inked only when the prefix is shown, which is the underline, and
    // extraRight is its rightmost column.
    int extra = 0, extraRight = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 80; ++x)
            if (shown.Alpha(x, y) > 100 && hidden.Alpha(x, y) == 0) {
                ++extra;
                extraRight = std::max(extraRight, x);
            }
    // Unit 1 is the F after the ampersand; the underline must end within a pixel of its right
    // edge.
    auto fWidth = MeasureCharRange(nullptr, u"&File", font, show, 1, 1, {});
    ASSERT_TRUE(fWidth);
    EXPECT_GT(extra, 3);
    EXPECT_LE(extraRight, fWidth->left + fWidth->width + 1);
}

TEST_F(Text, CharacterRangesCountUnitsOfTheGivenText) {
    auto all = MeasureText(nullptr, u"abcdef", font, noWrap, {});
    auto cd = MeasureCharRange(nullptr, u"abcdef", font, noWrap, 2, 2, {});
    auto ab = MeasureCharRange(nullptr, u"abcdef", font, noWrap, 0, 2, {});
    ASSERT_TRUE(all && cd && ab);
    // The range of 2 units from index 2 starts where the first two units end, within half a pixel.
    EXPECT_NEAR(cd->left, ab->width, 0.5);
    EXPECT_LT(cd->width, all->width / 2);
    // A start past the end, or a length of zero, gives no result rather than an empty rectangle.
    EXPECT_FALSE(MeasureCharRange(nullptr, u"abc", font, noWrap, 5, 1, {}));
    EXPECT_FALSE(MeasureCharRange(nullptr, u"abc", font, noWrap, 0, 0, {}));
    // Past the end is cut to the text.
    auto tail = MeasureCharRange(nullptr, u"abc", font, noWrap, 1, 10, {});
    ASSERT_TRUE(tail);
    // Ten units from index 1 of a three-unit text are cut at the end, so the tail's right edge
    // matches that of the whole text.
    EXPECT_NEAR(tail->left + tail->width, all->left + MeasureText(nullptr, u"abc", font, noWrap, {})->width, 0.5);
}

// One layout for every cell answers what a layout per character answers.
TEST_F(Text, TheCellsOfATextAreItsCharacterRanges) {
    TextFormat tabs(kFormatMeasureTrailingSpaces);
    tabs.SetTabStops(1, {8});
    TextFormat hotkeys(kFormatNoWrap);
    hotkeys.SetHotkeyPrefix(kHotkeyShow);
    struct Case {
        const char* name;
        std::u16string text;
        TextFormat format;
        RectF layout;
    } cases[] = {
        {"latin with kerning", u"AVATAR Type. To WAVE office", noWrap, {}},
        {"tabs", u"a\tbb\t\tccc\tx", tabs, {}},
        {"chinese and latin", u"中文abc，标点。x中", tabs, {3, 4, 0, 0}},
        {"access keys", u"&File && more&", hotkeys, {}},
        {"wrapped", u"one two three four five six seven eight", TextFormat(0), {0, 0, 60, 0}},
        {"surrogate pair", u"a\U0001F600b", noWrap, {}},
        {"empty", u"", noWrap, {}},
    };
    for (const Case& c : cases) {
        // Each cell must equal a one-unit MeasureCharRange exactly, so cells are indexed by UTF-16
        // unit: the surrogate pair case gets two cells for one character, and the empty text gets
        // a result with no cells.
        std::optional<TextCells> cells = MeasureTextCells(nullptr, c.text, font, c.format, c.layout);
        ASSERT_TRUE(cells) << c.name;
        ASSERT_EQ(cells->cells.size(), c.text.size()) << c.name;
        EXPECT_EQ(cells->extents, MeasureText(nullptr, c.text, font, c.format, c.layout)) << c.name;
        for (std::size_t i = 0; i < c.text.size(); ++i) {
            EXPECT_EQ(cells->cells[i], MeasureCharRange(nullptr, c.text, font, c.format, static_cast<int>(i), 1, c.layout))
                << c.name << " unit " << i;
        }
    }
}

TEST_F(Text, TabStopsAdvanceToTheNextStop) {
    TextFormat f(kFormatNoWrap);
    f.SetTabStops(1, {8});  // every 8 pixels from 1: 9, 17, 25, ...
    for (auto [text, stop] : {std::pair{u"\tx", 9}, {u"a\tx", 9}, {u"\t\tx", 17}, {u"\t\t\t\tx", 33}}) {
        std::u16string s = text;
        // The last unit is the x, so its left edge is where the last tab landed; a tab after a
        // single letter, as in the second case, still reaches 9.
        auto x = MeasureCharRange(nullptr, s, font, f, static_cast<int>(s.size()) - 1, 1, {});
        ASSERT_TRUE(x);
        EXPECT_NEAR(x->left, stop, 0.5) << s.size();
    }
}

TEST_F(Text, WrappingAndTheLineLimit) {
    std::u16string words = u"one two three four five six seven eight nine ten";
    TextFormat wrap(0), limited(kFormatLineLimit);
    float line = FontHeight(font);
    auto wrapped = MeasureText(nullptr, words, font, wrap, {0, 0, 60, 0});
    ASSERT_TRUE(wrapped);
    EXPECT_LE(wrapped->width, 60);
    // At 60 pixels wide, the ten words need more than three lines.
    EXPECT_GT(wrapped->height, 3 * line - 1);
    // A rectangle two and a half lines high: the limit hides the half line.
    RectF box{0, 0, 60, 2.5f * line};
    Canvas cut(60, 100), whole(60, 100);
    DrawText(cut.g(), box, words, font, kBlack, wrap);
    // cut is drawn without the limit, so part of the third line shows below two line heights;
    // whole uses kFormatLineLimit and stops after the second line.
    DrawText(whole.g(), box, words, font, kBlack, limited);
    EXPECT_GT(cut.Covered().bottom, static_cast<int>(2 * line) + 1);
    EXPECT_LE(whole.Covered().bottom, static_cast<int>(2 * line) + 1);
}

TEST_F(Text, GlowReachesFourPixelsOutAndOutlineStaysSharp) {
    RectF r{20, 20, 60, 16};
    Canvas plain(120, 60), glow(120, 60), outline(120, 60);
    DrawTextEffect(plain.g(), r, u"Glow", font, kBlack, noWrap, kEffectNone);
    DrawTextEffect(glow.g(), r, u"Glow", font, kBlack, noWrap, kEffectGlow, 0xFFFFFFFF);
    DrawTextEffect(outline.g(), r, u"Glow", font, kBlack, noWrap, kEffectOutline, 0xFFFFFFFF);
    EdgeRect p = plain.Covered(), g = glow.Covered(), o = outline.Covered();
    // The glow may reach 4 pixels left of and above the rectangle at 20,20, and 3 pixels past its
    // right and bottom edges.
    EXPECT_GE(g.left, 20 - 4);
    EXPECT_GE(g.top, 20 - 4);
    EXPECT_LE(g.right, 20 + 60 + 3);
    EXPECT_LE(g.bottom, 20 + 16 + 3);
    EXPECT_LT(g.left, p.left) << "the glow spreads beyond the letters";
    // The outline widens the ink by exactly one pixel on the left, where the glow spreads farther.
    EXPECT_EQ(o.left, p.left - 1) << "the outline is the text thickened by one pixel";
    EXPECT_GT(glow.CountAbove(0), outline.CountAbove(0));
}

TEST_F(Text, AutomaticEffectColourDependsOnTheTextColour) {
    RectF r{10, 10, 60, 16};
    Canvas dark(100, 40), light(100, 40);
    // No effect colour is passed, so it is chosen from the text colour.
    DrawTextEffect(dark.g(), r, u"Mm", font, kBlack, noWrap, kEffectOutline);
    DrawTextEffect(light.g(), r, u"Mm", font, 0xFFFFFFFF, noWrap, kEffectOutline);
    // Pixels of the outline alone are faint: white ones around dark text,
    // black ones around light text.
    int whiteHalo = 0, blackHalo = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) {
            // An alpha of at most 85, or 75 for light text, picks out the faint halo and leaves
            // the solid glyph pixels out.
            if (dark.Alpha(x, y) > 0 && dark.Alpha(x, y) <= 85 && SplitArgb(dark.At(x, y)).red > 200) ++whiteHalo;
            if (light.Alpha(x, y) > 0 && light.Alpha(x, y) <= 75 && SplitArgb(light.At(x, y)).red < 50) ++blackHalo;
        }
    EXPECT_GT(whiteHalo, 10);
    EXPECT_GT(blackHalo, 10);
}

TEST_F(Text, BackgroundDarknessFromPictureOrColour) {
    // With no picture, only the colour decides.
    EXPECT_TRUE(IsBackgroundDark(nullptr, Rgb(30, 30, 30), {0, 0, 10, 10}));
    EXPECT_FALSE(IsBackgroundDark(nullptr, Rgb(230, 230, 230), {0, 0, 10, 10}));
    // A picture dark on its left 60 %: points at 20 % and 50 % are dark (6 of 9).
    SurfacePtr s = MakeArgbSurface(100, 50);
    ContextPtr cr = MakeGraphics(s.get());
    ClearRect(cr.get(), {0, 0, 100, 50}, 0xFFFFFFFF);
    ClearRect(cr.get(), {0, 0, 60, 50}, 0xFF000000);
    ImagePtr image = Image::FromSurface(std::move(s));
    EXPECT_TRUE(IsBackgroundDark(image->Surface(), Rgb(255, 255, 255), {0, 0, 100, 50}));
    // The colour is black, yet the picture decides: in the rect starting at x 40 and 60 wide,
    // points at 20, 50 and 80 percent lie at x 52, 70 and 88, and only the first column falls in
    // the dark part.
    EXPECT_FALSE(IsBackgroundDark(image->Surface(), Rgb(0, 0, 0), {40, 0, 60, 50})) << "only 3 dark points";
}

}  // namespace
}  // namespace vidmora::toolkit
