// The toolkit's windowless list: a report view (rows of cells under column
// headers, with grid lines and check boxes), an icon view (a grid of icons
// with their texts below) or a list view (one full-width row per item).
//
// To keep hovering, selecting and scrolling cheap with many rows, the list
// keeps three pictures of its own: its background, its header and its rows.
// The rows picture covers the visible rows across the whole content width.
// A change to one item draws that row again and shows only its rectangle;
// horizontal scrolling only moves the header and rows pictures when they
// are composed; vertical scrolling draws the visible rows again. Nothing
// done per paint, per scroll or per hover walks all items.
//
// Notifications (each a Callback): OnCurrentChange on a press on an item
// (before the selection changes) and, with hover selection, when the
// pointer reaches another item; OnItemClick and OnItemRightClick when a
// button is released over the current item; OnCheckToggle when an item's
// check box is pressed. Each is called with (list, item, value), preceded by
// the parent control when the list lies on a control.
//
// Thread contract: like every control, UI thread of its host window only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "text/text.h"
#include "toolkit/controls/list_bitmap.h"
#include "toolkit/controls/list_model.h"
#include "toolkit/core/callback.h"
#include "toolkit/core/control.h"
#include "toolkit/core/font.h"
#include "toolkit/core/text_format.h"

namespace vidmora::toolkit {

class ImageList;
class ScrollBar;

enum class ListViewStyle : int { kReport = 0, kIcon = 1, kList = 2 };
enum GridLineBits : int { kGridHorizontal = 1, kGridVertical = 2 };

struct ListViewOptions {
    ListViewStyle view = ListViewStyle::kReport;
    bool hide_header = false;
    std::optional<int> grid_lines;  // not given: both in the report view, none otherwise
    bool single_select = true;
    bool check_boxes = false;       // report view only
    Argb text_colour = 0xD2000000;
    Argb hot_text_colour = 0;       // 0: the item's own colour
    Argb selected_text_colour = 0;
    Argb hot_background = 0;        // 0: the host's background colour at alpha 51
    Argb selected_background = 0;   // 0: the host's background colour at alpha 102
    Argb background = 0xD2FFFFFF;   // 0: no fill
    Argb header_text_colour = 0;    // 0: 0xD2000000
    Text font_name;
    std::optional<float> font_size;
    std::optional<int> font_style;
    std::uint32_t border = 0x50000000;
    Visibility visibility = Visibility::kShown;
};

class ListView : public Control {
public:
    // The list's own requests, delivered to itself as events.
    enum Request : unsigned {
        kRepaintRequest = 4102,      // wparam: 0 one item, 1 from an inserted item, 2 after a deletion
        kAllDeletedRequest = 4105,
        kScrollToRequest = 4115,     // wparam: the vertical position
        kScrollBarsRequest = 4116,
        kColumnsChangedRequest = 4122,  // wparam: 1 rows too, 0 header only
    };
    static constexpr int kScrollBarThickness = 10;

    ListView();
    ~ListView() override;

    ControlHandle CreateListView(ParentRef parent, int left, int top, int width, int height,
                                 const ListViewOptions& options = {});

    void SetScrollX(int position);
    void SetScrollY(int position);
    // Header and item icons (not owned; they must outlive the list).
    void SetImageLists(const ImageList* header, const ImageList* items);

    int InsertColumn(int position, const Text& text, int width = 50, int alignment = 0, int image = -1);
    bool DeleteColumn(int column);
    Text ColumnText(int column) const;
    bool SetColumnText(int column, const Text& text);
    int ColumnWidth(int column) const;
    bool SetColumnWidth(int column, int width);
    int ColumnImage(int column) const;
    bool SetColumnImage(int column, int image);
    int ColumnCount() const { return model_.ColumnCount(); }

    int ItemCount() const { return model_.ItemCount(); }
    struct NewItem {
        std::optional<int> position;
        Text text;
        int image = -1;
        std::int32_t data = 0;
        int indent = 0;
        std::optional<Argb> text_colour;
        bool repaint = false;
    };
    int InsertItem(const NewItem& item);
    int InsertItem(const Text& text) { return InsertItem(NewItem{.text = text}); }
    bool DeleteItem(int item);
    void DeleteAllItems();
    void SetItemText(int item, int column, const Text& text, bool repaint = true);
    Text ItemText(int item, int column = 1) const { return model_.CellText(item, column); }
    void SetItemData(int item, std::int32_t value);
    std::int32_t ItemData(int item) const;
    void SetItemTextColour(int item, Argb colour, bool repaint = true);
    int CurrentItem() const { return current_; }
    int CurrentItem(int item);
    int FindItem(const Text& text, int start = 1, bool whole = true, int column = 1) const;
    int FindItemByData(std::int32_t value, int start = 1) const { return model_.FindItemByData(value, start); }
    bool EnsureVisible(int item);
    bool SetCellImage(int item, int column, int image, bool repaint = false);
    int CellImage(int item, int column) const;
    int ItemState(int item, std::optional<int> set = std::nullopt);

    bool SingleSelect(std::optional<bool> set = std::nullopt);
    bool HoverSelect(std::optional<bool> set = std::nullopt);
    bool AddToSelection(int item);
    bool RemoveFromSelection(int item);
    const std::vector<int>& Selection() const { return model_.selection(); }
    int SelectionCount() const { return static_cast<int>(model_.selection().size()); }
    bool IsSelected(int item) const;
    bool Checked(int item) const;
    void SetItemChecked(int item, bool checked);

