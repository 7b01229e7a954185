// The list view on the in-memory window port, with no X server: a modifier
// the press does not carry is asked of the port, so a Ctrl or Shift that
// only the window system knows of still shapes a multiple selection.
#include <gtest/gtest.h>

#include <set>

#include "tests/toolkit/memory_host_fixture.h"
#include "toolkit/controls/list_view.h"
#include "toolkit/core/resources.h"

namespace vidmora::toolkit::testing {
namespace {

class ListViewOnThePort : public MemoryHostTest {
protected:
    void SetUp() override {
        ToolkitStartup();
        MemoryHostTest::SetUp();
    }
    void TearDown() override {
        list.reset();
        MemoryHostTest::TearDown();
    }
    void MakeList() {
        list = std::make_unique<ListView>();
        ListViewOptions o;
        o.single_select = false;
        ASSERT_NE(list->CreateListView(window.get(), 20, 20, 300, 200, o), 0u);
        list->InsertColumn(0, "name", 200);
        for (int i = 1; i <= 5; ++i) list->InsertItem("item " + std::to_string(i));
        window->Pump();
    }
    void Press(int item, Word keys) {
        const RectF r = list->ItemRect(item);
        const Word at = platform::MakeLParam(int(list->bounds().left + list->visible_items_rect().left + 30),
                                             int(list->bounds().top + list->visible_items_rect().top + r.top +
                                                 r.height / 2));
        window->Send(platform::WM_MOUSEMOVE, keys, at);
        window->Send(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON | keys, at);
        window->Send(platform::WM_LBUTTONUP, keys, at);
        window->Pump();
    }
    std::set<int> Selected() const {
        std::set<int> out;
        for (int i = 1; i <= 5; ++i)
            if (list->IsSelected(i)) out.insert(i);
        return out;
    }
    std::unique_ptr<ListView> list;
};

TEST_F(ListViewOnThePort, AModifierThePressDoesNotCarryIsAskedOfThePort) {
    struct Case {
        const char* what;
        Word press_keys;
        std::set<int> held;  // as the port reports them
        std::set<int> selected;
    };
    const Case cases[] = {
        {"no modifier", 0, {}, {4}},
        {"Ctrl in the press", platform::MK_CONTROL, {}, {2, 4}},
        {"Ctrl only the port knows", 0, {platform::VK_CONTROL}, {2, 4}},
        {"Shift only the port knows", 0, {platform::VK_SHIFT}, {2, 3, 4}},
    };
    for (const Case& c : cases) {
        MakeList();
        Press(2, 0);
        ASSERT_EQ(Selected(), std::set<int>{2});
        window->keys_down = c.held;
        Press(4, c.press_keys);
        window->keys_down.clear();
        EXPECT_EQ(Selected(), c.selected) << c.what;
    }
}

}  // namespace
}  // namespace vidmora::toolkit::testing
