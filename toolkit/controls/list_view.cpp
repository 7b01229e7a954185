/*
 * Implements a list view drawn from three cached pictures: a background with fill and border, a
 * header as wide as the columns, and a rows surface holding the drawn items. OnPaint lays them
 * onto the control's canvas, shifting the header and rows by scroll_x_. scroll_y_ is already
 * applied in each row's rectangle, so the rows surface holds only the rows in view. Layout derives
 * the header, items and visible rectangles and the row height from the font and image lists, and
 * ComputeContentWidth and content_height_ size the scrollable area that two child scroll bars
 * drive. Model edits send or post request events, which OnOtherEvent turns into row repaints and
 * compositing. Pointer handlers hit-test rows, track the hot item, current item and selection, and
 * fire callbacks.
 */
#include "toolkit/controls/list_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "toolkit/controls/icon_caption_layout.h"
#include "toolkit/controls/image_list.h"
#include "toolkit/controls/list_menu_art.h"
#include "toolkit/controls/scroll_bar.h"
#include "toolkit/core/drawing.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/resources.h"
#include "toolkit/core/text_drawing.h"
#include "toolkit/core/window_port.h"

namespace vidmora::toolkit {
namespace {

constexpr Argb kLineColour = 0x33000000;
constexpr Argb kDefaultText = 0xD2000000;
constexpr Argb kFocusCue = 0x78000000;

int Trunc(float v) { return static_cast<int>(v); }

}  // namespace

ListView::ListView() = default;
ListView::~ListView() {
    // The bars are children: they go before the list's own slot is freed.
    horizontal_.reset();
    vertical_.reset();
}

ControlHandle ListView::CreateListView(ParentRef parent, int left, int top, int width, int height,
                                       const ListViewOptions& o) {
    view_ = o.view;
    // Only report view can show a header; any other view hides it whatever the option says.
    hide_header_ = o.hide_header || view_ != ListViewStyle::kReport;
    // Without an explicit choice, report view gets both kinds of grid line and the other views get
    // none.
    grid_lines_ = o.grid_lines.value_or(view_ == ListViewStyle::kReport ? kGridHorizontal | kGridVertical : 0);
    single_select_ = o.single_select;
    // Check boxes are honoured only in report view, the one view whose row drawing places them.
    check_boxes_ = view_ == ListViewStyle::kReport && o.check_boxes;
    text_colour_ = o.text_colour;
    hot_text_ = o.hot_text_colour;
    selected_text_ = o.selected_text_colour;
    hot_background_ = o.hot_background;
    selected_background_ = o.selected_background;
    background_colour_ = o.background;
    header_text_colour_ = o.header_text_colour;
    border_ = o.border;
    // Giving any of name, size or style makes a private font, with size 12 and style 0 filling in
    // what was left out.
    const bool own_font = !o.font_name.empty() || o.font_size || o.font_style;
    font_ = own_font ? CreateFontOrDefault(o.font_name, o.font_size.value_or(12), o.font_style.value_or(0))
                     : DefaultFont();
    // One format is shared by header and cells: single line, trailing spaces measured, vertically
    // centred, ellipsis trimming, no hotkey prefix. A column's alignment overrides its horizontal
    // alignment when drawing.
    format_ = TextFormat(kFormatNoWrap | kFormatMeasureTrailingSpaces);
    format_.SetAlign(kAlignNear);
    format_.SetLineAlign(kAlignCenter);
    format_.SetTrimming(kTrimEllipsisCharacter);
    format_.SetHotkeyPrefix(kHotkeyNone);
    CreateOptions create;
    create.visibility = o.visibility;
    return Create(parent, MakeRectF(left, top, width, height), ControlKind::kListView, create);
}

// --- layout ---------------------------------------------------------------

void ListView::Layout() {
    // A 2-pixel inset on every side keeps content inside the border that PaintBackground draws.
    content_ = {2, 2, bounds().width - 4, bounds().height - 4};
    // t is the text line height plus 3, truncated: a 15.6 font height gives 18.
    const int t = Trunc(FontHeight(font_, graphics()) + 3);
    if (hide_header_) {
        header_height_ = 0;
    } else {
        const int h = header_images_ ? header_images_->IconHeight() : 0;
        // The header is 6 pixels taller than the larger of the header icons and t. Icons of 16
        // with t of 18 give 24.
        header_height_ = h > 0 && t <= h ? h + 6 : t + 6;
    }
    header_rect_ = {content_.left, content_.top, content_.width, static_cast<float>(header_height_)};
    items_ = {content_.left, content_.top + header_height_, content_.width, content_.height - header_height_};
    // visible_items_ starts equal to items_. UpdateScrollBars then narrows it for the vertical
    // bar, and PaintHeader shortens it for the horizontal bar.
    visible_items_ = items_;
    const int h = item_images_ ? item_images_->IconHeight() : 0;
    if (view_ == ListViewStyle::kIcon) {
        // Icon view stacks icon over caption: a row holds t, the icon height and 8 more pixels.
        // Each cell is 20 pixels wider than tall, and at least one cell fits per row.
        row_height_ = t + h + 8;
        icon_cell_width_ = row_height_ + 20;
        icons_per_row_ = std::max(1, Trunc(visible_items_.width / icon_cell_width_));
    } else {
        // A row is the icon height plus 6 when icons are at least as tall as t, otherwise t plus
        // 3. Icons of 16 with t of 18 give 21.
        row_height_ = h > 0 && h >= t ? h + 6 : t + 3;
    }
}

void ListView::ComputeContentWidth() {
    if (view_ == ListViewStyle::kReport) {
        const int total = model_.TotalColumnWidth();
        // Once the columns overflow, report content is their total width plus a 12-pixel margin.
        // Otherwise it matches the items area, so the rows span the whole control.
        content_width_ = total > items_.width ? total + 12 : Trunc(items_.width);
    } else {
        content_width_ = Trunc(visible_items_.width);
    }
}

void ListView::CreateScrollBars() {
    // Both bars start hidden and step by 5. The size given here is provisional until
    // PlaceScrollBars moves them.
    horizontal_ = std::make_unique<ScrollBar>();
    vertical_ = std::make_unique<ScrollBar>();
    ScrollBarOptions h;
    h.orientation = ScrollOrientation::kHorizontal;
    h.visibility = Visibility::kHidden;
    h.step = 5;
    ScrollBarOptions v = h;
    v.orientation = ScrollOrientation::kVertical;
    horizontal_->CreateScrollBar(CreatedHandle(), 0, 0, kScrollBarThickness, kScrollBarThickness, h);
    vertical_->CreateScrollBar(CreatedHandle(), 0, 0, kScrollBarThickness, kScrollBarThickness, v);
    ListView* self = this;
    // Bar positions are non-negative, and the setters negate them into the scroll offsets used for
    // drawing.
    horizontal_->OnScroll([self](Word, Word position) { self->SetScrollX(static_cast<int>(position)); });
    vertical_->OnScroll([self](Word, Word position) { self->SetScrollY(static_cast<int>(position)); });
}

void ListView::PlaceScrollBars() {
    if (!horizontal_ || !vertical_) return;
    const int left = Trunc(bounds().left), top = Trunc(bounds().top);
    // When the content is taller than the items area, the horizontal bar stops short to leave the
    // corner to the vertical bar.
    const bool tall = content_height_ > items_.height;
    // Positions add the control's own left and top to the items rectangle, and each bar is inset
    // by one pixel along its length.
    horizontal_->Move(left + Trunc(items_.left) + 1, top + Trunc(items_.Bottom()) - kScrollBarThickness,
                      Trunc(items_.width) - 2 - (tall ? kScrollBarThickness : 0), kScrollBarThickness,
                      Redraw::kLater);
    vertical_->Move(left + Trunc(items_.Right()) - kScrollBarThickness, top + Trunc(items_.top) + 1,
                    kScrollBarThickness, Trunc(items_.height) - 2, Redraw::kLater);
}

void ListView::UpdateScrollBars() {
    // The flag is cleared first, so a later insert can post a fresh request even if this call
    // returns early.
    scroll_bars_update_posted_ = false;
    if (!vertical_ || CreatedHandle() == 0) return;
    // The vertical range is the overflow in pixels: 500 pixels of rows in a 300-pixel area give a
    // maximum of 200.
    const bool show = content_height_ > visible_items_.height;
    if (show) {
        vertical_->Maximum(Trunc(content_height_ - visible_items_.height));
        if (!vertical_->visible()) vertical_->Visible(true);
        horizontal_->Width(Trunc(visible_items_.width) - 2);
        // Showing the vertical bar narrows the visible rows by its thickness. The list is
        // recomposed only when that width actually changes.
        const float width = items_.width - kScrollBarThickness;
        if (visible_items_.width != width) {
            visible_items_.width = width;
            ComposeList();
        }
    } else {
        if (vertical_->visible()) vertical_->Visible(false);
        // Content that fits can no longer be scrolled. The offset returns to 0, the visible range
        // is recomputed without painting, and the bar is reset.
        if (scroll_y_ != 0) {
            scroll_y_ = 0;
            PaintRows(false, false);
            vertical_->Position(0);
        }
        visible_items_.width = items_.width;
        horizontal_->Width(Trunc(items_.width) - 2);
    }
}

void ListView::PostScrollBarsUpdate() {
    // Inserting many items asks once: the bars follow when the loop runs.
    if (scroll_bars_update_posted_) return;
    // PostEvent's result is stored, so a post that fails leaves the flag clear and the next insert
    // tries again.
    scroll_bars_update_posted_ = PostEvent(kScrollBarsRequest, 0, 0);
}

// --- the three pictures ---------------------------------------------------

void ListView::PaintBackground() {
    // The background covers the whole control and is remade at its current size on every call.
    // Make leaves no picture for an empty size, and then nothing is drawn.
    background_.Make(Trunc(bounds().width), Trunc(bounds().height));
    if (!background_) return;
    cairo_t* cr = background_.graphics();
    if (background_colour_ != 0) Clear(cr, background_colour_);
    if (border_ != 0) {
        const RectF whole{0, 0, bounds().width - 1, bounds().height - 1};
        DrawBorder(cr, whole, border_);
        // Border styles beyond dashed get a second outline one pixel inside the first.
        if (border_ > kBorderDashed) DrawBorder(cr, RectF{1, 1, bounds().width - 3, bounds().height - 3}, 0x33FFFFFF);
    }
}

void ListView::PaintHeader(bool force) {
    if (header_height_ == 0) {
        header_.Reset();
        return;
    }
    // The header is the wider of the header rectangle and the content, so it can scroll sideways
    // together with the rows.
    const int w = std::max(Trunc(header_rect_.width), content_width_);
    const int h = header_height_;
    // The surface is remade only when forced, when missing, or when the width changed. A text or
    // image edit just repaints into the existing one.
    if (force || !header_ || header_.width() != w) {
        header_.Make(w, h);
        if (view_ == ListViewStyle::kReport && horizontal_) {
            // In report view the horizontal bar shows only when the header overflows the items
            // area. It then takes its thickness from the visible row height, and its range is the
            // overflow minus 2.
            const bool wide = w > items_.width;
            horizontal_->Visible(wide);
            if (wide) {
                visible_items_.height = items_.height - kScrollBarThickness;
                horizontal_->Maximum(Trunc(w - visible_items_.width - 2));
            } else {
                visible_items_.height = items_.height;
            }
        }
    }
    if (!header_) return;
    cairo_t* cr = header_.graphics();
    // Cleared first, because the gradient and lines are drawn over the previous header rather than
    // replacing it.
    Clear(cr);
    FillGradientRect(cr, RectF{0, 0, float(w - 1), float(h - 1)}, 0xCCFFFFFF, 0x99FFFFFF, GradientMode::Vertical);
    float x = 0;
    for (int c = 1; c <= model_.ColumnCount(); ++c) {
        const ListColumn& column = *model_.Column(c);
        if (column.width > 0) {
            const RectF inner{x + 1, 1, float(column.width - 1), float(h - 3)};
            float text_left = inner.left + 1;
            if (header_images_ && column.image >= 0) {
                const int ih = header_images_->IconHeight();
                header_images_->Draw(cr, column.image, inner.left + 1, inner.top + (inner.height - ih) / 2);
                text_left += header_images_->IconWidth();
            }
            if (!column.text.empty()) {
                TextFormat f = format_;
                // Only alignments 0 to 2 are applied. Any other value keeps whatever alignment
                // format_ currently holds.
                if (column.alignment >= 0 && column.alignment <= 2) f.SetAlign(column.alignment);
                DrawText(cr, RectF{text_left, inner.top, inner.Right() - text_left, inner.height},
                         AnsiToWide(column.text), font_, header_text_colour_ ? header_text_colour_ : kDefaultText, f);
            }
            // Each visible column ends in a short separator, placed half a pixel in so it lands on
            // a pixel column.
            DrawLineF(cr, kLineColour, x + column.width - 0.5f, 3, x + column.width - 0.5f, float(h - 5));
        }
        // Zero-width columns are not drawn but still add their width, so later columns keep their
        // true x.
        x += column.width;
    }
    DrawLineF(cr, kLineColour, 0, h - 1.5f, float(w), h - 1.5f);
}

void ListView::PaintRows(bool recreate, bool paint) {
    // The rows surface is as tall as the items area, not the content: it holds only the rows in
    // view, already shifted by scroll_y_. Icon view uses the items width. Other views use the
    // content width, so horizontal scrolling reveals columns that are already drawn.
    if (recreate || !rows_) {
        const int w = view_ == ListViewStyle::kIcon ? Trunc(items_.width) : content_width_;
        rows_.Make(w, Trunc(items_.height));
    }
    // The first visible item is the one at content offset -scroll_y_. With 20-pixel rows scrolled
    // by 45, it is item 3.
    int first = ItemFromPoint(0, -scroll_y_);
    int last = first;
    first_visible_ = first;
    // Every visible row is drawn, items or not: a list that now holds fewer
    // rows than before clears the rows it no longer has.
    last_visible_ = std::numeric_limits<int>::max();
    // PaintItem checks InVisibleRange, which the maximum above keeps open during this pass. With
    // paint false, only first_visible_ and last_visible_ are recomputed.
    if (paint) PaintItem(first, false);
    if (view_ == ListViewStyle::kIcon) {
        const int per = IconsPerRow();
        last = first + per;
        for (int i = first + 1; i < last; ++i)
            if (paint) PaintItem(i, false);
        // Whole icon rows are added while the row holding item last - 1 still starts above the
        // bottom of the visible area.
        while (((last - 1) / per) * row_height_ + scroll_y_ < visible_items_.height) {
            for (int i = last; i < last + per; ++i)
                if (paint) PaintItem(i, false);
            last += per;
        }
    } else {
        ++last;
        // Rows are added while their top lies above the bottom. With 20-pixel rows, no scroll and
        // a 100-pixel area, the loop stops at last 6, so items 1 to 5 are in view.
        while ((last - 1) * row_height_ + scroll_y_ < visible_items_.height) {
            if (paint) PaintItem(last, false);
            ++last;
        }
    }
    // last_visible_ is the last slot drawn, which can lie past the item count.
    last_visible_ = last - 1;
}

int ListView::ItemFromPoint(float, float y) const {
    // Until Layout sets a row height, every point maps to item 1.
    if (row_height_ <= 0) return 1;
    // Icon view answers the first item of the row at y. Both views ignore the x argument.
    if (view_ == ListViewStyle::kIcon) return y > 0 ? Trunc(y / row_height_) * IconsPerRow() + 1 : 1;
    return y > 0 ? Trunc(y / row_height_) + 1 : 1;
}

RectF ListView::ItemRect(int item) const {
    if (view_ == ListViewStyle::kIcon) {
        const int per = IconsPerRow();
        const int row = (item - 1) / per, column = (item - 1) % per;
        // Icon cells form a grid IconsPerRow wide, shifted vertically by scroll_y_ only. With 3
        // per row, item 5 is in row 1, column 1.
        return {float(column * icon_cell_width_), row * float(row_height_) + scroll_y_, float(icon_cell_width_),
                float(row_height_)};
    }
    // List view rows span the visible width. Report rows span the full content width, which can be
    // wider.
    const float width = view_ == ListViewStyle::kList ? visible_items_.width : float(content_width_);
    return {0, (item - 1) * float(row_height_) + scroll_y_, width, float(row_height_)};
}

void ListView::ComposeList() {
    // Every pixel of the canvas is drawn over (header and background with
    // the source operator), so the canvas is not cleared first.
    PaintContext context;
    // When BeginRepaint fails, the canvas is left untouched and nothing is composed.
    if (!BeginRepaint(context, std::nullopt, false)) return;
    OnPaint(context);
    EndRepaint(context);
    // The result is pushed to the host only while the control is visible and redraw is enabled.
    if (HostWindow* h = host(); h && visible() && redraw_enabled())
        h->compositor().ComposeRect(bounds(), Redraw::kNow);
}

void ListView::OnPaint(PaintContext& context) {
    cairo_t* cr = context.graphics;
    // The header is copied with the source operator and shifted by scroll_x_, so it follows the
    // rows when they scroll sideways.
    if (header_height_ > 0 && header_) {
        CairoStateSaver saver(cr);
        SetClipRectF(cr, RectF{header_rect_.left, header_rect_.top, header_rect_.width - 1, header_rect_.height - 1});
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, header_.surface(), header_rect_.left + scroll_x_, header_rect_.top);
        cairo_paint(cr);
    }
    {
        CairoStateSaver saver(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        if (header_height_ > 0) {
            // Everything but the header.
            cairo_new_path(cr);
            // The even-odd rule makes the two rectangles clip to the whole control minus the
            // header, so the background leaves the header just drawn in place.
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_rectangle(cr, 0, 0, bounds().width, bounds().height);
            cairo_rectangle(cr, header_rect_.left, header_rect_.top, header_rect_.width - 1, header_rect_.height - 1);
            cairo_clip(cr);
        }
        if (background_)
            cairo_set_source_surface(cr, background_.surface(), 0, 0);
        else
            cairo_set_source_rgba(cr, 0, 0, 0, 0);
        cairo_paint(cr);
    }
    if (rows_) {
        CairoStateSaver saver(cr);
        SetClipRectF(cr, visible_items_);
        // Rows are blended over the background and clipped to the visible rows, so they stay out
        // from under the scroll bars.
        cairo_set_source_surface(cr, rows_.surface(), items_.left + scroll_x_, items_.top);
        cairo_paint(cr);
    }
}

void ListView::PaintItem(int item, bool present) {
    // Items outside first_visible_..last_visible_ have no place on the rows surface.
    if (!InVisibleRange(item) || !rows_) return;
    ++rows_painted_;
    const RectF r = ItemRect(item);
    PaintContext context;
    // present asks for the row to be copied onto the control's canvas too. When redraw is off or
    // BeginRepaint fails, only the rows surface changes.
    const bool presenting = present && redraw_enabled() && BeginRepaint(context, std::nullopt, false);
    cairo_t* rows = rows_.graphics();
    {
        CairoStateSaver saver(rows);
        SetClipRectF(rows, r);
        cairo_save(rows);
        // Inside the row's clip, the clear operator makes the old pixels transparent before
        // redrawing. A slot whose item was deleted ends up empty.
        cairo_set_operator(rows, CAIRO_OPERATOR_CLEAR);
        cairo_paint(rows);
        cairo_restore(rows);
        // A slot beyond the item count stays transparent.
        if (model_.ValidItem(item)) {
            if (view_ == ListViewStyle::kReport)
                DrawItemRow(rows, item, r);
            else
                DrawIconItem(rows, item, r);
        }
    }
    if (!presenting) return;
    // Only this row of the control's canvas changes, and only it is shown.
    cairo_t* cr = context.graphics;
    // The row's place on the control is shifted by the items origin and the horizontal scroll,
    // then cut to the visible rows. An empty result skips drawing and composing.
    const RectF on_control = r.Offset(items_.left + scroll_x_, items_.top).Intersect(visible_items_);
    if (!on_control.Empty()) {
        CairoStateSaver saver(cr);
        SetClipRectF(cr, on_control);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        // The background is laid under the row with the source operator, so the canvas pixels
        // there are replaced rather than blended with the old row.
        if (background_) cairo_set_source_surface(cr, background_.surface(), 0, 0);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        HostWindow* h = host();
        // The dashed focus cue is drawn into the rows surface only while the list has keyboard
        // focus and the current item is selected.
        if (h && h->input().keyboard_focus() == CreatedHandle() && item == current_ &&
            model_.Item(item)->state == kStateSelected) {
            CairoStateSaver rows_saver(rows);
            DrawBorder(rows, RectF{r.left, r.top, r.width - 1, r.height - 1}, kBorderDashed, kFocusCue);
        }
        cairo_set_source_surface(cr, rows_.surface(), items_.left + scroll_x_, items_.top);
        cairo_paint(cr);
    }
    EndRepaint(context);
    // The rectangle is moved into host coordinates by the control's position before composing.
    if (HostWindow* h = host(); h && visible() && !on_control.Empty())
        h->compositor().ComposeRect(on_control.Offset(bounds().left, bounds().top), Redraw::kNow);
}

ListView::ItemColours ListView::ColoursOf(const ListItem& item) const {
    // A normal item has no fill and keeps its own text colour.
    ItemColours c{0, item.text_colour};
    if (item.state == kStateHot) {
        // Without configured colours, hot and selected fills fall back to the host's background
        // tone at alpha 51 and 102.
        c.fill = hot_background_ ? hot_background_ : HostTone(51);
        if (hot_text_) c.text = hot_text_;
    } else if (item.state == kStateSelected) {
        c.fill = selected_background_ ? selected_background_ : HostTone(102);
        if (selected_text_) c.text = selected_text_;
    }
    return c;
}

Argb ListView::HostTone(int alpha) const {
    HostWindow* h = host();
    // The fallback value is used when there is no host or the compositor has no background colour.
    const ColorRef rgb = h && h->compositor().background_colour() ? *h->compositor().background_colour() : 0x808080;
    return MakeArgb(rgb, alpha);
}

void ListView::DrawItemRow(cairo_t* cr, int item, RectF r) {
    // The item is taken as mutable because drawing records where its check box landed, which Press
    // uses to hit-test clicks.
    ListItem& it = *model_.Item(item);
    const auto [fill, text] = ColoursOf(it);
    if (fill) FillRectF(cr, r, fill);
    float x = r.left;
    for (int c = 1; c <= model_.ColumnCount(); ++c) {
        const ListColumn& column = *model_.Column(c);
        if (column.width > 0) {
            // Each cell's inner rectangle starts one pixel in and is 3 pixels narrower than its
            // column.
            RectF inner{x + 1, r.top + 1, float(column.width - 3), r.height - 2};
            if (c == 1) {
                // Only the first column is indented, by indent times the item icon width, so
                // without item images indent has no effect.
                const float indent = it.indent * (item_images_ ? item_images_->IconWidth() : 0);
                inner.left += indent;
                inner.width -= indent;
                if (check_boxes_) {
                    inner.left += 18;
                    inner.width -= 18;
                    // The 17-pixel box sits in the 18 pixels just reserved, centred vertically and
                    // truncated to whole pixels.
                    const float box_left = inner.left - 18, box_top = inner.top + std::trunc((inner.height - 17) / 2);
                    // The x offset in the strip picks the unchecked or checked cell. A strip that
                    // did not decode draws nothing, but the position is still recorded.
                    if (const ImagePtr& strip = CheckBoxStrip())
                        DrawImagePart(cr, strip->Surface(),
                                      MakeRectF(it.checked ? kCheckBoxCheckedX : kCheckBoxUncheckedX, 0, 17, 17),
                                      RectF{box_left, box_top, 17, 17});
                    // The box is stored in host coordinates without the horizontal scroll; Press
                    // adds scroll_x_ back when testing a click. The vertical scroll is already in
                    // r.top.
                    it.check_left = box_left + bounds().left + visible_items_.left;
                    it.check_top = box_top + bounds().top + visible_items_.top;
                }
            }
            float text_left = inner.left + 1;
            const int image = it.images[c - 1];
            if (item_images_ && image >= 0) {
                const int ih = item_images_->IconHeight();
                item_images_->Draw(cr, image, inner.left + 1, inner.top + std::trunc((inner.height - ih) / 2));
                text_left += item_images_->IconWidth();
            }
            if (!it.texts[c - 1].empty()) {
                // The alignment is written into the shared format_, so a column with an
                // out-of-range value draws with the alignment last set by an earlier cell.
                if (column.alignment >= 0 && column.alignment <= 2) format_.SetAlign(column.alignment);
                DrawText(cr, RectF{text_left, inner.top, inner.Right() - text_left, inner.height},
                         AnsiToWide(it.texts[c - 1]), font_, text, format_);
            }
        }
        x += column.width;
    }
    // The row is trimmed to the columns' total width, so the horizontal grid line ends at the last
    // column.
    r.width = x - r.left;
    if (view_ == ListViewStyle::kReport && (grid_lines_ & kGridVertical)) {
        float total = r.left;
        for (int c = 1; c <= model_.ColumnCount(); ++c) {
            const int w = model_.Column(c)->width;
            total += w;
            // Vertical lines mark each column's right edge; zero-width columns get none.
            if (w >= 1) DrawLineF(cr, kLineColour, total - 0.5f, r.top, total - 0.5f, r.Bottom());
        }
    }
    if (grid_lines_ & kGridHorizontal) DrawLineF(cr, kLineColour, r.left, r.Bottom() - 0.5f, r.Right(), r.Bottom() - 0.5f);
}

void ListView::DrawIconItem(cairo_t* cr, int item, RectF r) {
    const ListItem& it = *model_.Item(item);
    const auto [fill, text] = ColoursOf(it);
    // Icon cells keep a one-pixel gap to their neighbours, while list rows fill their rectangle.
    RectF cell = view_ == ListViewStyle::kIcon ? RectF{r.left + 1, r.top + 1, r.width - 2, r.height - 2} : r;
    if (fill) FillRectF(cr, cell, fill);
    // Icon and list views show only the first column's text and image.
    const std::u16string caption = AnsiToWide(it.texts.empty() ? Text() : it.texts[0]);
    // The caption is measured against an empty layout box. A failed measure counts as zero size.
    std::optional<RectF> measured = MeasureText(cr, caption, font_, format_, RectF{});
    const Size text_size{measured ? Trunc(measured->width) : 0, measured ? Trunc(measured->height) : 0};
    const int image = it.images.empty() ? -1 : it.images[0];
    const Size icon_size = item_images_ && image >= 0 ? Size{item_images_->IconWidth(), item_images_->IconHeight()}
                                                      : Size{0, 0};
    const bool icon_view = view_ == ListViewStyle::kIcon;
    // The icon-at-top layout is used in icon view and the icon-at-left-edge layout otherwise, each
    // with its own offset and a spacing of 2.
    IconCaptionPlaces places =
        PlaceIconAndCaption(icon_view ? IconLayout::kIconAtTop : IconLayout::kIconAtLeftEdge,
                            Size{Trunc(cell.width), Trunc(cell.height)}, icon_size, text_size,
                            icon_view ? Point{0, 3} : Point{2, 0}, 2);
    if (icon_size.width > 0) item_images_->Draw(cr, image, cell.left + places.icon.left, cell.top + places.icon.top);
    if (!caption.empty()) {
        TextFormat f = format_;
        const ListColumn* first = model_.Column(1);
        if (first && first->alignment >= 0 && first->alignment <= 2) f.SetAlign(first->alignment);
        // Icon view always centres captions, overriding the first column's alignment.
        if (icon_view) f.SetAlign(kAlignCenter);
        // The caption box starts 2 pixels left of the placed caption and spans the full cell
        // width.
        DrawText(cr, RectF{cell.left + places.caption.left - 2, cell.top + places.caption.top, cell.width,
                           places.caption.height},
                 caption, font_, text, f);
    }
    // In list view a horizontal grid line runs under each row; icon view draws none.
    if (view_ == ListViewStyle::kList && (grid_lines_ & kGridHorizontal))
        DrawLineF(cr, kLineColour, r.left, r.Bottom() - 0.5f, r.Right(), r.Bottom() - 0.5f);
}

// --- requests -------------------------------------------------------------

void ListView::RepaintItem(int item) { PaintItem(item, true); }

// After a delete, the offset is pulled back so the list cannot sit scrolled past its end. With 400
// pixels of content in a 300-pixel area, it is raised to no lower than -100. Content that now fits
// brings it back to 0.
void ListView::RepaintFrom(int item, bool after_delete) {
    if (after_delete) {
        const float lowest = -(content_height_ - visible_items_.height);
        if (scroll_y_ < lowest) scroll_y_ = std::min(0.0f, lowest);
    }
    if (InVisibleRange(item) || after_delete) {
        PaintRows(false, true);
        ComposeList();
    } else if (item < first_visible_ && vertical_ && vertical_->visible()) {
        PaintRows(false, true);
        ComposeList();
    }
}

Word ListView::OnOtherEvent(unsigned event, Word wparam, Word lparam) {
    switch (event) {
    // wparam picks the request: 0 repaints one item, 1 repaints from an insertion, 2 repaints from
    // a deletion. lparam carries the item.
    case kRepaintRequest:
        if (wparam == 0)
            RepaintItem(static_cast<int>(lparam));
        else
            RepaintFrom(static_cast<int>(lparam), wparam == 2);
        return -1;
    case kAllDeletedRequest:
        // After everything is deleted, the horizontal bar returns to the start; DeleteAllItems has
        // already reset the offsets.
        if (horizontal_) horizontal_->Position(0);
        UpdateScrollBars();
        PaintRows(false, true);
        ComposeList();
        return -1;
    case kScrollToRequest:
        // The target arrives as a non-negative bar position. SetScrollY negates it and moves the
        // rows.
        SetScrollY(static_cast<int>(wparam));
        if (vertical_) vertical_->Position(static_cast<int>(wparam));
        return -1;
    case kScrollBarsRequest:
        UpdateScrollBars();
        return -1;
    case kColumnsChangedRequest:
        // The flag is cleared so the next SetColumnWidth posts again.
        columns_change_posted_ = false;
        PaintHeader(false);
        // wparam 1 means widths may have changed, so the rows surface is remade at the new content
        // width. With 0, only the header is repainted.
        if (wparam == 1) PaintRows(true, true);
        ComposeList();
        return -1;
    default:
        return -1;
    }
}

// --- lifecycle ------------------------------------------------------------

bool ListView::OnCreated() {
    // Order matters: sizes and content width come first because every surface is sized from them,
    // and the bars must exist before PaintHeader decides whether the horizontal one shows.
    Layout();
    ComputeContentWidth();
    CreateScrollBars();
    PaintBackground();
    PaintHeader(false);
    PaintRows(true, true);
    PlaceScrollBars();
    return false;
}

bool ListView::OnDestroyed() {
    // The child bars go first. Then every picture and the model are dropped, and all positions and
    // sizes are reset.
    horizontal_.reset();
    vertical_.reset();
    background_.Reset();
    header_.Reset();
    rows_.Reset();
    model_ = ListModel();
    current_ = hot_ = first_visible_ = last_visible_ = 0;
    scroll_x_ = scroll_y_ = 0;
    content_width_ = content_height_ = 0;
    return false;
}

bool ListView::OnPaintRequested() {
    PaintRows(false, true);
    ComposeList();
    return true;
}

// A resize repeats the creation steps, forces the header to be remade, and brings the bars into
// line with the new heights.
bool ListView::OnSizeChanged(const SizeEvent&) {
    Layout();
    ComputeContentWidth();
    PaintBackground();
    PaintHeader(true);
    PaintRows(true, true);
    PlaceScrollBars();
    UpdateScrollBars();
    ComposeList();
    return false;
}

bool ListView::OnAlphaChanged(int alpha) {
    if (horizontal_) horizontal_->Alpha(alpha);
    if (vertical_) vertical_->Alpha(alpha);
    return false;
}

bool ListView::OnFullRedraw() {
    // With single selection only the current row's look can change, so only that row is repainted.
    if (single_select_) {
        RepaintItem(current_);
    } else {
        PaintRows(false, true);
        ComposeList();
    }
    return false;
}

bool ListView::OnFocus(const FocusEvent&) {
    // Gaining or losing focus shows or hides the dashed cue, which only the current item draws.
    RepaintItem(current_);
    return false;
}

// Icon heights feed the header and row heights, so the layout is redone and the bars are moved. No
// picture is repainted here.
void ListView::SetImageLists(const ImageList* header, const ImageList* items) {
    header_images_ = header;
    item_images_ = items;
    Layout();
    PlaceScrollBars();
}

// --- scrolling ------------------------------------------------------------

void ListView::SetScrollX(int position) {
    // Horizontal scrolling only moves where the header and rows surfaces are laid, so no row is
    // redrawn.
    scroll_x_ = -static_cast<float>(position);
    ComposeList();
}

void ListView::SetScrollY(int position) {
    const float before = scroll_y_;
    scroll_y_ = -static_cast<float>(position);
    ScrollRowsBy(before);
    ComposeList();
}

void ListView::ScrollRowsBy(float before) {
    // dy is the whole-pixel move of the content. A positive value moves the content down, which
    // means scrolling back toward the top.
    const int dy = Trunc(scroll_y_) - Trunc(before);
    // Every visible row is redrawn when nothing moved, when the move is the surface height or
    // more, and in icon view.
    if (!rows_ || dy == 0 || std::abs(dy) >= rows_.height() || view_ == ListViewStyle::kIcon) {
        PaintRows(false, true);
        return;
    }
    // The rows already drawn move with the content; only the band that
    // comes into view is drawn, so a wheel step costs a few rows, not a page.
    cairo_surface_t* s = rows_.surface();
    // Pixels are moved in place by whole stride rows. The flush before and the mark_dirty after
    // keep cairo in step with these direct memory writes.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s), h = rows_.height();
    if (dy > 0)
        std::memmove(data + static_cast<std::ptrdiff_t>(dy) * stride, data, static_cast<std::size_t>(h - dy) * stride);
    else
        std::memmove(data, data + static_cast<std::ptrdiff_t>(-dy) * stride, static_cast<std::size_t>(h + dy) * stride);
    cairo_surface_mark_dirty(s);
    // Recomputes the first and last visible items for the new offset without painting.
    PaintRows(false, false);
    // The exposed band is the top dy pixels when the content moved down, or the bottom -dy pixels
    // when it moved up. With h 300 and dy -40, the band runs from 260 to 300.
    const float band_top = dy > 0 ? 0.0f : float(h + dy), band_bottom = dy > 0 ? float(dy) : float(h);
    for (int item = first_visible_; item <= last_visible_; ++item) {
        const RectF r = ItemRect(item);
        // Only rows overlapping that band are drawn again; the others keep their moved pixels.
        if (r.Bottom() > band_top && r.top < band_bottom) PaintItem(item, false);
    }
}

bool ListView::OnWheel(const WheelEvent& e) {
    if (!vertical_ || !vertical_->visible()) return false;
    // Report view moves three rows per wheel step, other views one.
    const int step = view_ == ListViewStyle::kReport ? 3 * row_height_ : row_height_;
    const float before = scroll_y_;
    // A delta below 1 lowers the offset, moving further into the list.
    scroll_y_ += e.delta < 1 ? -step : step;
    scroll_y_ = std::min(scroll_y_, 0.0f);
    // The offset is clamped between 0 and minus the overflow, and the bar receives the positive
    // equivalent.
    scroll_y_ = std::max(scroll_y_, -(content_height_ - visible_items_.height));
    vertical_->Position(Trunc(-scroll_y_));
    ScrollRowsBy(before);
    ComposeList();
    return false;
}

bool ListView::EnsureVisible(int item) {
    if (!model_.ValidItem(item)) return false;
    // An item already fully inside the visible rows needs no scrolling.
    if (InVisibleRange(item) && ItemRect(item).Bottom() <= visible_items_.height && ItemRect(item).top >= 0) return true;
    // The target puts the item's bottom at the view's bottom. Item 10 with 20-pixel rows in a
    // 100-pixel view gives 100. Icon view counts item / IconsPerRow() + 1 rows instead.
    float target = view_ == ListViewStyle::kIcon ? (item / IconsPerRow() + 1) * float(row_height_) - visible_items_.height
                                                  : item * float(row_height_) - visible_items_.height;
    const int maximum = vertical_ ? vertical_->Maximum() : 0;
    // The target is clamped to the vertical bar's range; without a bar only 0 remains.
    target = std::clamp(target, 0.0f, float(std::max(0, maximum)));
    SendEvent(kScrollToRequest, Trunc(target), 0);
    return true;
}

// --- columns --------------------------------------------------------------

int ListView::InsertColumn(int position, const Text& text, int width, int alignment, int image) {
    // The model chooses the position and forces the very first column to near alignment.
    const int at = model_.InsertColumn(position, ListColumn{text, alignment, width, image});
    if (at == 0) return 0;
    ComputeContentWidth();
    // A column change may alter the content width, so request 1 remakes the rows surface.
    SendEvent(kColumnsChangedRequest, 1, 0);
    return at;
}

bool ListView::DeleteColumn(int column) {
    if (!model_.DeleteColumn(column)) return false;
    ComputeContentWidth();
    SendEvent(kColumnsChangedRequest, 1, 0);
    return true;
}

template <class T>
T ListView::ColumnField(int column, T ListColumn::*field) const {
    const ListColumn* c = model_.Column(column);
    return c ? c->*field : T{};
}

Text ListView::ColumnText(int column) const { return ColumnField(column, &ListColumn::text); }
int ListView::ColumnWidth(int column) const { return ColumnField(column, &ListColumn::width); }
int ListView::ColumnImage(int column) const { return ColumnField(column, &ListColumn::image); }

bool ListView::SetColumnText(int column, const Text& text) {
    ListColumn* c = model_.Column(column);
    if (!c) return false;
    c->text = text;
    // A text or image change needs only the header repainted, hence request 0.
    SendEvent(kColumnsChangedRequest, 0, 0);
    return true;
}

bool ListView::SetColumnWidth(int column, int width) {
    ListColumn* c = model_.Column(column);
    if (!c) return false;
    c->width = width;
    ComputeContentWidth();
    // Width changes are posted and coalesced, so many width changes in a row repaint once, when
    // the request is handled.
    if (!columns_change_posted_) columns_change_posted_ = PostEvent(kColumnsChangedRequest, 1, 0);
    return true;
}

bool ListView::SetColumnImage(int column, int image) {
    ListColumn* c = model_.Column(column);
    if (!c) return false;
    c->image = image;
    SendEvent(kColumnsChangedRequest, 0, 0);
    return true;
}

// --- items ----------------------------------------------------------------

int ListView::InsertItem(const NewItem& n) {
    // An item without its own text colour takes the list's default.
    const int at = model_.InsertItem(n.position, n.text, n.image, n.data, n.indent, n.text_colour.value_or(text_colour_));
    if (at == 0) return 0;
    if (view_ == ListViewStyle::kIcon) {
        // Icon view recomputes the height from the item count: 3 cells per row and 7 items give 3
        // rows. Other views add one row height per item.
        const int per = std::max(1, content_width_ / std::max(1, icon_cell_width_));
        content_height_ = (model_.ItemCount() + per - 1) / per * row_height_;
    } else {
        content_height_ += row_height_;
    }
    // The bar update is posted, so a burst of inserts updates the bars once.
    PostScrollBarsUpdate();
    // A repaint runs only when the new item lands in view. It repaints from that item down,
    // because the rows below it shift.
    if (n.repaint && InVisibleRange(at)) SendEvent(kRepaintRequest, 1, at);
    return at;
}

bool ListView::DeleteItem(int item) {
    if (!model_.DeleteItem(item)) return false;
    if (view_ == ListViewStyle::kIcon) {
        const int per = std::max(1, content_width_ / std::max(1, icon_cell_width_));
        content_height_ = (model_.ItemCount() + per - 1) / per * row_height_;
    } else {
        content_height_ -= row_height_;
    }
    // A deletion updates the bars, then repaints from the deleted item with RepaintFrom's scroll
    // clamp.
    SendEvent(kScrollBarsRequest, 0, 0);
    SendEvent(kRepaintRequest, 2, item);
    return true;
}

void ListView::DeleteAllItems() {
    model_.DeleteAllItems();
    current_ = hot_ = first_visible_ = last_visible_ = 0;
    scroll_x_ = scroll_y_ = 0;
    content_height_ = 0;
    SendEvent(kAllDeletedRequest, 0, 0);
}

void ListView::SetItemText(int item, int column, const Text& text, bool repaint) {
    if (!model_.SetCellText(item, column, text)) return;
    if (repaint && InVisibleRange(item)) SendEvent(kRepaintRequest, 0, item);
}

void ListView::SetItemData(int item, std::int32_t value) {
    if (ListItem* i = model_.Item(item)) i->data = value;
}

std::int32_t ListView::ItemData(int item) const {
    const ListItem* i = model_.Item(item);
    return i ? i->data : 0;
}

void ListView::SetItemTextColour(int item, Argb colour, bool repaint) {
    ListItem* i = model_.Item(item);
    if (!i) return;
    i->text_colour = colour;
    if (repaint && InVisibleRange(item)) SendEvent(kRepaintRequest, 0, item);
}

int ListView::CurrentItem(int item) {
    // The loop walks a copy, because Unselect erases from the selection being walked.
    for (int s : std::vector<int>(model_.selection())) {
        model_.Unselect(s);
        if (InVisibleRange(s)) SendEvent(kRepaintRequest, 0, s);
    }
    // The old current item becomes normal and the new one selected, each repainted when in view.
    // An invalid item leaves no current item and answers 0.
    if (current_) SetState(current_, kStateNormal, true);
    current_ = model_.ValidItem(item) ? item : 0;
    if (current_) SetState(current_, kStateSelected, true);
    return current_;
}

int ListView::FindItem(const Text& text, int start, bool whole, int column) const {
    // Outside report view only the first column is searched, since it is the only one shown.
    if (column == -1 && view_ != ListViewStyle::kReport) column = 1;
    return model_.FindItem(text, start, whole, column);
}

bool ListView::SetCellImage(int item, int column, int image, bool repaint) {
    ListItem* i = model_.Item(item);
    if (!i || !model_.ValidColumn(column)) return false;
    i->images[column - 1] = image;
    if (repaint && InVisibleRange(item)) SendEvent(kRepaintRequest, 0, item);
    return true;
}

int ListView::CellImage(int item, int column) const {
    const ListItem* i = model_.Item(item);
    return i && model_.ValidColumn(column) ? i->images[column - 1] : 0;
}

// With a value, the state is set without any repaint. Either way the resulting state is answered,
// or 0 for an invalid item.
int ListView::ItemState(int item, std::optional<int> set) {
    ListItem* i = model_.Item(item);
    if (!i) return 0;
    if (set) i->state = *set;
    return i->state;
}

void ListView::SetState(int item, int state, bool repaint) {
    ListItem* i = model_.Item(item);
    if (!i) return;
    i->state = state;
    if (repaint && InVisibleRange(item)) SendEvent(kRepaintRequest, 0, item);
}

// --- selection ------------------------------------------------------------

bool ListView::SingleSelect(std::optional<bool> set) {
    if (set) single_select_ = *set;
    return single_select_;
}

bool ListView::HoverSelect(std::optional<bool> set) {
    if (set) hover_select_ = *set;
    return hover_select_;
}

bool ListView::AddToSelection(int item) {
    // Additions are refused in single-select mode. An item already in the selection answers true
    // without a repaint.
    if (single_select_ || !model_.ValidItem(item)) return false;
    if (model_.FindInSelection(item)) return true;
    model_.Select(item);
    if (InVisibleRange(item)) SendEvent(kRepaintRequest, 0, item);
    return true;
}

bool ListView::RemoveFromSelection(int item) {
    if (!model_.ValidItem(item)) return false;
    if (model_.FindInSelection(item)) {
        model_.Unselect(item);
        if (InVisibleRange(item)) SendEvent(kRepaintRequest, 0, item);
    }
    return true;
}

bool ListView::IsSelected(int item) const {
    const ListItem* i = model_.Item(item);
    return i && i->state == kStateSelected;
}

bool ListView::Checked(int item) const {
    const ListItem* i = model_.Item(item);
    return i && i->checked;
}

void ListView::SetItemChecked(int item, bool checked) {
    ListItem* i = model_.Item(item);
    if (!i || i->checked == checked) return;
    i->checked = checked;
    if (InVisibleRange(item)) SendEvent(kRepaintRequest, 0, item);
}

// --- pointer --------------------------------------------------------------

float ListView::ColumnLeft(int column) const {
    float x = 0;
    // Sums the widths of the columns before the given one; column 1 starts at 0.
    for (int c = 1; c < column; ++c) x += model_.Column(c)->width;
    return x;
}

int ListView::HitTest(float x, float y, int* column) const {
    // The point becomes relative to the visible rows area, and anything outside that area hits
    // nothing.
    const float px = x - bounds().left - visible_items_.left, py = y - bounds().top - visible_items_.top;
    if (px < 0 || py < 0 || px >= visible_items_.width || py >= visible_items_.height) return 0;
    int item = 0;
    if (view_ == ListViewStyle::kIcon) {
        const int per = IconsPerRow();
        const int col = Trunc(px / std::max(1, icon_cell_width_));
        // In icon view, a point past the last whole cell of a row hits nothing.
        if (col < per) item = Trunc((py - scroll_y_) / row_height_) * per + col + 1;
    } else {
        // The row undoes the vertical offset: with 20-pixel rows scrolled by -30, py 15 maps to
        // (15 + 30) / 20 + 1, which is item 3.
        item = Trunc((py - scroll_y_) / row_height_) + 1;
    }
    // Numbers past the item count miss, and so do points beyond the row's rectangle, such as right
    // of a report's last column.
    if (!model_.ValidItem(item) || !ItemRect(item).Contains(view_ == ListViewStyle::kIcon ? px : px - scroll_x_, py))
        return 0;
    if (column && view_ == ListViewStyle::kReport) {
        *column = 1;
        float start = 0;
        for (int c = 1; c <= model_.ColumnCount(); ++c) {
            const int w = model_.Column(c)->width;
            // The column is found on the content's x, with the horizontal scroll undone. Both
            // edges count, so a shared edge belongs to the left column. Without a match, column 1
            // stays.
            if (px - scroll_x_ >= start && px - scroll_x_ <= start + w) {
                *column = c;
                break;
            }
            start += w;
        }
    }
    return item;
}

bool ListView::CellIsCut(int item, int column) const {
    const ListColumn* c = model_.Column(column);
    const Text text = model_.CellText(item, column);
    if (!c || text.empty()) return false;
    std::optional<RectF> r = MeasureText(graphics(), AnsiToWide(text), font_, format_, RectF{});
    // The room is the column width less 4, less the indent and check box in column 1, and less an
    // icon when the cell has one.
    float room = c->width - 4;
    if (column == 1) {
        const ListItem* i = model_.Item(item);
        room -= i->indent * (item_images_ ? item_images_->IconWidth() : 0) + (check_boxes_ ? 18 : 0);
    }
    if (item_images_ && model_.Item(item)->images[column - 1] >= 0) room -= item_images_->IconWidth();
    // A failed measure counts as not cut.
    return r && r->width > room;
}

bool ListView::OnMouseMove(const MouseEvent& e) {
    int column = 0;
    const int item = HitTest(float(e.x), float(e.y), &column);
    if (item == 0) {
        // Leaving the items clears the tooltip and the hot look.
        ShowTip(u"");
        LeaveItems();
        return false;
    }
    // With hover select, the item under the pointer becomes current and selected at once. The
    // current-change callback fires before the states change.
    if (hover_select_) {
        if (item != current_) {
            FireEvent(on_current_change_, item, 0);
            if (current_) SetState(current_, kStateNormal, true);
            SetState(item, kStateSelected, true);
            current_ = item;
        }
        return false;
    }
    // A cell whose text does not fit shows it whole as the list's tooltip.
    auto tip = [&] { ShowTip(CellIsCut(item, column) ? AnsiToWide(model_.CellText(item, column)) : u""); };
    // Within the same row, only a change of column re-evaluates the tooltip.
    if (item == hot_) {
        if (column != hot_column_) tip();
    } else {
        tip();
        // Selected items keep their selected look; only unselected ones turn hot or back to
        // normal.
        if (hot_ && model_.ValidItem(hot_) && model_.Item(hot_)->state != kStateSelected) SetState(hot_, kStateNormal, true);
        if (model_.Item(item)->state != kStateSelected) SetState(item, kStateHot, true);
    }
    hot_ = item;
    hot_column_ = column;
    return false;
}

void ListView::LeaveItems() {
    // When the hot item is selected, hot_ is left as it is.
    if (hot_ && model_.ValidItem(hot_) && model_.Item(hot_)->state != kStateSelected) {
        SetState(hot_, kStateNormal, true);
        hot_ = 0;
    }
}

bool ListView::OnMouseLeave(const CrossingEvent&) {
    LeaveItems();
    return false;
}

void ListView::Press(const MouseEvent& e, bool right) {
    const int item = HitTest(float(e.x), float(e.y));
    if (item == 0) return;
    ListItem& it = *model_.Item(item);
    if (check_boxes_) {
        // The box is tested with the horizontal scroll applied to the stored position. A toggle
        // ends the press without touching the selection or the current item.
        const RectF box{it.check_left + scroll_x_, it.check_top, kCheckBoxSize, kCheckBoxSize};
        if (box.Contains(float(e.x), float(e.y))) {
            it.checked = !it.checked;
            RepaintItem(item);
            FireEvent(on_check_toggle_, item, it.checked ? 1 : 0);
            return;
        }
    }
    // The current-change callback fires before any selection change.
    FireEvent(on_current_change_, item, 0);
    // The press tells the modifiers; the window system only when it does not.
    const WindowPort* window = GetHostWindow();
    auto down_now = [window](int key) { return window && window->IsKeyDown(key); };
    const bool ctrl = (e.keys & platform::MK_CONTROL) || down_now(platform::VK_CONTROL);
    const bool shift = (e.keys & platform::MK_SHIFT) || down_now(platform::VK_SHIFT);
    if (single_select_) {
        // In single-select mode, the row is re-marked when it is new or hot; pressing the current,
        // non-hot item again changes nothing.
        if (item == hot_ || item != current_) {
            if (current_ && current_ != item) SetState(current_, kStateNormal, true);
            SetState(item, kStateSelected, true);
        }
        current_ = item;
        return;
    }
    // Ctrl toggles only this item, makes it current, and so makes it the anchor for later Shift
    // presses.
    if (ctrl) {
        if (model_.FindInSelection(item))
            model_.Unselect(item);
        else
            model_.Select(item);
        RepaintItem(item);
        current_ = item;
        return;
    }
    if (shift) {
        // The current item stays the anchor of every Shift press.
        model_.ClearSelection();
        // Selects anchor to item inclusive, in ascending order, without moving current_. Current 3
        // and a press on 7 select 3 to 7; a press on 1 selects 1 to 3.
        const int anchor = current_ ? current_ : item;
        for (int i = std::min(anchor, item); i <= std::max(anchor, item); ++i) model_.Select(i);
        PaintRows(false, true);
        ComposeList();
        return;
    }
    const bool was_selected = model_.FindInSelection(item).has_value();
    // A right press on an item already selected keeps the whole selection. Any other plain press
    // leaves only this item selected.
    if (!right || !was_selected) {
        for (int s : std::vector<int>(model_.selection())) {
            if (s == item) continue;
            model_.Unselect(s);
            if (InVisibleRange(s)) RepaintItem(s);
        }
        if (current_ && current_ != item) SetState(current_, kStateNormal, true);
        model_.Select(item);
        // An item already selected needs no repaint.
        if (!was_selected) RepaintItem(item);
    }
    current_ = item;
}

bool ListView::OnMouseDown(const MouseEvent& e) {
    Press(e, false);
    return false;
}

bool ListView::OnRightDown(const MouseEvent& e) {
    Press(e, true);
    return false;
}

void ListView::Release(bool right, const MouseEvent& e) {
    const int item = HitTest(float(e.x), float(e.y));
    // The click fires only when the button is released over the current item, the item a press on
    // a row makes current.
    if (item != current_) return;
    FireEvent(right ? on_item_right_click_ : on_item_click_, current_, 0);
}

bool ListView::OnMouseUp(const MouseEvent& e) {
    Release(false, e);
    return false;
}

bool ListView::OnRightUp(const MouseEvent& e) {
    Release(true, e);
    return false;
}

void ListView::FireEvent(const Callback& handler, int item, int value) {
    if (!handler) return;
    // With a parent, the callback receives the parent's handle and then the list's. Without one,
    // the list's handle comes first and the other arguments move up a place.
    if (ControlHandle parent = GetParent())
        handler(static_cast<Word>(parent), static_cast<Word>(CreatedHandle()), item, value, 0);
    else
        handler(static_cast<Word>(CreatedHandle()), item, value, 0);
}

}  // namespace vidmora::toolkit
