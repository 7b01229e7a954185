// Popup menus: their size and placement as arithmetic, and real menu
// windows driven by real keys and pointer moves: accelerators, Esc, sub-menus
// opened and closed by the rest timer and by keys, disabled rows, commands
// sent to the owner's control, and closing when another window is clicked.
#include "toolkit/controls/popup_menu.h"

#include <functional>

#include "platform/input.h"
#include "tests/toolkit/x_host_fixture.h"
#include "toolkit/core/resources.h"

namespace vidmora::toolkit {
namespace {

using platform::Point;
using platform::Size;

// A flip is taken only when the menu was asked for at the pointer. Sideways, x + width - 5 must
// stay within 1280, else x becomes x - width and the flag is true: 1136 + 150 - 5 = 1281 gives
// 986. Near the bottom, y becomes y - height + 5: 950 gives 855. The flag marks only the sideways
// flip.
TEST(MenuPlacement, RootMenusStayInsideTheWorkAreaAtThePointerOnly) {
    const RectF work{0, 0, 1280, 1000};
    const Size size{150, 100};
    struct Case {
        Point at;
        bool at_pointer;
        MenuPlacement expected;
    } cases[] = {
        {{100, 100}, true, {{100, 100}, false}},
        {{1200, 100}, true, {{1050, 100}, true}},     // right edge: opens to the left
        {{100, 950}, true, {{100, 855}, false}},      // bottom edge: opens upwards
        {{1200, 950}, true, {{1050, 855}, true}},     // the corner: both
        {{1135, 100}, true, {{1135, 100}, false}},    // x + W - 5 just fits
        {{1136, 100}, true, {{986, 100}, true}},
        {{1200, 950}, false, {{1200, 950}, false}},   // given coordinates are never moved
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PopupMenu::RootPlacement(c.at, c.at_pointer, size, work), c.expected)
            << c.at.x << "," << c.at.y;
    }
}

// With the parent at (100, 100) and 140 wide, x = 100 + 140 - 10 = 230 and y = 100 + 30 - 7 = 123.
// With no room on the right, x = 1100 - 150 + 10 = 960. With no room below, y = row bottom -
// height + 7 = 952 - 100 + 7 = 859, and the flag is true only for the sideways case.
TEST(MenuPlacement, SubMenusOpenBesideTheirRowOrOnTheOtherSide) {
    const RectF work{0, 0, 1280, 1000};
    const Size size{150, 100};
    const RectF row{8, 30, 120, 22};
    struct Case {
        platform::Rect parent;
        MenuPlacement expected;
    } cases[] = {
        {{100, 100, 140, 200}, {{230, 123}, false}},
        {{1100, 100, 140, 200}, {{960, 123}, true}},   // no room right: left of the parent
        {{100, 900, 140, 200}, {{230, 859}, false}},    // no room below: up from the row's bottom
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PopupMenu::SubPlacement(c.parent, row, size, work), c.expected) << c.parent.x << "," << c.parent.y;
    }
}

// An empty menu is 16 pixels of padding high. A row adds 22 and a separator adds 3, while an item
// marked kItemUnsized adds nothing.
TEST(MenuSize, RowsSeparatorsAndTheArrowRoom) {
    ToolkitStartup();
    PopupMenu menu;
    EXPECT_EQ(menu.MenuSize(), (Size{0, 16}));
    menu.AddMenuItem("Open", 1);
    menu.AddMenuItem("", 0, kItemNormal, MenuItemType::kSeparator);
    menu.AddMenuItem("hidden from the size", 2, kItemUnsized);
    Size measured = menu.MenuSize();
    EXPECT_EQ(measured.height, 22 + 3 + 16);
    EXPECT_GT(measured.width, 50);
    PopupMenu sub;
    menu.AddMenuItem("More", 0, kItemNormal, MenuItemType::kSubMenu);
    EXPECT_GE(menu.MenuSize().width, measured.width + 15) << "room for the sub-menu arrow";
    // With a minimum width set, the height still counts the sub-menu row (63), but the width is
    // 50, no longer the measured text plus arrow room.
    menu.SetMinWidth(20);
    EXPECT_EQ(menu.MenuSize(), (Size{50, 22 + 3 + 22 + 16})) << "a minimum width skips measuring and the arrow";
    menu.SetMinWidth(200);
    EXPECT_EQ(menu.MenuSize().width, 200);
}

