// The columns and items of a list view, and its selection, as plain data.
//
// Columns and items count from 1. Every item holds exactly one text and one
// image index per column: inserting or deleting a column does the same in
// every item. Nothing here walks all items except the operations whose
// meaning is a search (FindItem, FindItemByData) or a change of every item
// (a column inserted or deleted); painting and scrolling never call those.
//
// Thread contract: owned by its list view on the UI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "text/text.h"
#include "toolkit/core/colour.h"

namespace vidmora::toolkit {

// How an item shows: normal, hot (under the pointer) or selected.
enum ItemState : int { kStateNormal = 0, kStateHot = 1, kStateSelected = 4 };

struct ListColumn {
    Text text;
    int alignment = 0;  // 0 near, 1 centre, 2 far; other values keep the previous cell's
    int width = 50;
    int image = -1;     // index into the header image list; -1 none
};

struct ListItem {
    std::vector<Text> texts;   // one per column
    std::vector<int> images;   // one per column; -1 none
    int state = kStateNormal;
    std::int32_t data = 0;
    int indent = 0;
    Argb text_colour = 0xD2000000;
    bool checked = false;
    // Where its check box was last drawn, in host coordinates.
    float check_left = 0;
    float check_top = 0;
};

class ListModel {
public:
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    int ItemCount() const { return static_cast<int>(items_.size()); }
    bool ValidColumn(int column) const { return column >= 1 && column <= ColumnCount(); }
    bool ValidItem(int item) const { return item >= 1 && item <= ItemCount(); }
    ListColumn* Column(int column) { return ValidColumn(column) ? &columns_[column - 1] : nullptr; }
    const ListColumn* Column(int column) const { return ValidColumn(column) ? &columns_[column - 1] : nullptr; }
    ListItem* Item(int item) { return ValidItem(item) ? &items_[item - 1] : nullptr; }
    const ListItem* Item(int item) const { return ValidItem(item) ? &items_[item - 1] : nullptr; }

    // Position 0 appends; 1 .. count + 1 inserts before that column. The
    // first column is always left-aligned. Answers the position used, or 0.
    int InsertColumn(int position, ListColumn column);
    bool DeleteColumn(int column);
    int TotalColumnWidth() const;

    // Without a position the item is appended; 1 .. count + 1 inserts it
    // there. Answers its number, 0 without columns or for a bad position.
    int InsertItem(std::optional<int> position, const Text& text, int image, std::int32_t data, int indent,
                   Argb text_colour);
    bool DeleteItem(int item);
    void DeleteAllItems();

    // Cell text and image; "" / 0 for an invalid item or column.
    Text CellText(int item, int column) const;
    bool SetCellText(int item, int column, Text text);

    // The first item from `start` whose cell (column -1: any column) equals
    // the text, or contains it ignoring letter case when not whole.
    int FindItem(const Text& text, int start = 1, bool whole = true, int column = 1) const;
    int FindItemByData(std::int32_t value, int start = 1) const;

    // The multiple selection, in the order items joined it.
    const std::vector<int>& selection() const { return selection_; }
    bool Select(int item);
    bool Unselect(int item);
    void ClearSelection();
    std::optional<std::size_t> FindInSelection(int item) const;

private:
    std::vector<ListColumn> columns_;
    std::vector<ListItem> items_;
    std::vector<int> selection_;
};

}  // namespace vidmora::toolkit
