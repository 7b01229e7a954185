// The list view's columns, items and selection as data.
#include "toolkit/controls/list_model.h"

#include <gtest/gtest.h>

#include "text/encoding.h"

namespace vidmora::toolkit {
namespace {

ListModel WithColumns(int n) {
    ListModel m;
    for (int i = 0; i < n; ++i) m.InsertColumn(0, ListColumn{"c" + std::to_string(i + 1), 2, 50, -1});
    return m;
}

TEST(ListModel, TheFirstColumnIsAlwaysLeftAlignedAndLaterOnesKeepTheirs) {
    ListModel m = WithColumns(3);
    // The first column is forced to alignment 0 even though it was made with 2; the others keep 2.
    EXPECT_EQ(m.Column(1)->alignment, 0);
    EXPECT_EQ(m.Column(2)->alignment, 2);
    EXPECT_EQ(m.Column(3)->alignment, 2);
    // Column numbers start at 1, so position 1 puts the new column in front.
    EXPECT_EQ(m.InsertColumn(1, ListColumn{"front", 1}), 1) << "inserting before the first";
    // A column put in front later keeps its own alignment of 1.
    EXPECT_EQ(m.Column(1)->alignment, 1) << "only the very first column is forced left";
    // With three columns the last valid position is 4, so 9 is refused with 0.
    EXPECT_EQ(m.InsertColumn(9, ListColumn{"far"}), 0) << "past count + 1 nothing is inserted";
    EXPECT_EQ(m.ColumnCount(), 4);
}

TEST(ListModel, EveryItemHasOneCellPerColumn) {
    ListModel m = WithColumns(2);
    // The fourth argument is the item's data, which FindItemByData searches later.
    m.InsertItem(std::nullopt, "a", 3, 0, 0, 0);
    m.InsertItem(std::nullopt, "b", -1, 0, 0, 0);
    m.SetCellText(1, 2, "a2");
    m.InsertColumn(2, ListColumn{"mid"});
    EXPECT_EQ(m.Item(1)->texts, (std::vector<Text>{"a", "", "a2"}));
    // Item 1 was given image 3 in its first cell and -1 in its second; the new middle column gets
    // image 0.
    EXPECT_EQ(m.Item(1)->images, (std::vector<int>{3, 0, -1})) << "a new column gives image 0";
    m.DeleteColumn(1);
    // Deleting column 1 drops the first cell of every item.
    EXPECT_EQ(m.Item(1)->texts, (std::vector<Text>{"", "a2"}));
    EXPECT_EQ(m.Item(2)->images.size(), 2u);
    EXPECT_FALSE(m.DeleteColumn(5));
}

TEST(ListModel, ItemsNeedColumnsAndAValidPosition) {
    ListModel none;
    // A model with no columns takes no items and returns 0.
    EXPECT_EQ(none.InsertItem(std::nullopt, "x", -1, 0, 0, 0), 0);
    EXPECT_EQ(none.ItemCount(), 0);
    ListModel m = WithColumns(1);
    struct Case {
        std::optional<int> position;
        int expected;
    } cases[] = {{std::nullopt, 1}, {1, 1}, {3, 3}, {5, 0}, {0, 0}, {-1, 0}};
    for (const Case& c : cases) EXPECT_EQ(m.InsertItem(c.position, "x", -1, 0, 0, 0), c.expected);
    EXPECT_EQ(m.ItemCount(), 3);
}

TEST(ListModel, SelectionNumbersFollowInsertionsAndDeletions) {
    ListModel m = WithColumns(1);
    for (const char* t : {"a", "b", "c", "d", "e"}) m.InsertItem(std::nullopt, t, -1, 0, 0, 0);
    m.Select(2);
    m.Select(4);
    // Inserting in front moves the selected items 2 and 4 to 3 and 5.
    m.InsertItem(1, "new", -1, 0, 0, 0);
    EXPECT_EQ(m.selection(), (std::vector<int>{3, 5}));
    EXPECT_EQ(m.Item(3)->texts[0], "b");
    // Item 5 moves down to 4 after the delete.
    m.DeleteItem(3);  // a selected item leaves the selection
    EXPECT_EQ(m.selection(), (std::vector<int>{4}));
    EXPECT_EQ(m.Item(4)->texts[0], "d");
    // Deleting item 1 moves the selected item 4 to 3.
    m.DeleteItem(1);
    EXPECT_EQ(m.selection(), (std::vector<int>{3}));
    m.ClearSelection();
    // Clearing the selection also sets each item's state back to normal.
    EXPECT_EQ(m.Item(3)->state, kStateNormal);
    m.DeleteAllItems();
    EXPECT_EQ(m.ItemCount(), 0);
    EXPECT_TRUE(m.selection().empty());
}

TEST(ListModel, FindItemMatchesWholeTextsOrPartsInAnyLetterCase) {
    ListModel m = WithColumns(2);
    m.InsertItem(std::nullopt, "Alpha", -1, 7, 0, 0);
    // The item text is GBK-encoded, so the part match below must work on GBK bytes.
    m.InsertItem(std::nullopt, Gbk("电影 Beta"), -1, 8, 0, 0);
    m.SetCellText(1, 2, "second column");
    struct Case {
        Text text;
        int start;
        bool whole;
        int column;
        int expected;
    } cases[] = {
        {"Alpha", 1, true, 1, 1},
        {"alpha", 1, true, 1, 0},          // whole matches are case-sensitive
        {"alpha", 1, false, 1, 1},
        {"BETA", 1, false, 1, 2},
        {Gbk("电影"), 1, false, 1, 2},
        {"Alpha", 2, true, 1, 0},          // from the start item on
        {"second column", 1, true, 1, 0},
        {"second column", 1, true, -1, 1}, // any column
        {"x", 1, true, 7, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(m.FindItem(c.text, c.start, c.whole, c.column), c.expected) << c.text;
    EXPECT_EQ(m.FindItemByData(8), 2);
    // Starting from item 3 passes over item 2, so nothing is found.
    EXPECT_EQ(m.FindItemByData(8, 3), 0);
}

TEST(ListModel, InvalidNumbersGiveEmptyResults) {
    ListModel m = WithColumns(1);
    m.InsertItem(std::nullopt, "a", -1, 0, 0, 0);
    // Items and columns are numbered from 1, so item 0 and column 2 of a one-column model both
    // give empty text.
    EXPECT_EQ(m.CellText(0, 1), "");
    EXPECT_EQ(m.CellText(1, 2), "");
    EXPECT_FALSE(m.SetCellText(2, 1, "x"));
    EXPECT_FALSE(m.Select(3));
    EXPECT_EQ(m.Item(0), nullptr);
}

}  // namespace
}  // namespace vidmora::toolkit
