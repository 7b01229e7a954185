// The toolkit's windowless text box, single-line or multi-line.
//
// The text lives in a TextModel (GBK lines split at "\r\n"); the caret and
// the anchor are (line, column) pairs and the selection is the text between
// them. The box edits with the keyboard (arrows, Home/End, Shift
// selections, Backspace/Delete, Enter in multi-line boxes, Ctrl+A/C/X/V),
// selects with the mouse (click, drag, double-click word, triple-click
// line), copies and pastes through the real clipboard, offers the shared
// edit menu on a right release, and inserts what the input method composes.
// Password boxes show a mask per character and refuse copying; integer and
// decimal boxes accept only their characters; read-only boxes refuse every
// change. The caret is drawn by the box itself over the host's composed
// image and blinks with a timer of the host window.
//
// Thread contract: like every control, UI thread of its host window only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "text/text.h"
#include "toolkit/controls/text_model.h"
#include "toolkit/core/colour.h"
#include "toolkit/core/control.h"
#include "toolkit/core/font.h"
#include "toolkit/core/text_format.h"

namespace vidmora::toolkit {

// A caret or anchor position: line from 1, column in characters from 0.
struct TextPosition {
    int line = 1;
    int column = 0;
    auto operator<=>(const TextPosition&) const = default;
};

// How an edit box is made; the defaults are those of the program's boxes.
struct EditBoxOptions {
    Argb text_colour = 0xE6000000;
    Argb background = 0xA0FFFFFF;
    Text font_name;  // empty: the shared default font
    float font_size = 12;
    int font_style = 0;
    bool multi_line = false;
    EditMode mode = EditMode::kNormal;
    Text mask = "*";
    std::optional<unsigned> scroll_bars;  // not given: both bars when multi-line, none otherwise
    std::uint32_t border = 0x50000000;
    Visibility visibility = Visibility::kShown;
};

class ScrollBar;

class EditBox : public Control {
public:
    EditBox();
    ~EditBox() override;

    // Event numbers the box answers besides the shared ones: set text (the
    // second word says whether the caret goes to the end) and get text.
    static constexpr unsigned kSetTextEvent = 12;
    static constexpr unsigned kGetTextEvent = 13;
    // How long the caret shows and hides, and how soon after a double click
    // a third press selects the line.
    static constexpr int kCaretBlinkMs = 500;
    static constexpr int kTripleClickMs = 500;

    // Called after the user inserted or deleted text, with (parent, box) or (box).
    using TextChangeHandler = std::function<void(ControlHandle parent, ControlHandle box)>;

    ControlHandle CreateEditBox(ParentRef parent, int left, int top, int width, int height, const Text& text = {},
                                const EditBoxOptions& options = {});
    // Sets the text (caret to the start, or to the end) or answers it.
    Text EditText(std::optional<Text> set = std::nullopt, bool caret_to_end = false);
    static bool HasText(const Text& text) { return !text.empty(); }
    void SetTextColour(Argb colour);
    Argb BackgroundColour(std::optional<Argb> set = std::nullopt);
    EditMode Mode(std::optional<EditMode> set = std::nullopt);
    void OnTextChange(TextChangeHandler handler) { on_text_change_ = std::move(handler); }

    // The commands of the edit menu and of Ctrl with a letter: "X", "C", "V", "A".
    void RunCommand(int letter);
    void InsertText(const Text& text);
    // Deletes the selection; false when it was empty. Read-only boxes
    // answer true and change nothing.
    bool DeleteSelection(bool quiet = false);
    Text SelectedText() const;
    std::size_t ByteIndex(TextPosition p) const;
    // The caret position under a point of the host window.
    TextPosition PositionFromPoint(float x, float y) const;
    RectF CaretRect(TextPosition p) const;
    void ScrollTextY(float position);
    void ScrollTextX(float position);

