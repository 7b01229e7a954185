// Option buttons: selection among siblings of one group, the mark each
// state shows, no pressed look, and a real click selecting.
#include "toolkit/controls/option_button.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/toolkit/memory_host_fixture.h"
#include "toolkit/core/image.h"
#include "tests/toolkit/x_host_fixture.h"
#include "toolkit/controls/option_mark_art.h"
#include "toolkit/core/resources.h"

namespace vidmora::toolkit::testing {
namespace {

// Counts the group-select events it receives.
class ProbeOption : public OptionButton {
public:
    int group_events = 0;

protected:
    // Counts the group-select event and then passes it on to the base class, so the button's own
    // handling still runs for every event.
    Word OnOtherEvent(unsigned event, Word wparam, Word lparam) override {
        if (event == EvGroupSelect) ++group_events;
        return OptionButton::OnOtherEvent(event, wparam, lparam);
    }
};

// The mark art is one strip of four 17x17 cells, 68 pixels wide, with left = 17 * (2 * selected +
// hot); for selected and hot that is 17 * 3 = 51.
TEST(OptionMarks, StripHasFourCellsOfItsOwnLook) {
    ASSERT_TRUE(OptionMarks());
    EXPECT_EQ(OptionMarks()->Width(), 68);
    EXPECT_EQ(OptionMarks()->Height(), 17);
    struct Case {
        bool selected, hot;
        float left;
    } cases[] = {{false, false, 0}, {false, true, 17}, {true, false, 34}, {true, true, 51}};
    for (const Case& c : cases) EXPECT_EQ(OptionMarkCell(c.selected, c.hot), MakeRectF(Px(c.left), 0, 17, 17));
    // Selected cells have a dot in the middle, unselected ones a light face.
    cairo_surface_t* s = OptionMarks()->Surface();
    // Pixel (42, 8) is near the middle of the third cell (selected, not hot); in the packed ARGB
    // value, the low byte is blue and bits 16 to 23 are red.
    EXPECT_GT(PixelAt(s, 34 + 8, 8) & 0xFF, (PixelAt(s, 34 + 8, 8) >> 16) & 0xFF) << "blue dot";
    // Pixel (8, 8) lies in the first cell (unselected, not hot), whose face must have red above
    // 200.
    EXPECT_GT((PixelAt(s, 8, 8) >> 16) & 0xFF, 200u) << "light face";
}

// Each test gets a 400x300 owner box on the in-memory host, and the created buttons are kept in a
// vector.
class OptionButtonTest : public MemoryHostTest {
protected:
    void SetUp() override {
        ToolkitStartup();
        MemoryHostTest::SetUp();
        // The owner is made only after toolkit startup and the host fixture's own set-up have run.
        owner = Box({0, 0, 400, 300}, 0);
    }
    // Each button sits at x 10 with the given top, is 120x25 and belongs to the given group; the
    // pump lets creation messages be handled before the test acts. The returned reference stays
    // valid as the vector grows, because each button lives in its own heap object.
    ProbeOption& Add(int group, int top) {
        auto& b = buttons.emplace_back(std::make_unique<ProbeOption>());
        EXPECT_NE(b->CreateOptionButton(owner->CreatedHandle(), 10, top, 120, 25, u"Option", {}, group), 0u);
        window->Pump();
        return *b;
    }
    void Click(const OptionButton& b) {
        // The point (30, 10) inside the button's bounds is in the button's own coordinates, offset
        // by its top-left corner.
        Word at = platform::MakeLParam(Px(b.bounds().left) + 30, Px(b.bounds().top) + 10);
        // The move comes first so the button sees the pointer over it before the press, as a real
        // click would.
        window->Send(platform::WM_MOUSEMOVE, 0, at);
        window->Send(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, at);
        window->Send(platform::WM_LBUTTONUP, 0, at);
        window->Pump();
    }
    void TearDown() override {
        // Buttons go first, then their owner, then the host the owner lives on.
        buttons.clear();
        owner.reset();
        MemoryHostTest::TearDown();
    }
    std::unique_ptr<BoxControl> owner;
    std::vector<std::unique_ptr<ProbeOption>> buttons;
};

// Buttons a and b share group 1, and c is alone in group 2.
TEST_F(OptionButtonTest, OneSelectedPerGroupAmongSiblings) {
    ProbeOption& a = Add(1, 10);
    ProbeOption& b = Add(1, 40);
    ProbeOption& c = Add(2, 70);
    EXPECT_EQ(a.kind(), ControlKind::kOptionButton);
    Click(a);
    Click(c);
    EXPECT_TRUE(a.Checked());
    EXPECT_TRUE(c.Checked()) << "another group: both selected";
    Click(b);
    EXPECT_FALSE(a.Checked());
    EXPECT_TRUE(b.Checked());
    EXPECT_TRUE(c.Checked());

    // Takes a snapshot of the group events the other buttons have had so far.
    int events = a.group_events + c.group_events;
    Click(b);
    EXPECT_TRUE(b.Checked()) << "clicking the selected one keeps it";
    EXPECT_EQ(a.group_events + c.group_events, events) << "and sends nothing";

    // Setting the state directly, with no click, changes only this button.
    b.Checked(false);
    EXPECT_FALSE(a.Checked());
    EXPECT_FALSE(b.Checked()) << "unselecting selects no other";
    // The default exclusive set clears the other selected button in its group.
    a.Checked(true);
    EXPECT_FALSE(b.Checked());
    // With Exclusive::kNo, two buttons of group 1 end up selected at once.
    b.Checked(true, OptionButton::Exclusive::kNo);
    EXPECT_TRUE(a.Checked()) << "not exclusive: the others stay";
}

TEST_F(OptionButtonTest, MarkShowsSelectionAndNoPressedLook) {
    ProbeOption& a = Add(0, 10);
    // The pixel (14, 12) falls inside the mark, which starts 4 pixels in from the button's edge.
    auto mark_centre = [&] { return PixelAt(a.surface(), 4 + 10, 12); };
    Argb unselected = mark_centre();
    Word at = platform::MakeLParam(40, 20);
    window->Send(platform::WM_MOUSEMOVE, 0, at);
    window->Send(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, at);
    window->Pump();
    // The state is read while the mouse button is still held down.
    EXPECT_NE(a.drawn_state(), ButtonState::kPressed);
    window->Send(platform::WM_LBUTTONUP, 0, at);
    window->Pump();
    Argb selected = mark_centre();
    EXPECT_NE(selected, unselected);
    EXPECT_GT(selected & 0xFF, (selected >> 16) & 0xFF) << "the blue dot";
}

TEST_F(OptionButtonTest, ClickShowsTheHotMarkOnce) {
    ProbeOption& a = Add(0, 10);
    // The top of the mark's ring: blue when hot, grey otherwise.
    auto ring_is_blue = [&] {
        // The pixel at (13, 6) sits on the top edge of the mark's ring.
        Argb p = PixelAt(a.surface(), 4 + 1 + 8, 4 + 2);
        // Counts as blue only when blue beats red by more than 60, so a grey, where the channels
        // are close, never passes.
        return (p & 0xFF) > ((p >> 16) & 0xFF) + 60;
    };
    EXPECT_FALSE(ring_is_blue());
    // The button gets keyboard focus so the space key reaches it.
    host->input().FocusControl(a.CreatedHandle(), FocusBy::kKeyboard);
    // The host clicks the focused control on the key's press.
    window->Send(platform::WM_KEYDOWN, platform::VK_SPACE, 0);
    window->Pump();
    EXPECT_TRUE(a.Checked());
    EXPECT_TRUE(ring_is_blue()) << "hot right after the click";
    window->Send(platform::WM_KEYUP, platform::VK_SPACE, 0);
    window->Pump();
    // After the key is released, the ring is grey again even though the button stays selected.
    EXPECT_FALSE(ring_is_blue()) << "and only once";
}

class OptionButtonOnX : public XHostTest {};

// Both buttons are in group 1 on a real X window.
TEST_F(OptionButtonOnX, RealClicksMoveTheSelection) {
    ToolkitStartup();
    Open({});
    OptionButton first, second;
    ASSERT_NE(first.CreateOptionButton(port_.get(), 20, 20, 150, 25, u"First", {}, 1), 0u);
    ASSERT_NE(second.CreateOptionButton(port_.get(), 20, 60, 150, 25, u"Second", {}, 1), 0u);
    Settle();
    // The point (40, 30) falls in the first button's rows 20 to 45, and (40, 70) falls in the
    // second button's rows 60 to 85.
    ClickAt(40, 30);
    EXPECT_TRUE(first.Checked());
    ClickAt(40, 70);
    EXPECT_FALSE(first.Checked());
    EXPECT_TRUE(second.Checked());
    first.Destroy();
    second.Destroy();
}

}  // namespace
}  // namespace vidmora::toolkit::testing
