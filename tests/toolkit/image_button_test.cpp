// Image buttons: where icon and caption go in each layout, the state
// pictures and disabled looks, the press offset, access keys, the focus
// frame, and on a real window the hover fade and clicks by mouse and key.
#include "toolkit/controls/image_button.h"

#include <gtest/gtest.h>

#include "tests/toolkit/canvas.h"
#include "tests/toolkit/control_pictures.h"
#include "tests/toolkit/memory_host_fixture.h"
#include "tests/toolkit/x_host_fixture.h"
#include "toolkit/core/resources.h"

namespace vidmora::toolkit::testing {
namespace {

TEST(IconCaptionLayout, SevenLayoutsPlaceIconAndCaption) {
    // A 100 x 40 button, a 16 x 16 icon, a 30 x 14 caption, a gap of 4.
    struct Case {
        IconLayout layout;
        Point offset;
        RectF icon;
        RectF caption;
    } cases[] = {
        {IconLayout::kIconLeft, {0, 0}, {25, 12, 16, 16}, {45, 13, 32, 16}},
        {IconLayout::kIconLeft, {3, -2}, {28, 10, 16, 16}, {48, 11, 32, 16}},
        {IconLayout::kIconRight, {0, 0}, {59, 12, 16, 16}, {25, 13, 32, 16}},
        {IconLayout::kIconAbove, {0, 0}, {42, 3, 16, 16}, {35, 23, 32, 16}},
        {IconLayout::kOverlaid, {0, 0}, {42, 12, 16, 16}, {35, 13, 32, 16}},
        {IconLayout::kIconAtLeftEdge, {0, 0}, {0, 12, 16, 16}, {20, 13, 80, 16}},
        {IconLayout::kIconAfterText, {0, 0}, {84, 12, 16, 16}, {0, 13, 80, 16}},
        {IconLayout::kIconAtTop, {0, 0}, {42, 0, 16, 16}, {35, 20, 35, 16}},
    };
    for (const Case& c : cases) {
        // Worked through for kIconLeft: icon 16 + gap 4 + caption 30 = 50, centred at (100 - 50) /
        // 2 = 25, and the caption starts at 25 + 16 + 4 = 45. For kIconAbove, 16 + 4 + 14 = 34
        // tall gives top (40 - 34) / 2 = 3 and caption top 3 + 16 + 4 = 23. The offset (3, -2)
        // shifts both places.
        IconCaptionPlaces p = PlaceIconAndCaption(c.layout, {100, 40}, {16, 16}, {30, 14}, c.offset, 4);
        EXPECT_EQ(p.icon, c.icon) << "layout " << static_cast<int>(c.layout);
        EXPECT_EQ(p.caption, c.caption) << "layout " << static_cast<int>(c.layout);
    }
}

// A single & marks the next character as the key. && is a literal ampersand and is skipped, and a
// trailing & gives no key.
TEST(ImageButtonAccessKeys, LetterAfterTheFirstSingleAmpersand) {
    struct Case {
        std::u16string text;
        char16_t key;
    } cases[] = {{u"&Play", u'P'}, {u"Sto&p", u'p'}, {u"No key", 0}, {u"A && B", 0}, {u"R&&D &go", u'g'}, {u"end&", 0}};
    for (const Case& c : cases) EXPECT_EQ(AccessKeyOf(c.text), c.key);
}

class ImageButtonTest : public MemoryHostTest {
protected:
    static constexpr int kLeft = 40, kTop = 30;

    // ToolkitStartup runs before the host fixture sets itself up.
    void SetUp() override {
        ToolkitStartup();
        MemoryHostTest::SetUp();
    }
    void Make(const std::u16string& text = u"", int w = 60, int h = 30) {
        ASSERT_NE(button.CreateButton(window.get(), kLeft, kTop, w, h, text), 0u);
        window->Pump();
    }
    void TearDown() override {
        button.Destroy();
        MemoryHostTest::TearDown();
    }
    // x and y are relative to the button and are shifted by kLeft and kTop into the host window's
    // lParam.
    void Send(unsigned message, int x, int y, Word wparam = 0) {
        window->Send(message, wparam, platform::MakeLParam(kLeft + x, kTop + y));
        window->Pump();
    }
    void FinishTransition() {
        while (button.InTransition()) window->FireTimer(button.SlotHandle() + 1);
        window->Pump();
    }
    Argb Own(int x, int y) { return PixelAt(button.surface(), x, y); }
    // Composed samples the host's back buffer at the same button-relative point, so the button is
    // seen over the host's ground.
    Argb Composed(int x, int y) { return PixelAt(host->compositor().back_buffer(), kLeft + x, kTop + y); }

