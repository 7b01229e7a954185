// Text labels: text changes with and without a transition, vertical
// alignment, measuring, background, border and automatic colour.
#include "toolkit/controls/text_label.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/toolkit/memory_host_fixture.h"
#include "toolkit/core/image.h"
#include "toolkit/core/resources.h"

namespace vidmora::toolkit::testing {
namespace {

// A label that remembers where each paint laid out its text.
class ProbeLabel : public TextLabel {
public:
    // Each OnDrawText call appends its layout rectangle, so size() counts text paints and back()
    // holds the latest placement.
    std::vector<RectF> layouts;

protected:
    void OnDrawText(const RectF& layout) override { layouts.push_back(layout); }
};

class TextLabelTest : public MemoryHostTest {
protected:
    // ToolkitStartup runs before the host fixture's setup, so fonts exist when the window is
    // created.
    void SetUp() override {
        ToolkitStartup();
        MemoryHostTest::SetUp();
    }
    void Make(const std::u16string& text, LabelOptions options = {}, int w = 120, int h = 40) {
        ASSERT_NE(label.CreateLabel(window.get(), 10, 10, w, h, text, options), 0u);
        window->Pump();
    }
    void TearDown() override {
        label.Destroy();
        MemoryHostTest::TearDown();
    }
    // Reads the label's own surface, in label coordinates rather than host coordinates.
    Argb Own(int x, int y) { return PixelAt(label.surface(), x, y); }

    ProbeLabel label;
};

TEST_F(TextLabelTest, SameTextWithoutATransitionDoesNotRepaint) {
    Make(u"Hello");
    std::size_t paints = label.layouts.size();
    ASSERT_GT(paints, 0u);
    // Setting the same caption without a transition adds no paint.
    label.Caption(u"Hello");
    EXPECT_EQ(label.layouts.size(), paints);
    label.Caption(u"Hello", TextTransition{TransitionStyle::kSlideDown, 5, 60});
    EXPECT_EQ(label.layouts.size(), paints + 1) << "with a transition it is shown again";
    EXPECT_TRUE(label.InTransition());
    EXPECT_EQ(label.TransitionEffect(), TransitionStyle::kSlideDown);
    EXPECT_EQ(label.transition_frames(), 5);
    while (label.InTransition()) window->FireTimer(label.SlotHandle() + 1);
    EXPECT_EQ(label.transition_frames(), 0) << "the transition ends with the change";
    label.Caption(u"World");
    EXPECT_EQ(label.layouts.size(), paints + 2);
    EXPECT_FALSE(label.InTransition()) << "a plain change shows at once";
}

TEST_F(TextLabelTest, OneLineIsPlacedByItsVerticalAlignment) {
    Make(u"Text", {}, 120, 40);
    int h = label.measured_height();
    ASSERT_GT(h, 5);
    EXPECT_GT(label.measured_width(), 10);
    // The text area is the label less 2 pixels each side: top 2, height 36.
    struct Case {
        VerticalAlign align;
        float top;
    } cases[] = {{VerticalAlign::kTop, 4.0f},
                 {VerticalAlign::kCentre, 2.0f + std::floor((36.0f - h) / 2)},
                 {VerticalAlign::kBottom, 2.0f + 36 - h - 2}};
    for (const Case& c : cases) {
        // Each setter call repaints, which is why layouts.back() reflects the new alignment.
        label.VerticalAlignment(c.align);
        ASSERT_FALSE(label.layouts.empty());
        EXPECT_EQ(label.layouts.back().top, c.top) << static_cast<int>(c.align);
        EXPECT_EQ(label.layouts.back().height, static_cast<float>(h));
    }
}

TEST_F(TextLabelTest, MultiLineWrapsAndMeasuresEveryLine) {
    Make(u"one two three four five six seven eight", {}, 80, 100);
    // The one-line height is taken before multi-line mode, as the unit for the three-line check.
    int one_line = label.measured_height();
    EXPECT_EQ(label.string_format().Flags(), kFormatNoWrap);
    label.MultiLine(true);
    // MultiLine(true) replaces the no-wrap flag with exactly this set, and MultiLine(false)
    // restores kFormatNoWrap alone.
    EXPECT_EQ(label.string_format().Flags(), 0x400 | 0x800 | 0x4000 | 0x2000);
    label.Caption(u"one\ntwo\nthree");
    EXPECT_GE(label.measured_height(), 3 * one_line - 2);
    label.MultiLine(false);
    EXPECT_EQ(label.string_format().Flags(), kFormatNoWrap);
}

TEST_F(TextLabelTest, GradientBackgroundAndBorder) {
    Make(u"", {.gradient = GradientMode::Horizontal,
               .gradient_colour1 = 0xFFFF0000,
               .gradient_colour2 = 0xFF0000FF,
               .border = 0xFF00FF00});
    // Column 0 is the border; columns 5 and 110 sample the gradient inside it.
    EXPECT_EQ(Own(0, 20), 0xFF00FF00u) << "the border";
    Argb left = Own(5, 20), right = Own(110, 20);
    EXPECT_GT((left >> 16) & 0xFF, (right >> 16) & 0xFF) << "red fades out to the right";
    EXPECT_LT(left & 0xFF, right & 0xFF);
}

TEST_F(TextLabelTest, AutomaticColourFollowsTheHostBackground) {
    Make(u"WWWWWW", {.text_colour = 0xFFFF0000, .auto_colour = true});
    // Takes the largest green channel among nearly opaque pixels, which is high for white text and
    // low for black; the red text colour set above has a green of 0, so it cannot raise it.
    auto brightest = [&] {
        int hi = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x)
                if ((Own(x, y) >> 24) > 200) hi = std::max(hi, static_cast<int>((Own(x, y) >> 8) & 0xFF));
        return hi;
    };
    EXPECT_GT(brightest(), 200) << "white on the dark host";
    // Turning the host background light and pumping must repaint the label in the other automatic
    // colour.
    host->SetBackground(std::nullopt, 0xFFFFFF);
    window->Pump();
    EXPECT_LT(brightest(), 60) << "black once the host turned light";
}

}  // namespace
}  // namespace vidmora::toolkit::testing

namespace vidmora::toolkit::testing {
namespace {

// Builds its own MemoryWindow and HostWindow instead of using the fixture, so that
// UseLabelsForHostCaptions takes effect before Attach creates the caption.
TEST(HostCaptionLabels, HostShowsItsTitleInALabelThatFollowsIt) {
    ToolkitStartup();
    UseLabelsForHostCaptions();
    MemoryWindow window(400, 300);
    window.title = u"First title";
    HostWindow host;
    AttachOptions options;
    options.frame_flags = kFrameCaption;
    options.colour = 0x202020;
    ASSERT_TRUE(host.Attach(window, options));
    window.Pump();
    // FindControl maps the chrome's caption handle back to its object; the cast yields null if
    // that object is not a TextLabel.
    auto* caption = dynamic_cast<TextLabel*>(handles::FindControl(host.chrome().caption_control()));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->Caption(), u"First title");
    EXPECT_EQ(caption->string_format().Trimming(), kTrimEllipsisCharacter);
    window.title = u"Second";
    // WM_SETTEXT carries no text here, so the label picks up window.title, which was changed
    // first.
    window.Send(platform::WM_SETTEXT, 0, 0);
    window.Pump();
    EXPECT_EQ(caption->Caption(), u"Second");
    // Detaches while the window and host are still in scope.
    host.Detach();
}

}  // namespace
}  // namespace vidmora::toolkit::testing
