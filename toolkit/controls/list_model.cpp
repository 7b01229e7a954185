/*
 * Keeps a list view's columns, items and selection in vectors addressed by 1-based numbers,
 * converting to 0-based indices at each access. Column inserts and deletes reshape every item's
 * texts and images vectors in step, so each item keeps one entry per column. Item inserts and
 * deletes shift the numbers held in the selection so they keep naming the same items. Selection is
 * recorded twice: selection_ keeps the order, and each item's state field holds its look. Select,
 * Unselect and ClearSelection update both.
 */
#include "toolkit/controls/list_model.h"

#include <algorithm>
#include <cctype>

namespace vidmora::toolkit {
namespace {

// ASCII letters only: GBK trail bytes may fall in the letter range, but a
// lead byte always has its high bit set, so lowering only plain bytes keeps
// double-byte characters intact.
Text LowerAscii(const Text& text) {
    Text out = text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        // A byte with the high bit set starts a double-byte character. The extra increment skips
        // its trail byte, which may look like an ASCII letter, so that byte is never lowered. Only
        // plain bytes reach tolower.
        if (c & 0x80) {
            ++i;
            continue;
        }
        out[i] = static_cast<char>(std::tolower(c));
    }
    return out;
}

}  // namespace

int ListModel::InsertColumn(int position, ListColumn column) {
    // Position 0 appends, and count + 1 also appends. With three columns, both 0 and 4 insert at
    // 4, while 5 or a negative position answers 0.
    if (position < 0 || position > ColumnCount() + 1) return 0;
    // The first column ever inserted is forced to near alignment, whatever the caller passed.
    if (columns_.empty()) column.alignment = 0;
    const int at = position == 0 ? ColumnCount() + 1 : position;
    columns_.insert(columns_.begin() + (at - 1), std::move(column));
    // Each existing item gets an empty text and an image entry at the same index, which keeps its
    // texts and images vectors as long as columns_.
    for (ListItem& item : items_) {
        item.texts.insert(item.texts.begin() + (at - 1), Text());
        item.images.insert(item.images.begin() + (at - 1), 0);
    }
    return at;
}

bool ListModel::DeleteColumn(int column) {
    if (!ValidColumn(column)) return false;
    columns_.erase(columns_.begin() + (column - 1));
    for (ListItem& item : items_) {
        item.texts.erase(item.texts.begin() + (column - 1));
        item.images.erase(item.images.begin() + (column - 1));
    }
    return true;
}

int ListModel::TotalColumnWidth() const {
    int total = 0;
    for (const ListColumn& c : columns_) total += c.width;
    return total;
}

int ListModel::InsertItem(std::optional<int> position, const Text& text, int image, std::int32_t data, int indent,
                          Argb text_colour) {
    // An item needs at least one column, because its first cell receives the text and image.
    if (columns_.empty()) return 0;
    const int at = position.value_or(ItemCount() + 1);
    if (at < 1 || at > ItemCount() + 1) return 0;
    ListItem item;
    item.texts.assign(columns_.size(), Text());
    // Cells other than the first start without an image (-1).
    item.images.assign(columns_.size(), -1);
    item.texts[0] = text;
    item.images[0] = image;
    item.data = data;
    item.indent = indent;
    item.text_colour = text_colour;
    items_.insert(items_.begin() + (at - 1), std::move(item));
    // Selected numbers at or after the insertion point move down by one, so they still name the
    // same items. Inserting at 2 turns a selected 2 into 3.
    for (int& s : selection_)
        if (s >= at) ++s;
    return at;
}

bool ListModel::DeleteItem(int item) {
    if (!ValidItem(item)) return false;
    // The deleted item leaves the selection before the later numbers shift down. In the other
    // order, item + 1 would become item and then be erased as if it were the deleted one.
    if (auto at = FindInSelection(item)) selection_.erase(selection_.begin() + static_cast<std::ptrdiff_t>(*at));
    for (int& s : selection_)
        if (s > item) --s;
    items_.erase(items_.begin() + (item - 1));
    return true;
}

void ListModel::DeleteAllItems() {
    items_.clear();
    selection_.clear();
}

Text ListModel::CellText(int item, int column) const {
    const ListItem* i = Item(item);
    return i && ValidColumn(column) ? i->texts[column - 1] : Text();
}

bool ListModel::SetCellText(int item, int column, Text text) {
    ListItem* i = Item(item);
    if (!i || !ValidColumn(column)) return false;
    i->texts[column - 1] = std::move(text);
    return true;
}

int ListModel::FindItem(const Text& text, int start, bool whole, int column) const {
    if (column != -1 && !ValidColumn(column)) return 0;
    // For a partial match, both the wanted text and each cell go through LowerAscii, so only ASCII
    // letters ignore case. A whole match compares the bytes exactly.
    const Text wanted = whole ? text : LowerAscii(text);
    auto matches = [&](const Text& cell) {
        return whole ? cell == text : LowerAscii(cell).find(wanted) != Text::npos;
    };
    // The search starts at start, raised to at least 1, and runs to the last item without
    // wrapping. The answer is 0 when nothing matches.
    for (int n = std::max(1, start); n <= ItemCount(); ++n) {
        const ListItem& item = items_[n - 1];
        // Column -1 tests every cell of an item, and the first item with any matching cell wins.
        if (column == -1) {
            for (const Text& cell : item.texts)
                if (matches(cell)) return n;
        } else if (matches(item.texts[column - 1])) {
            return n;
        }
    }
    return 0;
}

int ListModel::FindItemByData(std::int32_t value, int start) const {
    for (int n = std::max(1, start); n <= ItemCount(); ++n)
        if (items_[n - 1].data == value) return n;
    return 0;
}

bool ListModel::Select(int item) {
    if (!ValidItem(item)) return false;
    // The item is appended only when absent, so the selection never holds duplicates. Its state is
    // set to selected either way.
    if (!FindInSelection(item)) selection_.push_back(item);
    items_[item - 1].state = kStateSelected;
    return true;
}

bool ListModel::Unselect(int item) {
    if (!ValidItem(item)) return false;
    if (auto at = FindInSelection(item)) selection_.erase(selection_.begin() + static_cast<std::ptrdiff_t>(*at));
    items_[item - 1].state = kStateNormal;
    return true;
}

void ListModel::ClearSelection() {
    // Item() answers null for numbers that are no longer valid, and those entries are skipped.
    for (int s : selection_)
        if (ListItem* i = Item(s)) i->state = kStateNormal;
    selection_.clear();
}

// Answers the index within selection_, not the item number. DeleteItem and Unselect use that index
// to erase the entry.
std::optional<std::size_t> ListModel::FindInSelection(int item) const {
    auto it = std::find(selection_.begin(), selection_.end(), item);
    if (it == selection_.end()) return std::nullopt;
    return static_cast<std::size_t>(it - selection_.begin());
}

}  // namespace vidmora::toolkit