    ImageButton button;
};

TEST_F(ImageButtonTest, EachStateShowsItsPictureAndMissingOnesShowNothing) {
    Make();
    button.SetImages({.normal = SolidPng(4, 4, 0xFFFF0000), .pressed = SolidPng(4, 4, 0xFF0000FF)});
    EXPECT_EQ(Own(30, 15), 0xFFFF0000u);
    Send(platform::WM_MOUSEMOVE, 30, 15);
    FinishTransition();
    EXPECT_EQ(button.drawn_state(), ButtonState::kHover);
    // With no hover picture, the button's own surface is clear at that point.
    EXPECT_EQ(Own(30, 15), 0u) << "no hover picture: nothing behind the caption";
    Send(platform::WM_LBUTTONDOWN, 30, 15, platform::MK_LBUTTON);
    EXPECT_EQ(Own(30, 15), 0xFF0000FFu);
    Send(platform::WM_LBUTTONUP, 30, 15);
}

TEST_F(ImageButtonTest, DisabledLookIsItsPictureAtFullAlphaOrTheNormalOneAtHalf) {
    Make();
    button.NormalImage(SolidPng(4, 4, 0xFFFF0000));
    button.Disabled(true);
    window->Pump();
    Argb half = Composed(30, 15);
    // Red at half alpha over the host ground: the red channel lands near (0xFF + 0x20) / 2.
    EXPECT_NEAR(static_cast<int>((half >> 16) & 0xFF), (0xFF + 0x20) / 2, 2) << std::hex << half;
    button.DisabledImage(SolidPng(4, 4, 0xFF00FF00));
    window->Pump();
    EXPECT_EQ(Composed(30, 15), 0xFF00FF00u);
    button.Disabled(false);
    window->Pump();
    EXPECT_EQ(Composed(30, 15), 0xFFFF0000u) << "enabled again: the normal look";
}

TEST_F(ImageButtonTest, IconAndCaptionMoveByOnePixelWhileHeld) {
    Make(u"Go", 80, 30);
    button.Icon(SolidPng(8, 8, 0xFF000000));
    IconCaptionPlaces resting = button.last_places();
    // The icon keeps its 8-pixel width; only its position changes while the button is held.
    ASSERT_EQ(resting.icon.width, 8);
    EXPECT_EQ(Own(Px(resting.icon.left), Px(resting.icon.top)), 0xFF000000u);
    Send(platform::WM_LBUTTONDOWN, 10, 10, platform::MK_LBUTTON);
    IconCaptionPlaces held = button.last_places();
    EXPECT_EQ(held.icon.left, resting.icon.left + 1);
    EXPECT_EQ(held.icon.top, resting.icon.top + 1);
    EXPECT_EQ(held.caption.left, resting.caption.left + 1);
    EXPECT_EQ(held.caption.top, resting.caption.top + 1);
    // The icon's resting corner is cleared, and the icon is drawn one pixel right and down.
    EXPECT_EQ(Own(Px(resting.icon.left), Px(resting.icon.top)), 0u);
    EXPECT_EQ(Own(Px(held.icon.left), Px(held.icon.top)), 0xFF000000u);
    Send(platform::WM_LBUTTONUP, 10, 10);
    EXPECT_EQ(button.last_places().icon, resting.icon);
}

TEST_F(ImageButtonTest, CaptionRegistersItsAccessKeyAgainWhenItChanges) {
    Make(u"&Play");
    // Searches the host's access keys for this button and returns 0 when none is registered.
    auto key = [&] {
        for (const auto& [control, character] : host->input().access_keys())
            if (control == button.CreatedHandle()) return character;
        return 0;
    };
    EXPECT_EQ(key(), 'P');
    button.Caption(u"S&top");
    EXPECT_EQ(key(), 't');
    button.Caption(u"No key");
    EXPECT_EQ(key(), 0);
}

TEST_F(ImageButtonTest, AutomaticColourIsWhiteOnDarkGroundAndBlackOnLight) {
    Make(u"WWWW", 80, 30);
    // An explicit red colour is set first, and turning on AutoTextColour then overrides it.
    button.TextColour(0xFFFF0000);
    auto darkest_and_lightest = [&] {
        // Scans pixels with alpha 200 or more and tracks the range of green. Red text has green 0,
        // so green above 200 can only come from white.
        int lo = 255, hi = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 80; ++x) {
                Argb p = Own(x, y);
                if ((p >> 24) < 200) continue;
                int green = (p >> 8) & 0xFF;
                lo = std::min(lo, green);
                hi = std::max(hi, green);
            }
        return std::pair{lo, hi};
    };
    button.AutoTextColour(true);  // the host is dark grey
    EXPECT_GT(darkest_and_lightest().second, 200) << "white text";
    host->SetBackground(std::nullopt, 0xF0F0F0);
    // Repaints after the host's background becomes light.
    button.Paint();
    EXPECT_LT(darkest_and_lightest().first, 50) << "black text";
}

TEST_F(ImageButtonTest, KeyboardFocusShowsADashedFrame) {
    Make();
    // Before focus, column 2 is clear.
    EXPECT_EQ(Own(2, 10) >> 24, 0u);
    host->input().FocusControl(button.CreatedHandle(), FocusBy::kKeyboard);
    button.Paint();
    int marked = 0;
    // Counts the marked pixels in column 2 over 25 rows. A dashed frame marks more than 5 of them
    // but fewer than all 25.
    for (int y = 2; y < 27; ++y) marked += (Own(2, y) >> 24) != 0;
    EXPECT_GT(marked, 5);
    EXPECT_LT(marked, 25) << "dashed, not solid";
}

// Real pointer and keys on a real window.
class ImageButtonOnX : public XHostTest {
protected:
    void SetUp() override {
        XHostTest::SetUp();
        // Stops early if the base setup already failed.
        if (HasFatalFailure()) return;
        ToolkitStartup();
        Open({});
        ASSERT_NE(button.CreateButton(port_.get(), 50, 50, 120, 40, u"&Play"), 0u);
        button.SetImages({.normal = SolidPng(4, 4, 0xFF204080), .hover = SolidPng(4, 4, 0xFF40C0FF)});
        // Counts every EvClick, so the tests can compare exact click totals.
        button.SetEventHandler(EvClick, [this] { ++clicks; });
        Settle();
    }
    void TearDown() override {
        button.Destroy();
        XHostTest::TearDown();
    }
    ImageButton button;
    int clicks = 0;
};

TEST_F(ImageButtonOnX, HoverFadesInOverFourFrames) {
    // The pointer comes in; the hover look is blended in four steps.
    Xdotool({"mousemove", std::to_string(kLeft + 100), std::to_string(kTop + 70)});
    ASSERT_TRUE(PumpUntil([&] { return button.hovered(); }));
    // The hover blend uses four frames, 60 apart.
    EXPECT_EQ(button.transition_frames(), 4);
    EXPECT_EQ(button.TransitionInterval(), 60);
    std::vector<int> frames;
    ASSERT_TRUE(PumpUntil([&] {
        int f = button.TransitionFrame();
        if (button.InTransition() && (frames.empty() || frames.back() != f)) frames.push_back(f);
        return !button.InTransition();
    }));
    // Frames are only sampled while pumping, so some may be missed, but no more than four distinct
    // frames may appear.
    EXPECT_LE(frames.size(), 4u);
    // Once the blend ends, the hover colour has fully replaced the normal one.
    EXPECT_EQ(PixelAt(host_->compositor().back_buffer(), 60, 60), 0xFF40C0FFu);
}

TEST_F(ImageButtonOnX, HeldButtonShowsItsContentOnePixelDownRight) {
    IconCaptionPlaces resting = button.last_places();
    MoveTo(100, 70);
    Press();
    EXPECT_EQ(button.drawn_state(), ButtonState::kPressed);
    EXPECT_EQ(button.last_places().caption.left, resting.caption.left + 1);
    EXPECT_EQ(button.last_places().caption.top, resting.caption.top + 1);
    Release();
    EXPECT_EQ(button.last_places().caption, resting.caption);
    // Pressing and releasing over the button counts as exactly one click.
    EXPECT_EQ(clicks, 1);
}

TEST_F(ImageButtonOnX, ClickAndAccessKeyBothClick) {
    ClickAt(100, 70);
    EXPECT_EQ(clicks, 1);
    Key("alt+p");
    EXPECT_EQ(clicks, 2);
    // Once disabled, neither the mouse click nor alt+p may change the count.
    button.Disabled(true);
    Settle();
    ClickAt(100, 70);
    Key("alt+p");
    EXPECT_EQ(clicks, 2) << "a disabled button takes no click";
}

}  // namespace
}  // namespace vidmora::toolkit::testing