// Indexes start at 1, so with one item, 0, 2 and -1 are all out of range; each call answers 0 or
// an empty string and leaves the item alone.
TEST(MenuItems, InvalidIndexesChangeNothing) {
    PopupMenu menu;
    menu.AddMenuItem("a", 1);
    for (int index : {0, 2, -1}) {
        EXPECT_EQ(menu.MenuItemState(index, kItemChecked), 0);
        EXPECT_EQ(menu.MenuItemText(index, Text("x")), "");
        EXPECT_EQ(menu.MenuItemImage(index, ByteArray("png")), "");
        EXPECT_EQ(menu.RemoveMenuItem(index), 0);
    }
    EXPECT_EQ(menu.Count(), 1);
    EXPECT_EQ(menu.MenuItemText(1), "a");
    // The colour is applied to items that already exist.
    menu.SetMenuColour(0xFF336699);
    EXPECT_EQ(menu.Item(1)->highlight, 0xFF336699u);
    EXPECT_EQ(menu.RemoveMenuItem(1), 1);
    EXPECT_EQ(menu.Count(), 0);
}

// A menu opened over a control of a real host window, and a script of
// steps run from inside the menu's own loop.
class LiveMenu : public testing::XHostTest {
protected:
    void SetUp() override {
        XHostTest::SetUp();
        // Stops here if the base set-up failed fatally, so nothing is built on a host that is not
        // there.
        if (HasFatalFailure()) return;
        ToolkitStartup();
        Open({});
        target_ = &Box({20, 20, 200, 100});
        Settle();

        // The root's rows are 1 Open, 2 Recent (sub-menu), 3 separator, 4 Disabled and 5 Exit
        // (command 77). The sub-menu has a separator and then First. The letter after "&" is each
        // row's access key.
        Add("&Open", [this] { chosen_.push_back("open"); });
        MenuItemInfo recent;
        recent.text = u"&Recent";
        recent.type = MenuItemType::kSubMenu;
        recent.sub_menu = &sub_;
        menu_.AddMenuItem(recent);
        menu_.AddMenuItem("", 0, kItemNormal, MenuItemType::kSeparator);
        Add("&Disabled", [this] { chosen_.push_back("disabled"); });
        menu_.MenuItemState(4, kItemDisabled);
        menu_.AddMenuItem("E&xit", 77);
        sub_.AddMenuItem("", 0, kItemNormal, MenuItemType::kSeparator);
        MenuItemInfo first;
        first.text = u"&First";
        first.command_mode = false;
        first.routine = [this] { chosen_.push_back("first"); };
        sub_.AddMenuItem(first);
    }

    // An item with command_mode false runs its routine when chosen, and no command is sent for it.
    void Add(const char* text, std::function<void()> routine) {
        MenuItemInfo item;
        item.text = AnsiToWide(text);
        item.command_mode = false;
        item.routine = std::move(routine);
        menu_.AddMenuItem(item);
    }

    struct Step {
        std::function<bool()> ready;
        std::function<void()> action;
    };
    // Pops the menu up over the target control and plays the steps, each
    // when it is ready; answers whether Popup returned with every step done.
    bool PopupAndPlay(std::vector<Step> steps, Point pointer = {kLeft + 60, kTop + 60}) {
        std::size_t next = 0;
        platform::TimerId timer =
            loop_->AddTimer(std::chrono::milliseconds(30), std::chrono::milliseconds(30), [&] {
                if (next < steps.size() && steps[next].ready()) steps[next++].action();
            });
        // A watchdog: a menu that never closes would hang the test.
        platform::TimerId watchdog = loop_->AddTimer(std::chrono::seconds(15), std::chrono::seconds(0), [&] {
            // The one-shot watchdog closes the root menu after 15 seconds.
            if (menu_.window()) menu_.window()->Destroy();
        });
        PointerTo(pointer);
        Settle();
        menu_.Popup(port_.get());
        // Both timers capture next and steps by reference, so they are cancelled before this
        // function's locals go away.
        loop_->CancelTimer(timer);
        loop_->CancelTimer(watchdog);
        Settle();
        return next == steps.size();
    }
    bool RootOpen() { return menu_.window() && menu_.window()->IsVisible(); }
    // Open and taking the keys.
    bool SubOpen() { return sub_.window() && sub_.window()->IsVisible() && platform::GetFocus() == PlatformWindowPort::WindowOf(sub_.window()); }
    // The screen point in the middle of a row of a shown menu.
    Point RowPoint(PopupMenu& menu, int row_top) {
        // A row is 22 pixels high, so 11 is its middle; row_top is measured from the menu's top.
        Rect r = menu.window()->ScreenRect();
        return {r.x + 40, r.y + row_top + 11};
    }
    void PointerTo(Point p) { Xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)}); }

    PopupMenu menu_;
    PopupMenu sub_;
    testing::BoxControl* target_ = nullptr;
    std::vector<std::string> chosen_;
};

TEST_F(LiveMenu, AnAcceleratorChoosesItsRowAndClosesTheMenu) {
    ASSERT_TRUE(PopupAndPlay({{[&] { return RootOpen(); }, [&] { Xdotool({"key", "o"}); }}}));
    EXPECT_EQ(chosen_, std::vector<std::string>{"open"});
    EXPECT_EQ(menu_.window(), nullptr);
}

