// List views on a real host window with real pointer input: layout and the
// content-width rule, the wheel, hot tracking that repaints single rows,
// selection with Ctrl and Shift, check boxes, the four notifications,
// deleting, EnsureVisible and the tooltip of cut texts.
#include "toolkit/controls/list_view.h"

#include "tests/toolkit/x_host_fixture.h"
#include "toolkit/controls/scroll_bar.h"
#include "toolkit/core/resources.h"
#include "toolkit/core/text_drawing.h"

namespace vidmora::toolkit {
namespace {

class ListViewTest : public testing::XHostTest {
protected:
    // Default bounds of a list on the host window: left 20, top 20, width 300, height 200, read
    // back as left, top, width and height by MakeList.
    static constexpr RectF kAt{20, 20, 300, 200};

    void SetUp() override {
        XHostTest::SetUp();
        // A fatal failure in the base setup (such as no host window) returns here, so
        // ToolkitStartup and Open never run without one.
        if (HasFatalFailure()) return;
        ToolkitStartup();
        Open({});
    }
    void TearDown() override {
        // The lists are destroyed before the base tear down runs, while the port they were created
        // on is still there.
        lists_.clear();
        XHostTest::TearDown();
    }

    ListView& MakeList(ListViewOptions options = {}, RectF at = kAt) {
        // Each list sits behind a unique_ptr, so a reference returned by an earlier MakeList stays
        // valid when lists_ grows and reallocates.
        auto& list = lists_.emplace_back(std::make_unique<ListView>());
        // A zero handle means the list was not created; EXPECT lets the test go on and fail later
        // on its own checks.
        EXPECT_NE(list->CreateListView(port_.get(), int(at.left), int(at.top), int(at.width), int(at.height), options),
                  0u);
        return *list;
    }
    // A report list of `rows` items over columns of the given widths.
    ListView& Filled(int rows, std::vector<int> widths = {100, 80, 80}, ListViewOptions options = {}) {
        ListView& list = MakeList(options);
        for (std::size_t c = 0; c < widths.size(); ++c) list.InsertColumn(0, "col " + std::to_string(c + 1), widths[c]);
        for (int i = 1; i <= rows; ++i) {
            int n = list.InsertItem("item " + std::to_string(i));
            // Items are numbered from 1, as the loop's numbers show. Each row gets a text in
            // column 2 ("b1", "b2", ...) so there is a second cell to draw.
            list.SetItemText(n, 2, "b" + std::to_string(i));
        }
        Settle();  // the scroll bars follow once the loop runs
        return list;
    }
    // The middle of an item's row (of a cell of a column) in window coordinates.
    platform::Point RowPoint(ListView& list, int item, int x = 30) {
        // ItemRect is relative to the visible items rect, which is relative to the list's bounds,
        // so the three are summed. For example, bounds left 20, a rect left of 2 and x 30 give 52.
        const RectF r = list.ItemRect(item);
        return {int(list.bounds().left + list.visible_items_rect().left + x),
                int(list.bounds().top + list.visible_items_rect().top + r.top + r.height / 2)};
    }
    void ClickRow(ListView& list, int item, const std::string& modifier = {}) {
        platform::Point p = RowPoint(list, item);
        // The modifier is an xdotool key name such as "shift" or "ctrl", held down across the
        // press and the release.
        if (!modifier.empty()) Xdotool({"keydown", modifier});
        ClickAt(p.x, p.y);
        if (!modifier.empty()) Xdotool({"keyup", modifier});
        // Settling after the release lets the list handle both halves of the click before the test
        // reads its state.
        Settle();
    }
    void HoverRow(ListView& list, int item, int x = 30) {
        platform::Point p = RowPoint(list, item, x);
        MoveTo(p.x, p.y);
    }