    const TextModel& model() const { return model_; }
    TextPosition caret() const { return caret_; }
    TextPosition anchor() const { return anchor_; }
    void Select(TextPosition anchor, TextPosition caret);
    bool caret_shown() const { return caret_shown_; }
    const RectF& caret_rect() const { return caret_rect_; }
    const RectF& layout_rect() const { return layout_; }
    float scroll_x() const { return scroll_x_; }
    float scroll_y() const { return scroll_y_; }
    bool multi_line() const { return multi_line_; }
    int first_visible_line() const { return first_visible_; }
    int last_visible_line() const { return last_visible_; }
    const Font& font() const { return font_; }
    // The scroll bars of a multi-line box (null when the box has none).
    ScrollBar* vertical_bar() const { return vertical_.get(); }
    ScrollBar* horizontal_bar() const { return horizontal_.get(); }

protected:
    bool OnCreated() override;
    bool OnDestroyed() override;
    bool OnPaintRequested() override;
    void OnPaint(PaintContext& context) override;
    bool OnMouseDown(const MouseEvent& e) override;
    bool OnDoubleClick(const MouseEvent& e) override;
    bool OnMouseMove(const MouseEvent& e) override;
    bool OnRightUp(const MouseEvent& e) override;
    bool OnWheel(const WheelEvent& e) override;
    bool OnKey(const KeyEvent& e) override;
    bool OnFocus(const FocusEvent& e) override;
    bool OnTimer(Word id) override;
    bool OnSizeChanged(const SizeEvent& e) override;
    Word OnOtherEvent(unsigned event, Word wparam, Word lparam) override;

private:
    enum class Relayout { kNo, kYes };
    void PaintEditBox(Relayout relayout);
    void PlaceLayout();
    void PaintLines(cairo_t* cr);
    void DrawTextLine(cairo_t* cr, int line);
    int LineFromY(float y, int hint) const;
    void SetText(const Text& text, bool caret_to_end);
    bool OnEditKey(int key);
    void MoveCaret(int key, bool extend);
    void ScrollToEnd();
    // Keeps the caret inside the text area by scrolling; `extra` is the
    // height of text just inserted above the caret.
    void KeepCaretVisible(float extra = 0);
    void ClampScroll();
    // After the caret or the text changed: caret rectangle, repaint, caret shown.
    // `only_line`: the edit changed that line alone (0: repaint everything).
    void AfterCaretChange(Relayout relayout, float extra = 0, int only_line = 0);
    void PaintOneLine(int line);
    void DrawCaret(bool show);
    void Notify();
    bool Held() const;
    bool CtrlHeld() const;
    bool ShiftHeld() const;
    bool KeyDownNow(int virtual_key) const;
    TextPosition EndPosition() const;
    TextPosition Clamp(TextPosition p) const;
    void SelectWordAtCaret();
    void PopUpEditMenu(int x, int y);
    void CreateScrollBars();
    enum class BarUpdate { kPlace, kRanges, kPositions };
    void UpdateEditScrollBars(BarUpdate what);

    TextModel model_;
    TextFormat format_;
    RectF layout_;
    RectF layout_before_scroll_;
    Font font_;
    Argb text_colour_ = 0xE6000000;
    Argb background_ = 0xA0FFFFFF;
    std::uint32_t border_ = 0x50000000;
    EditMode mode_ = EditMode::kNormal;
    Text mask_ = "*";
    bool multi_line_ = false;
    unsigned scroll_bars_ = 0;
    TextPosition caret_;
    TextPosition anchor_;
    int first_visible_ = 1;
    int last_visible_ = 1;
    float scroll_x_ = 0;
    float scroll_y_ = 0;
    RectF caret_rect_;
    // Where the input method was last told the caret is (host coordinates).
    RectF ime_spot_;
    // The part of the canvas the paint in progress draws.
    RectF paint_area_;
    bool caret_shown_ = false;
    bool focused_ = false;
    bool input_method_off_ = false;
    // When the last double click happened (for the triple click), in ms.
    long long double_click_ms_ = -1;
    // Modifier keys seen going down and up while the box had the focus; the
    // server's key state covers keys pressed before.
    bool ctrl_down_ = false;
    bool shift_down_ = false;
    TextChangeHandler on_text_change_;
    std::unique_ptr<ScrollBar> vertical_;
    std::unique_ptr<ScrollBar> horizontal_;
};

}  // namespace vidmora::toolkit