TEST_F(LiveMenu, ACommandReachesTheControlUnderThePointer) {
    // The key "x" picks E&xit, which sends WM_COMMAND 77 to the target, with the target's handle
    // in lparam; the target also ends up focused.
    ASSERT_TRUE(PopupAndPlay({{[&] { return RootOpen(); }, [&] { Xdotool({"key", "x"}); }}}));
    EXPECT_TRUE(target_->IsFocused());
    ASSERT_EQ(target_->Count(platform::WM_COMMAND), 1);
    for (const auto& r : target_->received)
        if (r.event == platform::WM_COMMAND) {
            EXPECT_EQ(r.wparam, 77);
            EXPECT_EQ(static_cast<ControlHandle>(r.lparam), target_->CreatedHandle());
        }
}

TEST_F(LiveMenu, ADisabledRowIsShownButDoesNotRespond) {
    bool still_open = false;
    ASSERT_TRUE(PopupAndPlay({
        {[&] { return RootOpen(); }, [&] {
             Xdotool({"key", "d"});
             // A row top of 8 + 22 + 22 + 3 = 55 lies past Open, Recent and the separator, so it
             // is the Disabled row.
             PointerTo(RowPoint(menu_, 8 + 22 + 22 + 3));
             Xdotool({"click", "1"});
         }},
        {[&] { return true; }, [&] { still_open = RootOpen(); }},
        {[&] { return true; }, [&] { Xdotool({"key", "Escape"}); }},
    }));
    EXPECT_TRUE(still_open);
    EXPECT_TRUE(chosen_.empty());
}

TEST_F(LiveMenu, EscClosesOnlyTheInnermostMenu) {
    bool root_after_first_esc = false;
    ASSERT_TRUE(PopupAndPlay({
        {[&] { return RootOpen(); }, [&] { Xdotool({"key", "r"}); }},  // opens the sub-menu at once
        {[&] { return SubOpen(); }, [&] { Xdotool({"key", "Escape"}); }},
        {[&] { return !SubOpen(); }, [&] {
             root_after_first_esc = RootOpen();
             Xdotool({"key", "Escape"});
         }},
    }));
    EXPECT_TRUE(root_after_first_esc);
    EXPECT_EQ(menu_.window(), nullptr);
    EXPECT_TRUE(chosen_.empty());
}

TEST_F(LiveMenu, ASubMenuOpensWhenThePointerRestsAndClosesForAnotherRow) {
    bool sub_right_of_root = false;
    ASSERT_TRUE(PopupAndPlay({
        {[&] { return RootOpen(); }, [&] { PointerTo(RowPoint(menu_, 8 + 22)); }},
        {[&] { return SubOpen(); }, [&] {
             sub_right_of_root = sub_.window()->ScreenRect().x > menu_.window()->ScreenRect().x;
             PointerTo(RowPoint(menu_, 8));  // rests on "Open"
         }},
        {[&] { return !SubOpen(); }, [&] { Xdotool({"key", "Escape"}); }},
    }));
    EXPECT_TRUE(sub_right_of_root);
    EXPECT_TRUE(chosen_.empty());
}

TEST_F(LiveMenu, ASubMenuRowRunsItsRoutineAndClosesEveryLevel) {
    ASSERT_TRUE(PopupAndPlay({
        {[&] { return RootOpen(); }, [&] { Xdotool({"key", "r"}); }},
        {[&] { return SubOpen(); }, [&] { Xdotool({"key", "f"}); }},
    }));
    EXPECT_EQ(chosen_, std::vector<std::string>{"first"});
    EXPECT_EQ(sub_.window(), nullptr);
}

TEST_F(LiveMenu, ClickingAnotherWindowClosesEveryLevel) {
    ASSERT_TRUE(PopupAndPlay({
        {[&] { return RootOpen(); }, [&] { Xdotool({"key", "r"}); }},
        {[&] { return SubOpen(); }, [&] {
             // The click lands well outside both menus.
             Xdotool({"mousemove", std::to_string(kLeft + 350), std::to_string(kTop + 250), "click", "1"});
         }},
    }));
    EXPECT_EQ(menu_.window(), nullptr);
    EXPECT_EQ(sub_.window(), nullptr);
    EXPECT_TRUE(chosen_.empty());
}

TEST_F(LiveMenu, NearTheScreensCornerTheMenuOpensUpAndLeft) {
    Point corner{1270, 1015};
    platform::Rect placed;
    ASSERT_TRUE(PopupAndPlay({{[&] { return RootOpen(); }, [&] {
                                   placed = menu_.window()->ScreenRect();
                                   Xdotool({"key", "Escape"});
                               }}},
                             corner));
    const Size size = menu_.MenuSize();
    // These match the root placement rule: a sideways flip gives x - width, and an upward flip
    // gives y - height + 5.
    EXPECT_EQ(placed.x, corner.x - size.width);
    EXPECT_EQ(placed.y, corner.y - size.height + 5);
}

}  // namespace
}  // namespace vidmora::toolkit
