// The option (radio) button: an image button without state pictures, with
// a round selection mark at its left and its caption after the mark.
//
// Among sibling option buttons with the same group number (the children of
// one control, or the top-level controls of one host) at most one is
// selected: a click selects the button and unselects the others of its
// group. An option button shows no pressed look; right after a click it
// shows its hot mark once, even when the pointer has already gone.
//
// Thread contract: like every control, an option button belongs to the UI
// thread of its host window.
#pragma once

#include <optional>

#include "toolkit/controls/image_button.h"

namespace vidmora::toolkit {

class OptionButton : public ImageButton {
public:
    ControlHandle CreateOptionButton(ParentRef parent, int left, int top, int width, int height,
                                     const std::u16string& text, const ButtonOptions& options = {},
                                     int group = 0);

    // Selecting a button unselects the others of its group unless it is
    // not exclusive; unselecting selects no other.
    enum class Exclusive { kNo, kYes };
    bool Checked(std::optional<bool> set = std::nullopt, Exclusive exclusive = Exclusive::kYes);
    int Group(std::optional<int> set = std::nullopt) { return SetOnly(group_, set); }
    // Selects this button and unselects the others of its group; nothing
    // when it is already selected.
    void GroupSelect();

protected:
    ControlKind ButtonKind() const override { return ControlKind::kOptionButton; }
    void DrawStateImage(cairo_t*, const RectF&, ButtonState) override {}
    // The mark, and the focus frame around the caption instead of the whole button.
    bool OnDrawContent(PaintContext& context, ButtonState state, const RectF& caption, const RectF& icon) override;
    bool OnMouseDown(const MouseEvent&) override { return true; }
    bool OnMouseUp(const MouseEvent&) override { return true; }
    void OnActivated() override;
    Word OnOtherEvent(unsigned event, Word wparam, Word lparam) override;
    bool OnDestroyed() override;

private:
    bool checked_ = false;
    int group_ = 0;
    bool draw_hot_once_ = false;
};

// The strip cell (x, y, width, height) of a mark.
RectF OptionMarkCell(bool selected, bool hot);

}  // namespace vidmora::toolkit
