// The popup menu on the in-memory window port, with no X server: the menu
// makes its windows, links them by the properties they carry and runs its
// nested loops through the port alone. The test's steps run from inside the
// menu's loop (MemoryDesktop::steps) as a user's input would.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/toolkit/memory_window.h"
#include "toolkit/controls/popup_menu.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/resources.h"

namespace vidmora::toolkit::testing {
namespace {

constexpr int kFirstRowTop = 8;
constexpr int kRowHeight = 22;

class PopupMenuOnThePort : public ::testing::Test {
protected:
    void SetUp() override {
        ToolkitStartup();
        owner = std::make_unique<MemoryWindow>(400, 300);
        AttachOptions o;
        o.frame_flags = 0;
        o.colour = 0x202020;
        o.frame_style = FrameStyle::kSquare;
        ASSERT_TRUE(host.Attach(*owner, o));
        owner->desktop().pointer = {100, 100};
    }
    void TearDown() override { host.Detach(); }

    // A click in the middle of the row-th row (1-based) of a shown menu.
    static void ClickRow(PopupMenu& menu, int row) {
        WindowPort* w = menu.window();
        ASSERT_NE(w, nullptr);
        const Word at = platform::MakeLParam(40, kFirstRowTop + kRowHeight * (row - 1) + kRowHeight / 2);
        w->Send(platform::WM_MOUSEMOVE, 0, at);
        w->Send(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, at);
        w->Send(platform::WM_LBUTTONUP, 0, at);
    }
    // The commands that reached the owner window.
    std::vector<Word> Commands() const {
        std::vector<Word> out;
        for (const auto& m : owner->default_messages)
            if (m.message == platform::WM_COMMAND) out.push_back(m.wparam);
        return out;
    }
    void Then(std::function<void()> step) { owner->desktop().steps.push_back(std::move(step)); }

    std::unique_ptr<MemoryWindow> owner;
    HostWindow host;
};

TEST_F(PopupMenuOnThePort, EveryWayOutClosesTheMenuAndOnlyAChoiceSendsItsCommand) {
    struct Case {
        const char* what;
        std::function<void(PopupMenu&, MemoryWindow&)> act;
        std::vector<Word> commands;
    };
    const Case cases[] = {
        {"a click on the second row", [](PopupMenu& m, MemoryWindow&) { ClickRow(m, 2); }, {12}},
        {"its access key", [](PopupMenu& m, MemoryWindow&) { m.window()->Send(platform::WM_KEYDOWN, 'P', 0); }, {12}},
        {"Esc", [](PopupMenu& m, MemoryWindow&) { m.window()->Send(platform::WM_KEYDOWN, platform::VK_ESCAPE, 0); },
         {}},
        {"another window becoming active",
         [](PopupMenu& m, MemoryWindow& o) { m.window()->Send(platform::WM_ACTIVATE, 0, o.Id()); }, {}},
    };
    for (const Case& c : cases) {
        owner->default_messages.clear();
        PopupMenu menu;
        menu.AddMenuItem("&Copy", 11);
        menu.AddMenuItem("&Paste", 12);
        Word shown_id = 0, root = 0, flags = 0;
        Rect at;
        menu.OnMenuShown([&](WindowPort& w, bool popup) {
            EXPECT_TRUE(popup);
            shown_id = w.Id();
            root = w.GetProperty(kMenuRootProperty);
            flags = w.GetProperty(kMenuFlagsProperty);
            at = w.ScreenRect();
        });
        Then([&] { c.act(menu, *owner); });
        menu.Popup(owner.get());
        EXPECT_EQ(menu.window(), nullptr) << c.what;
        EXPECT_EQ(owner->FindWindow(shown_id), nullptr) << c.what << ": the window is gone";
        EXPECT_EQ(Commands(), c.commands) << c.what;
        EXPECT_EQ(root, shown_id) << "a root menu names itself as the root";
        EXPECT_EQ(flags, 1);
        EXPECT_EQ(at.x, 100) << "at the pointer";
        EXPECT_EQ(at.y, 100);
        EXPECT_TRUE(owner->desktop().steps.empty());
    }
}

TEST_F(PopupMenuOnThePort, ASubMenuWipesInBesideItsRowAndItsCommandClosesEveryLevel) {
    PopupMenu menu, sub;
    sub.AddMenuItem("Deep", 21);
    menu.AddMenuItem("Open", 11);
    MenuItemInfo more;
    more.text = u"More";
    more.type = MenuItemType::kSubMenu;
    more.sub_menu = &sub;
    menu.AddMenuItem(more);

    Rect root_rect, sub_rect;
    Word root_id = 0, sub_id = 0, root_names_sub = 0, sub_names_root = 0, active_row = 0;
    std::vector<int> wipe_pauses;
    bool sub_shown_whole = false;
    Then([&] {
        root_rect = menu.window()->ScreenRect();
        root_id = menu.window()->Id();
        ClickRow(menu, 2);  // opens the sub-menu: its loop runs the next step
    });
    Then([&] {
        WindowPort* s = sub.window();
        ASSERT_NE(s, nullptr);
        sub_rect = s->ScreenRect();
        sub_id = s->Id();
        root_names_sub = menu.window()->GetProperty(kMenuSubProperty);
        active_row = menu.window()->GetProperty(kMenuActiveRowProperty);
        sub_names_root = s->GetProperty(kMenuRootProperty);
        auto* memory = dynamic_cast<MemoryWindow*>(s);
        ASSERT_NE(memory, nullptr);
        wipe_pauses = memory->frame_delays;
        sub_shown_whole = memory->visible && memory->activations > 0;
        ClickRow(sub, 1);
    });
    menu.Popup(owner.get());

    EXPECT_EQ(Commands(), std::vector<Word>{21});
    EXPECT_EQ(menu.window(), nullptr);
    EXPECT_EQ(sub.window(), nullptr);
    EXPECT_EQ(owner->FindWindow(sub_id), nullptr);
    EXPECT_EQ(root_names_sub, sub_id);
    EXPECT_EQ(sub_names_root, root_id);
    EXPECT_NE(active_row, 0);
    // To the right of the root, 10 pixels over its edge, 7 above its row.
    EXPECT_EQ(sub_rect.x, root_rect.x + root_rect.width - 10);
    EXPECT_EQ(sub_rect.y, root_rect.y + kFirstRowTop + kRowHeight - 7);
    // A 100 ms wipe: ten frames 10 ms apart, from the port's frame timer;
    // the window is shown whole and active after the last.
    EXPECT_EQ(wipe_pauses, std::vector<int>(10, 10));
    EXPECT_TRUE(sub_shown_whole);
}

}  // namespace
}  // namespace vidmora::toolkit::testing
