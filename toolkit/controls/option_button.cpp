/*
 * Option buttons are image buttons that draw a mark from a shared strip instead of state pictures.
 * Selecting walks the sibling chain of the parent control, or the host's top-level controls, and
 * dispatches EvGroupSelect with the group and the sender to every other option button. Each
 * receiver in the same group that is checked unchecks itself and repaints. Activation selects the
 * button and sets a one-shot flag so the next paint shows the hot mark.
 */
#include "toolkit/controls/option_button.h"

#include <algorithm>

#include "toolkit/controls/option_mark_art.h"
#include "toolkit/core/host_window.h"

namespace vidmora::toolkit {

namespace {

// The mark sits in a 20-pixel box at the left; the caption starts after it.
constexpr int kMarkBoxLeft = 4;
constexpr int kMarkBoxWidth = 20;
constexpr int kCaptionLeft = kMarkBoxLeft + kMarkBoxWidth;

}  // namespace

// Cells lie side by side in one strip row: unselected 0, unselected hot 1, selected 2, selected
// hot 3; a cell starts at its index times kOptionMarkSize.
RectF OptionMarkCell(bool selected, bool hot) {
    int left = (selected ? 2 : 0) * kOptionMarkSize + (hot ? kOptionMarkSize : 0);
    return MakeRectF(left, 0, kOptionMarkSize, kOptionMarkSize);
}

ControlHandle OptionButton::CreateOptionButton(ParentRef parent, int left, int top, int width, int height,
                                               const std::u16string& text, const ButtonOptions& options, int group) {
    checked_ = false;
    group_ = group;
    draw_hot_once_ = false;
    OptionMarks();  // decoded by the first option button
    // The caption fills the button from the mark box's right edge.
    Layout(IconLayout::kIconAtLeftEdge);
    // The caption starts at x 24 (4 + 20), just right of the mark box.
    OffsetX(kCaptionLeft);
    return CreateButton(parent, left, top, width, height, text, options);
}

bool OptionButton::Checked(std::optional<bool> set, Exclusive exclusive) {
    if (set && *set != checked_) {
        // The others are unselected before checked_ changes, because GroupSelect returns at once
        // when this button is already checked.
        if (*set && exclusive == Exclusive::kYes) GroupSelect();
        checked_ = *set;
        Paint();
    }
    return checked_;
}

void OptionButton::GroupSelect() {
    if (checked_) return;
    ControlHandle self = CreatedHandle();
    // first stays 0 when neither a parent control nor a host is found, so the loop dispatches
    // nothing.
    ControlHandle first = 0;
    if (Control* parent = handles::FindControl(GetParent()))
        first = parent->first_child();
    else if (host())
        first = host()->first_control();
    for (ControlHandle h = first; h != 0;) {
        Control* sibling = handles::FindControl(h);
        if (!sibling) break;
        // The next handle is read before the event is dispatched to this sibling.
        ControlHandle next = sibling->next_sibling();
        if (h != self && sibling->kind() == ControlKind::kOptionButton)
            DispatchEvent(h, EvGroupSelect, static_cast<Word>(group_), static_cast<Word>(self));
        h = next;
    }
    checked_ = true;
}

void OptionButton::OnActivated() {
    GroupSelect();
    draw_hot_once_ = true;
    Paint();
}

Word OptionButton::OnOtherEvent(unsigned event, Word wparam, Word lparam) {
    if (event != EvGroupSelect) return -1;
    ControlHandle sender = static_cast<ControlHandle>(lparam);
    // A button ignores its own broadcast and other groups' broadcasts; an unchecked receiver
    // changes nothing, and a hidden one updates its state without painting.
    if (checked_ && sender != CreatedHandle() && static_cast<int>(wparam) == group_) {
        checked_ = false;
        if (visible()) Paint();
    }
    return 0;
}

bool OptionButton::OnDrawContent(PaintContext& context, ButtonState state, const RectF& caption, const RectF&) {
    cairo_t* cr = context.graphics;
    bool hot = draw_hot_once_ || state == ButtonState::kHover || state == ButtonState::kPressed;
    // The flag is consumed by this paint, so the hot mark after a click shows only once.
    draw_hot_once_ = false;
    // The box loses 4 pixels at top and bottom: a 28-pixel-high button gives a 20-pixel box, and
    // the mark is centred in it with floored offsets and clipped to it.
    RectF box = MakeRectF(kMarkBoxLeft, 4, kMarkBoxWidth, Height() - 8);
    if (const ImagePtr& marks = OptionMarks()) {
        CairoStateSaver saver(cr);
        SetClipRectF(cr, box, ClipCombine::Intersect);
        RectF mark{box.left + std::floor((box.width - kOptionMarkSize) / 2),
                   box.top + std::floor((box.height - kOptionMarkSize) / 2), kOptionMarkSize, kOptionMarkSize};
        DrawImagePart(cr, marks->Surface(), OptionMarkCell(checked_, hot), mark);
    }
    if (KeyboardFocused()) {
        // The focus frame surrounds the caption with a 2-pixel margin, its width capped at Width()
        // - 8.
        RectF frame{caption.left - 2, caption.top - 2, std::min(caption.width + 3, static_cast<float>(Width() - 8)),
                    caption.height + 3};
        DrawBorder(cr, frame, kBorderDashed);
    }
    return true;
}

bool OptionButton::OnDestroyed() {
    checked_ = false;
    return ImageButton::OnDestroyed();
}

}  // namespace vidmora::toolkit