    std::vector<std::unique_ptr<ListView>> lists_;
};

TEST_F(ListViewTest, ContentWidthIsTheItemsWidthUntilTheColumnsDoNotFit) {
    ListView& list = Filled(3, {100, 80});
    const float items_width = list.items_rect().width;
    EXPECT_EQ(list.content_width(), int(items_width));
    EXPECT_FALSE(list.horizontal_bar().visible());
    // Columns 1 and 2 now add up to 100 + 300 = 400, wider than the list, so the content width
    // becomes that sum plus 12.
    list.SetColumnWidth(2, 300);
    Settle();
    EXPECT_EQ(list.content_width(), 100 + 300 + 12);
    EXPECT_TRUE(list.horizontal_bar().visible());
    // The horizontal bar takes 10 pixels of height from the rows that can be seen.
    EXPECT_EQ(list.visible_items_rect().height, list.items_rect().height - 10);
}

TEST_F(ListViewTest, AHiddenHeaderStartsTheRowsInsideTheBorder) {
    ListViewOptions o;
    o.hide_header = true;
    ListView& hidden = MakeList(o);
    // With no header, the rows start right below the 2-pixel border.
    EXPECT_EQ(hidden.items_rect().top, 2);
    // Placed at top 230, below kAt's 20 to 220, so the two lists do not overlap.
    ListView& shown = MakeList({}, {20, 230, 300, 60});
    EXPECT_GT(shown.items_rect().top, 2);
    EXPECT_EQ(shown.header_rect().height, shown.items_rect().top - 2);
}

TEST_F(ListViewTest, OneWheelNotchScrollsThreeRowsAndStopsAtTheEnds) {
    ListView& list = Filled(100);
    ASSERT_TRUE(list.vertical_bar().visible());
    ClickRow(list, 1);  // the wheel goes to the focused control
    const int row = list.row_height();
    // Button 5 is the wheel turned down and button 4 up. One notch moves three rows: scroll_y
    // becomes -3 rows, item 4 comes first, and the bar's position is the same distance, but
    // positive.
    Xdotool({"click", "5"});
    Settle();
    EXPECT_EQ(list.scroll_y(), -3 * row);
    EXPECT_EQ(list.first_visible(), 4);
    EXPECT_EQ(list.vertical_bar().Position(), 3 * row);
    Xdotool({"click", "4"});
    // From three rows down, two notches up would go three rows past the top, so the scroll stops
    // at 0.
    Xdotool({"click", "4"});
    Settle();
    EXPECT_EQ(list.scroll_y(), 0);
    // Forty notches ask for 120 rows in a list of 100, so the scroll stops on the last page: minus
    // the content height less the visible height.
    for (int i = 0; i < 40; ++i) Xdotool({"click", "5"});
    Settle();
    EXPECT_EQ(list.scroll_y(), -(list.content_height() - list.visible_items_rect().height));
}

TEST_F(ListViewTest, OtherViewsScrollOneRowANotch) {
    ListViewOptions o;
    o.view = ListViewStyle::kList;
    ListView& list = MakeList(o);
    list.InsertColumn(0, "only");
    for (int i = 0; i < 50; ++i) list.InsertItem("row " + std::to_string(i));
    Settle();
    ClickRow(list, 1);
    Xdotool({"click", "5"});
    Settle();
    EXPECT_EQ(list.scroll_y(), -list.row_height());
}

TEST_F(ListViewTest, ScrollingAndHoverPaintOnlyWhatIsSeen) {
    ListView& list = Filled(10000);
    const int visible = list.last_visible() - list.first_visible() + 1;
    // With fewer than 30 rows on screen, a repaint of all 10,000 rows could not pass the check
    // below.
    ASSERT_LT(visible, 30);
    ClickRow(list, 1);
    list.ResetRowsPainted();
    Xdotool({"click", "5"});
    Settle();
    // The one extra row allows for a row cut off at the bottom after the scroll.
    EXPECT_LE(list.rows_painted(), visible + 1) << "a scroll draws the visible rows, not all";
    HoverRow(list, list.first_visible() + 1);
    list.ResetRowsPainted();
    HoverRow(list, list.first_visible() + 2);
    EXPECT_EQ(list.rows_painted(), 2) << "the row left and the row entered";
    EXPECT_EQ(list.hot_item(), list.first_visible() + 2);
    // The hot row is exactly kStateHot, with no selection bit. After the scroll, first_visible() +
    // 2 is item 6, while item 1 is the current one.
    EXPECT_EQ(list.ItemState(list.hot_item()), kStateHot);
}

TEST_F(ListViewTest, SingleSelectionFollowsPressesAndNotifies) {
    ListView& list = Filled(5);
    std::vector<std::pair<std::string, int>> heard;
    list.OnCurrentChange([&](Word, Word item) { heard.push_back({"current", int(item)}); });
    list.OnItemClick([&](Word, Word item) { heard.push_back({"click", int(item)}); });
    list.OnItemRightClick([&](Word, Word item) { heard.push_back({"right", int(item)}); });
    ClickRow(list, 2);
    ClickRow(list, 4);
    platform::Point p = RowPoint(list, 4);
    // The mousemove is given window coordinates offset by kLeft and kTop. Button 3 is the right
    // button.
    Xdotool({"mousemove", std::to_string(kLeft + p.x), std::to_string(kTop + p.y), "click", "3"});
    Settle();
    EXPECT_EQ(list.CurrentItem(), 4);
    EXPECT_FALSE(list.IsSelected(2));
    EXPECT_TRUE(list.IsSelected(4));
    // On each press the current item is reported before the click. A right press on the row that
    // is already current still reports the current item again, then the right click.
    EXPECT_EQ(heard, (std::vector<std::pair<std::string, int>>{
                         {"current", 2}, {"click", 2}, {"current", 4}, {"click", 4}, {"current", 4}, {"right", 4}}));
}

TEST_F(ListViewTest, EmptySpaceChangesNothingAndAReleaseThereWithoutCurrentClicksItemZero) {
    ListView& list = Filled(2);
    std::vector<int> clicks;
    list.OnItemClick([&](Word, Word item) { clicks.push_back(int(item)); });
    // Row 6 of a two-row list is empty space below the items.
    platform::Point below = RowPoint(list, 6);
    ClickAt(below.x, below.y);
    EXPECT_EQ(list.CurrentItem(), 0);
    EXPECT_EQ(clicks, std::vector<int>{0});
}

TEST_F(ListViewTest, ShiftRangesKeepTheirAnchorAndCtrlToggles) {
    ListViewOptions o;
    o.single_select = false;
    ListView& list = Filled(10, {100, 80, 80}, o);
    ClickRow(list, 3);
    // Shift from anchor 3 to 6 selects items 3 to 6, four items, while item 3 stays current.
    ClickRow(list, 6, "shift");
    EXPECT_EQ(list.CurrentItem(), 3) << "the anchor stays current";
    EXPECT_EQ(list.SelectionCount(), 4);
    // A second Shift range replaces the first: items 1 to 3, three items, and item 6 is dropped.
    ClickRow(list, 1, "shift");
    EXPECT_EQ(list.SelectionCount(), 3) << "a second range from the same anchor";
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(list.IsSelected(i)) << i;
    EXPECT_FALSE(list.IsSelected(6));
    ClickRow(list, 8, "ctrl");
    // Ctrl adds 8 and then removes 2, leaving {1, 3, 8}. The current item still moves to the
    // unselected item 2.
    ClickRow(list, 2, "ctrl");
    EXPECT_TRUE(list.IsSelected(8));
    EXPECT_FALSE(list.IsSelected(2));
    EXPECT_EQ(list.CurrentItem(), 2);
    // A right press inside the selection keeps it.
    platform::Point p = RowPoint(list, 8);
    Xdotool({"mousemove", std::to_string(kLeft + p.x), std::to_string(kTop + p.y), "click", "3"});
    Settle();
    EXPECT_EQ(list.SelectionCount(), 3);
    ClickRow(list, 5);
    EXPECT_EQ(list.Selection(), std::vector<int>{5}) << "a plain press starts again";
}

TEST_F(ListViewTest, CheckBoxesToggleWithoutSelecting) {
    ListViewOptions o;
    o.check_boxes = true;
    ListView& list = Filled(3, {120, 80}, o);
    std::vector<std::pair<int, int>> toggles;
    list.OnCheckToggle([&](Word, Word item, Word value) { toggles.push_back({int(item), int(value)}); });
    // The point is 11 pixels into the visible rows, inside the check box of column 1.
    platform::Point p = RowPoint(list, 2, 3 + 8);  // inside the 17-pixel box after the cell's inset
    ClickAt(p.x, p.y);
    EXPECT_TRUE(list.Checked(2));
    EXPECT_EQ(list.CurrentItem(), 0);
    // The toggle reports the item and its new value, 1 for checked.
    EXPECT_EQ(toggles, (std::vector<std::pair<int, int>>{{2, 1}}));
    list.ResetRowsPainted();
    list.SetItemChecked(2, true);
    EXPECT_EQ(list.rows_painted(), 0) << "the same value repaints nothing";
    list.SetItemChecked(2, false);
    EXPECT_EQ(list.rows_painted(), 1);
}

TEST_F(ListViewTest, DeletingBeforeTheCurrentItemKeepsItsNumber) {
    ListView& list = Filled(6);
    list.CurrentItem(4);
    list.DeleteItem(2);
    EXPECT_EQ(list.CurrentItem(), 4);
    EXPECT_EQ(list.ItemText(4), "item 5") << "the number now names the item that followed";
    // After one deletion, five items remain, so item 9 does not exist and the call answers false.
    EXPECT_FALSE(list.DeleteItem(9));
}

TEST_F(ListViewTest, DeletingEverythingResetsScrollingCurrentAndHot) {
    ListView& list = Filled(200);
    ClickRow(list, 2);
    Xdotool({"click", "5"});
    Settle();
    // The scroll, the current item and a hot row are all set up before the deletion, so the test
    // shows each one being reset.
    HoverRow(list, list.first_visible() + 1);
    ASSERT_NE(list.scroll_y(), 0);
    list.DeleteAllItems();
    Settle();
    EXPECT_EQ(list.scroll_y(), 0);
    EXPECT_EQ(list.scroll_x(), 0);
    EXPECT_EQ(list.CurrentItem(), 0);
    EXPECT_EQ(list.hot_item(), 0);
    EXPECT_EQ(list.content_height(), 0);
    EXPECT_FALSE(list.vertical_bar().visible());
}

TEST_F(ListViewTest, AListRefilledWithFewerRowsClearsTheRowsItNoLongerHas) {
    // The home list after a search of six results, then one of one: rows
    // 2 to 6 must not keep the old results' text under the new one.
    ListView& list = Filled(6);
    list.DeleteAllItems();
    list.InsertItem(ListView::NewItem{.text = "only one", .repaint = true});
    Settle();
    cairo_surface_t* rows = list.rows_bitmap().surface();
    // Flushing makes every pending drawing reach the image memory before it is read directly.
    cairo_surface_flush(rows);
    const int below = int(list.ItemRect(2).top);
    // The range runs from the top of item 2 down to where item 7 would start, clipped to the
    // bitmap's height.
    const int bottom = std::min(int(list.ItemRect(7).top), cairo_image_surface_get_height(rows));
    ASSERT_GT(bottom, below);
    auto* data = cairo_image_surface_get_data(rows);
    const int stride = cairo_image_surface_get_stride(rows);
    int drawn = 0;
    for (int y = below; y < bottom; ++y)
        for (int x = 0; x < cairo_image_surface_get_width(rows); ++x)
            drawn += (*reinterpret_cast<std::uint32_t*>(data + y * stride + 4 * x) >> 24) != 0;
    EXPECT_EQ(drawn, 0) << "pixels left of the rows 2 to 6 that the list no longer has";
    // Row 1 itself is drawn: the check above reads the right picture.
    int row_one = 0;
    for (int y = int(list.ItemRect(1).top); y < below; ++y)
        for (int x = 0; x < cairo_image_surface_get_width(rows); ++x)
            row_one += (*reinterpret_cast<std::uint32_t*>(data + y * stride + 4 * x) >> 24) != 0;
    EXPECT_GT(row_one, 0);
}

TEST_F(ListViewTest, ACutTextShowsWholeAsTheTooltip) {
    ListView& list = Filled(3, {60, 200});
    const Text long_text = "a text much too long for sixty pixels";
    list.SetItemText(2, 1, long_text);
    HoverRow(list, 2, 20);
    // Item 2's column-1 text overflows the 60-pixel column, and the hover at x 20 falls in that
    // column, so the tooltip carries the whole text as UTF-16.
    EXPECT_EQ(port_->tool_text(), AnsiToWide(long_text));
    HoverRow(list, 3, 20);
    EXPECT_EQ(port_->tool_text(), u"") << "a text that fits needs no tooltip";
    platform::Point below = RowPoint(list, 8);
    MoveTo(below.x, below.y);
    EXPECT_EQ(port_->tool_text(), u"");
}

TEST_F(ListViewTest, EnsureVisibleScrollsAnItemIntoViewOnce) {
    ListView& list = Filled(300);
    EXPECT_TRUE(list.EnsureVisible(150));
    EXPECT_LE(list.first_visible(), 150);
    EXPECT_GE(list.last_visible(), 150);
    const float after = list.scroll_y();
    EXPECT_TRUE(list.EnsureVisible(150));
    EXPECT_EQ(list.scroll_y(), after) << "a visible item is left alone";
    EXPECT_EQ(list.vertical_bar().Position(), int(-after));
    // The list has 300 items, so item 301 cannot be shown and the call answers false.
    EXPECT_FALSE(list.EnsureVisible(301));
}

TEST_F(ListViewTest, SelectedRowsTakeTheHostsToneUnlessGivenAColour) {
    ListViewOptions o;
    o.selected_background = 0xFF00FF00;
    ListView& list = Filled(3, {100, 80, 80}, o);
    list.CurrentItem(2);
    cairo_surface_t* rows = list.rows_bitmap().surface();
    cairo_surface_flush(rows);
    const RectF r = list.ItemRect(2);
    auto* data = cairo_image_surface_get_data(rows);
    const int stride = cairo_image_surface_get_stride(rows);
    // Reads the pixel at x 250, three rows into item 2. The colour is fully opaque, so cairo's
    // premultiplied value equals the option's value.
    const auto pixel = *reinterpret_cast<std::uint32_t*>(data + int(r.top + 3) * stride + 4 * 250);
    EXPECT_EQ(pixel, 0xFF00FF00u);
}

TEST_F(ListViewTest, HorizontalScrollingMovesPicturesAndDrawsNoRow) {
    // Three 200-pixel columns are wider than the list, so the horizontal bar appears.
    ListView& list = Filled(50, {200, 200, 200});
    ASSERT_TRUE(list.horizontal_bar().visible());
    list.ResetRowsPainted();
    // Dragging the thumb to the right scrolls the columns to the left.
    ScrollBar& bar = list.horizontal_bar();
    const RectF thumb = bar.ThumbRect();
    const int y = int(bar.bounds().top + thumb.top + thumb.height / 2);
    MoveTo(int(bar.bounds().left + thumb.left + 5), y);
    Press();
    // The thumb is dragged 60 pixels to the right.
    MoveTo(int(bar.bounds().left + thumb.left + 65), y);
    Release();
    EXPECT_LT(list.scroll_x(), 0);
    EXPECT_EQ(list.scroll_x(), -float(bar.Position()));
    EXPECT_EQ(list.rows_painted(), 0) << "the rows picture is only moved";
    // The column under a point follows the scrolled content.
    int column = 0;
    platform::Point p = RowPoint(list, 2, 190);
    EXPECT_EQ(list.HitTest(float(p.x), float(p.y), &column), 2);
    // A window x of 190 lies at 190 - scroll_x in the content. For example, a scroll_x of -30
    // gives 220, past the first 200 pixels, so column 2.
    EXPECT_EQ(column, 190 - int(list.scroll_x()) < 200 ? 1 : 2);
}

}  // namespace
}  // namespace vidmora::toolkit