    void OnItemClick(Callback handler) { on_item_click_ = std::move(handler); }
    void OnItemRightClick(Callback handler) { on_item_right_click_ = std::move(handler); }
    void OnCurrentChange(Callback handler) { on_current_change_ = std::move(handler); }
    void OnCheckToggle(Callback handler) { on_check_toggle_ = std::move(handler); }

    // The item at a y of the rows (content coordinates), for any y.
    int ItemFromPoint(float x, float y) const;
    // An item's rectangle in the rows picture.
    RectF ItemRect(int item) const;
    // The item (and, when wanted, the column) under a host point; 0 for none.
    int HitTest(float x, float y, int* column = nullptr) const;

    // Read-only state for tests and benchmarks.
    const ListModel& model() const { return model_; }
    int hot_item() const { return hot_; }
    int first_visible() const { return first_visible_; }
    int last_visible() const { return last_visible_; }
    float scroll_x() const { return scroll_x_; }
    float scroll_y() const { return scroll_y_; }
    int content_width() const { return content_width_; }
    int content_height() const { return content_height_; }
    int row_height() const { return row_height_; }
    const RectF& items_rect() const { return items_; }
    const RectF& visible_items_rect() const { return visible_items_; }
    const RectF& header_rect() const { return header_rect_; }
    ScrollBar& horizontal_bar() { return *horizontal_; }
    ScrollBar& vertical_bar() { return *vertical_; }
    const ListBitmap& rows_bitmap() const { return rows_; }
    // How many rows were drawn since the last reset (a measure of the work
    // a change caused).
    int rows_painted() const { return rows_painted_; }
    void ResetRowsPainted() { rows_painted_ = 0; }

protected:
    bool OnCreated() override;
    bool OnDestroyed() override;
    bool OnPaintRequested() override;
    void OnPaint(PaintContext& context) override;
    bool OnMouseMove(const MouseEvent& e) override;
    bool OnMouseDown(const MouseEvent& e) override;
    bool OnRightDown(const MouseEvent& e) override;
    bool OnMouseUp(const MouseEvent& e) override;
    bool OnRightUp(const MouseEvent& e) override;
    bool OnWheel(const WheelEvent& e) override;
    bool OnMouseLeave(const CrossingEvent& e) override;
    bool OnFocus(const FocusEvent& e) override;
    bool OnSizeChanged(const SizeEvent& e) override;
    bool OnAlphaChanged(int alpha) override;
    bool OnFullRedraw() override;
    Word OnOtherEvent(unsigned event, Word wparam, Word lparam) override;

private:
    void Layout();
    void ComputeContentWidth();
    void CreateScrollBars();
    void PlaceScrollBars();
    void UpdateScrollBars();
    void PaintBackground();
    void PaintHeader(bool force);
    void PaintRows(bool recreate, bool paint);
    // After a vertical scroll from `before`: moves the drawn rows and draws
    // the ones that came into view.
    void ScrollRowsBy(float before);
    void ComposeList();
    void PaintItem(int item, bool present);
    void DrawItemRow(cairo_t* cr, int item, RectF r);
    void DrawIconItem(cairo_t* cr, int item, RectF r);
    void RepaintItem(int item);
    void RepaintFrom(int item, bool after_delete);
    void Press(const MouseEvent& e, bool right);
    void Release(bool right, const MouseEvent& e);
    void LeaveItems();
    void SetState(int item, int state, bool repaint);
    void FireEvent(const Callback& handler, int item, int value);
    bool InVisibleRange(int item) const { return item >= first_visible_ && item <= last_visible_ && item >= 1; }
    void PostScrollBarsUpdate();
    Argb HostTone(int alpha) const;
    // The fill and text colours of an item in its state.
    struct ItemColours {
        Argb fill;
        Argb text;
    };
    ItemColours ColoursOf(const ListItem& item) const;
    template <class T>
    T ColumnField(int column, T ListColumn::*field) const;
    bool CellIsCut(int item, int column) const;
    int IconsPerRow() const { return icons_per_row_ > 0 ? icons_per_row_ : 1; }
    float ColumnLeft(int column) const;

    ListModel model_;
    Font font_;
    TextFormat format_;
    Argb text_colour_ = 0xD2000000;
    Argb background_colour_ = 0xD2FFFFFF;
    std::uint32_t border_ = 0x50000000;
    Argb header_text_colour_ = 0;
    Argb hot_background_ = 0, selected_background_ = 0, hot_text_ = 0, selected_text_ = 0;
    ListViewStyle view_ = ListViewStyle::kReport;
    bool hide_header_ = false;
    int grid_lines_ = 3;
    bool single_select_ = true;
    bool hover_select_ = false;
    bool check_boxes_ = false;
    int current_ = 0;
    int hot_ = 0;
    int hot_column_ = 0;
    int first_visible_ = 0;
    int last_visible_ = 0;
    float scroll_x_ = 0;
    float scroll_y_ = 0;
    int content_width_ = 0;
    int content_height_ = 0;
    int row_height_ = 0;
    int header_height_ = 0;
    int icon_cell_width_ = 0;
    int icons_per_row_ = 1;
    RectF content_, header_rect_, items_, visible_items_;
    const ImageList* header_images_ = nullptr;
    const ImageList* item_images_ = nullptr;
    ListBitmap background_;
    ListBitmap header_;
    ListBitmap rows_;
    std::unique_ptr<ScrollBar> horizontal_;
    std::unique_ptr<ScrollBar> vertical_;
    bool scroll_bars_update_posted_ = false;
    bool columns_change_posted_ = false;
    int rows_painted_ = 0;
    Callback on_item_click_, on_item_right_click_, on_current_change_, on_check_toggle_;
};

}  // namespace vidmora::toolkit
