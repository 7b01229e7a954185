/*
 * Implements a single- or multi-line text box that draws itself with cairo and edits a TextModel
 * holding the text and its line measures. Positions are TextPosition values with 1-based lines and
 * 0-based character columns, turned into byte offsets by ByteIndex. Every edit runs the same path:
 * InsertText or DeleteSelection changes the model, PlaceLayout and Measure refresh the geometry,
 * then AfterCaretChange recomputes the caret rectangle, scrolls it into view and repaints one line
 * or the whole box. The caret is a one-pixel column drawn straight onto the compositor's back
 * buffer, blinked by a timer whose id is the control handle. Optional child scroll bars report
 * positions that become the negative offsets scroll_x_ and scroll_y_.
 */
#include "toolkit/controls/edit_box.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "toolkit/controls/popup_menu.h"
#include "toolkit/controls/scroll_bar.h"
#include "toolkit/core/drawing.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/resources.h"
#include "toolkit/core/text_drawing.h"
#include "toolkit/core/window_port.h"

namespace vidmora::toolkit {
namespace {

constexpr Argb kSelectionFill = 0xFE3399FF;
constexpr Argb kSelectedText = 0xFEFFFFFF;
constexpr Argb kCaretColour = 0xE6000000;
// The string format of every edit box: no font fallback switch, trailing
// spaces measured, no clipping; one tab stop every 8 pixels (first offset
// 1), so that a space, shown as a tab, advances to the next 8-pixel stop.
constexpr int kEditFormatFlags = kFormatNoFontFallback | kFormatMeasureTrailingSpaces | kFormatNoClip;

// Milliseconds on the steady clock, used to time a third click after a double click; changes to
// the wall clock do not affect it.
long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Only ASCII letters and digits count, compared case-insensitively by folding upper case to lower;
// any other character, including all beyond ASCII, ends a word for a double-click selection.
bool IsWordCharacter(char16_t c) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z');
}

// Texts from the clipboard of this system break lines with a lone "\n";
// the box's own breaks are "\r\n". A single-line box keeps only the first line.
Text NormalisedInsertion(std::string_view text, bool multi_line) {
    Text out;
    out.reserve(text.size());
    // A lone \n becomes \r\n in a multi-line box ("a\nb" gives "a\r\nb"), and a \n already after
    // \r is copied as it stands; in a single-line box either kind of break ends the copy, so
    // "a\r\nb" gives "a".
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            if (!multi_line) break;
            out += "\r\n";
            continue;
        }
        if (!multi_line && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') break;
        out += text[i];
    }
    return out;
}

}  // namespace

EditBox::EditBox() = default;
EditBox::~EditBox() {
    // The bars are children: they go before the box's own slot is freed.
    vertical_.reset();
    horizontal_.reset();
}

ControlHandle EditBox::CreateEditBox(ParentRef parent, int left, int top, int width, int height, const Text& text,
                                     const EditBoxOptions& options) {
    text_colour_ = options.text_colour;
    background_ = options.background;
    border_ = options.border;
    mode_ = options.mode;
    // An empty mask falls back to "*", so a password box always has a character to show.
    mask_ = options.mask.empty() ? Text("*") : options.mask;
    multi_line_ = options.multi_line;
    // Multi-line boxes default to both bars and single-line boxes to none; the next line removes
    // bars from a single-line box even when the options ask for them.
    scroll_bars_ = options.scroll_bars.value_or(multi_line_ ? (kHorizontalBar | kVerticalBar) : 0u);
    if (!multi_line_) scroll_bars_ = 0;
    // The shared default font is used only when the options name no face, size 12 and style 0; any
    // other combination builds its own font.
    font_ = options.font_name.empty() && options.font_size == 12 && options.font_style == 0
                ? DefaultFont()
                : CreateFontOrDefault(options.font_name, options.font_size, options.font_style);
    // The line-limit flag is set only when the vertical bar is the sole bar, the same test
    // DrawTextLine uses to give lines the layout width.
    format_ = TextFormat(kEditFormatFlags | (scroll_bars_ == kVerticalBar ? kFormatLineLimit : 0));
    format_.SetTrimming(kTrimNone);
    format_.SetTabStops(1, {8});
    model_.SetText(text, multi_line_, mode_, mask_);
    CreateOptions create;
    create.visibility = options.visibility;
    create.cursor = platform::IDC_IBEAM;
    return Create(parent, MakeRectF(left, top, width, height), ControlKind::kEditBox, create);
}

Text EditBox::EditText(std::optional<Text> set, bool caret_to_end) {
    if (set) {
        // The text travels as a pointer in the event word and lparam carries caret_to_end;
        // OnOtherEvent hands both to SetText.
        SendEvent(kSetTextEvent, reinterpret_cast<Word>(&*set), caret_to_end ? 1 : 0);
        return *set;
    }
    Text out;
    // Before the control has a handle, the model is read directly instead of sending
    // kGetTextEvent.
    if (CreatedHandle() == 0) return model_.text();
    SendEvent(kGetTextEvent, reinterpret_cast<Word>(&out), 0);
    return out;
}

void EditBox::SetTextColour(Argb colour) {
    text_colour_ = colour;
    // A colour change alters no measures, so the lines are repainted without being measured again.
    PaintEditBox(Relayout::kNo);
}

Argb EditBox::BackgroundColour(std::optional<Argb> set) {
    if (set) {
        background_ = *set;
        PaintEditBox(Relayout::kNo);
    }
    return background_;
}

EditMode EditBox::Mode(std::optional<EditMode> set) {
    if (set) mode_ = *set;
    return mode_;
}

// --- events ---------------------------------------------------------------

bool EditBox::OnCreated() {
    // The bars must exist before the first layout so that PaintEditBox can place them, and the
    // caret rectangle needs the measures that relayout produces.
    caret_ = anchor_ = {};
    if (multi_line_) CreateScrollBars();
    PaintEditBox(Relayout::kYes);
    caret_rect_ = CaretRect(caret_);
    return true;
}

bool EditBox::OnDestroyed() {
    if (WindowPort* w = GetHostWindow()) {
        // The blink timer uses the control handle as its id; the input method is switched back on
        // only if this box switched it off.
        w->KillTimer(CreatedHandle());
        if (input_method_off_) w->SetInputMethodEnabled(true);
    }
    input_method_off_ = false;
    focused_ = caret_shown_ = false;
    vertical_.reset();
    horizontal_.reset();
    // The model is emptied with the current mode and mask, and caret and scroll are reset, so
    // nothing from the old text survives.
    model_.SetText({}, multi_line_, mode_, mask_);
    caret_ = anchor_ = {};
    scroll_x_ = scroll_y_ = 0;
    return false;
}

bool EditBox::OnPaintRequested() {
    PaintEditBox(Relayout::kNo);
    return true;
}

bool EditBox::OnSizeChanged(const SizeEvent&) {
    PaintEditBox(Relayout::kYes);
    caret_rect_ = CaretRect(caret_);
    return true;
}

Word EditBox::OnOtherEvent(unsigned event, Word wparam, Word lparam) {
    switch (event) {
    case kSetTextEvent:
        // A null text pointer is ignored; lparam nonzero moves the caret to the end.
        if (wparam) SetText(*reinterpret_cast<const Text*>(wparam), lparam != 0);
        return 0;
    case kGetTextEvent:
        if (wparam) *reinterpret_cast<Text*>(wparam) = model_.text();
        // The reply is the text's length as the model counts it, whether or not a buffer was
        // given.
        return static_cast<Word>(model_.Length());
    case platform::WM_COMMAND:
        // The edit menu's choices arrive as the letters of their Ctrl keys.
        if (wparam == 'X' || wparam == 'C' || wparam == 'V' || wparam == 'A') {
            RunCommand(static_cast<int>(wparam));
            return 0;
        }
        return -1;
    case platform::WM_IME_COMPOSITION:
        // Only a composition message with this flag set carries finished text, which is taken from
        // the host and inserted; any other composition message returns -1 like an unhandled event.
        if (lparam & 0x0800) {
            if (WindowPort* w = GetHostWindow()) InsertText(w->TakeCompositionResult());
            return 0;
        }
        return -1;
    default:
        return -1;
    }
}

bool EditBox::OnFocus(const FocusEvent& e) {
    WindowPort* w = GetHostWindow();
    focused_ = e.gained;
    // Every mode other than kNormal keeps the input method off while focused, and
    // input_method_off_ records that so focus loss and destruction undo only what this box did.
    const bool quiet_input = mode_ != EditMode::kNormal;
    if (e.gained) {
        // Password, read-only and number boxes take keys as they are typed.
        if (w && quiet_input) {
            w->SetInputMethodEnabled(false);
            input_method_off_ = true;
        }
        PaintEditBox(Relayout::kNo);
        DrawCaret(true);
    } else {
        if (w && input_method_off_) w->SetInputMethodEnabled(true);
        input_method_off_ = false;
        if (w) w->KillTimer(CreatedHandle());
        // Key-ups after focus leaves may go elsewhere, so the remembered modifiers are dropped
        // here, and the selection collapses onto the caret.
        ctrl_down_ = shift_down_ = false;
        anchor_ = caret_;
        DrawCaret(false);
        PaintEditBox(Relayout::kNo);
    }
    return true;
}

bool EditBox::OnTimer(Word id) {
    // Timers whose id is not this control's handle are declined; each matching tick toggles the
    // caret.
    if (id != static_cast<Word>(CreatedHandle())) return false;
    DrawCaret(!caret_shown_);
    return true;
}

bool EditBox::Held() const {
    HostWindow* h = host();
    // True only while a mouse button is down and the host records this box as the pressed control,
    // which is what lets a drag extend the selection.
    return h && h->input().button_held() && h->input().pressed() == CreatedHandle();
}

// The key events this box received tell first; the window system only when
// they do not (a modifier pressed while another window had the focus).
bool EditBox::CtrlHeld() const { return ctrl_down_ || KeyDownNow(platform::VK_CONTROL); }
bool EditBox::ShiftHeld() const { return shift_down_ || KeyDownNow(platform::VK_SHIFT); }

bool EditBox::KeyDownNow(int virtual_key) const {
    const WindowPort* w = GetHostWindow();
    // With no host window, no key counts as down.
    return w && w->IsKeyDown(virtual_key);
}

bool EditBox::OnKey(const KeyEvent& e) {
    // System keys are never handled; key-ups only clear the modifier flags and are always passed
    // on.
    if (e.system) return false;
    if (e.action == KeyAction::kUp) {
        if (e.key == platform::VK_CONTROL) ctrl_down_ = false;
        if (e.key == platform::VK_SHIFT) shift_down_ = false;
        return false;
    }
    if (e.action == KeyAction::kDown) {
        if (e.key == platform::VK_CONTROL) ctrl_down_ = true;
        if (e.key == platform::VK_SHIFT) shift_down_ = true;
        return OnEditKey(e.key);
    }
    // Characters: control characters (Backspace, Enter, Tab, Ctrl+letter)
    // act through their key-down events, and text beyond ASCII comes from
    // the input method.
    const int c = e.key;
    // Codes below 28 and above 126 are dropped here; Backspace (8), for instance, has already
    // acted on its key-down.
    if (c < 28 || c > 126) return false;
    // Integer boxes accept digits and '-' at any position; other characters are swallowed (true)
    // so they reach nothing else.
    if (mode_ == EditMode::kInteger && !((c >= '0' && c <= '9') || c == '-')) return true;
    if (mode_ == EditMode::kDecimal) {
        // Decimal boxes accept only codes 45 to 57, the range holding '-', '.' and the digits, and
        // a second '.' is refused while the text already holds one.
        if (c < 45 || c > 57) return true;
        if (c == '.' && model_.text().find('.') != Text::npos) return true;
    }
    InsertText(Text(1, static_cast<char>(c)));
    return true;
}

void EditBox::RunCommand(int letter) {
    // Password boxes run none of the commands, so their text is neither copied, cut, pasted nor
    // selected through them.
    if (mode_ == EditMode::kPassword) return;
    switch (letter) {
    case 'A':
        anchor_ = {1, 0};
        caret_ = EndPosition();
        AfterCaretChange(Relayout::kNo);
        break;
    case 'C': {
        Text selected = SelectedText();
        if (WindowPort* w = GetHostWindow(); w && !selected.empty()) w->SetClipboardText(selected);
        break;
    }
    case 'V': {
        // The text comes when the owning program has sent it (at once when
        // it is our own); keys typed meanwhile wait for it, so they land
        // after the pasted text. A box destroyed by then gets nothing.
        if (WindowPort* w = GetHostWindow()) {
            w->RequestClipboardText(LifetimeToken(), [this](const std::string& pasted) {
                if (!pasted.empty()) InsertText(pasted);
            });
        }
        break;
    }
    case 'X': {
        // A read-only box neither cuts nor copies on Ctrl+X; an empty selection also leaves the
        // clipboard untouched.
        if (mode_ == EditMode::kReadOnly) break;
        Text selected = SelectedText();
        if (selected.empty()) break;
        if (WindowPort* w = GetHostWindow()) w->SetClipboardText(selected);
        DeleteSelection();
        break;
    }
    default:
        break;
    }
}

bool EditBox::OnEditKey(int key) {
    if (CtrlHeld() && key >= 'A' && key <= 'Z') {
        // Ctrl with any other letter is declined, leaving the key for the host.
        if (key != 'A' && key != 'C' && key != 'V' && key != 'X') return false;
        RunCommand(key);
        return true;
    }
    switch (key) {
    case platform::VK_BACK: {
        if (anchor_ != caret_) {
            DeleteSelection();
            return true;
        }
        // At the very start there is nothing before the caret; the key is still consumed.
        if (caret_ == TextPosition{1, 0}) return true;
        anchor_ = caret_;
        if (caret_.column > 0) {
            --caret_.column;
        } else {
            --caret_.line;
            caret_.column = static_cast<int>(model_.LineCharacters(caret_.line));
        }
        DeleteSelection();
        return true;
    }
    case platform::VK_DELETE:
        // With no selection DeleteSelection removes nothing, so Delete acts only on a selection.
        DeleteSelection();
        return true;
    case platform::VK_RETURN:
        // Enter in a single-line box is declined so the host can treat it as activation or the
        // like.
        if (!multi_line_) return false;
        InsertText("\r\n");
        return true;
    case platform::VK_HOME:
    case platform::VK_END:
    case platform::VK_LEFT:
    case platform::VK_RIGHT:
    case platform::VK_UP:
    case platform::VK_DOWN:
        MoveCaret(key, ShiftHeld());
        return true;
    default:
        return false;
    }
}

void EditBox::MoveCaret(int key, bool extend) {
    // The length is taken from the caret's line before it moves, which is the line Home and End
    // act on.
    const int length = static_cast<int>(model_.LineCharacters(caret_.line));
    switch (key) {
    case platform::VK_HOME: caret_.column = 0; break;
    case platform::VK_END: caret_.column = length; break;
    case platform::VK_LEFT:
        if (caret_.column > 0) {
            --caret_.column;
        } else if (multi_line_ && caret_.line > 1) {
            --caret_.line;
            caret_.column = static_cast<int>(model_.LineCharacters(caret_.line));
        }
        break;
    case platform::VK_RIGHT:
        if (caret_.column < length) {
            ++caret_.column;
        } else if (multi_line_ && caret_.line < model_.LineCount()) {
            ++caret_.line;
            caret_.column = 0;
        }
        break;
    case platform::VK_UP:
    case platform::VK_DOWN:
        if (!multi_line_) break;
        // Up and Down keep the column, cut back to the target line's length: column 9 moving onto
        // a 4-character line lands at 4.
        caret_.line = std::clamp(caret_.line + (key == platform::VK_UP ? -1 : 1), 1, model_.LineCount());
        caret_.column = std::min(caret_.column, static_cast<int>(model_.LineCharacters(caret_.line)));
        break;
    default: break;
    }
    // Without Shift the anchor follows the caret and the selection collapses.
    if (!extend) anchor_ = caret_;
    AfterCaretChange(Relayout::kNo);
}

// --- editing --------------------------------------------------------------

void EditBox::Select(TextPosition anchor, TextPosition caret) {
    // Both ends are clamped, so any out-of-range pair selects within the text.
    anchor_ = Clamp(anchor);
    caret_ = Clamp(caret);
    AfterCaretChange(Relayout::kNo);
}

TextPosition EditBox::EndPosition() const {
    int last = model_.LineCount();
    return {last, static_cast<int>(model_.LineCharacters(last))};
}

// Lines are held to 1..LineCount and columns to 0..that line's characters: {9, 40} in a 3-line
// text whose last line has 5 characters becomes {3, 5}.
TextPosition EditBox::Clamp(TextPosition p) const {
    p.line = std::clamp(p.line, 1, model_.LineCount());
    p.column = std::clamp(p.column, 0, static_cast<int>(model_.LineCharacters(p.line)));
    return p;
}

std::size_t EditBox::ByteIndex(TextPosition p) const {
    // Columns count characters while the model stores bytes; an invalid line maps to the end of
    // the text, and a negative column counts as 0.
    if (!model_.ValidLine(p.line)) return model_.Length();
    std::string_view line(model_.text().data() + model_.LineStart(p.line), model_.LineLength(p.line));
    return model_.LineStart(p.line) + ByteOfColumn(line, static_cast<std::size_t>(std::max(0, p.column)));
}

Text EditBox::SelectedText() const {
    // Ordering the two ends lets a selection made in either direction read the same text.
    auto [from, to] = std::minmax(anchor_, caret_);
    return model_.RangeText(ByteIndex(from), ByteIndex(to));
}

void EditBox::InsertText(const Text& raw) {
    // Read-only boxes and empty input change nothing, and neither does input that normalises to
    // nothing, such as a leading break in a single-line box.
    if (mode_ == EditMode::kReadOnly || raw.empty()) return;
    Text text = NormalisedInsertion(raw, multi_line_);
    if (text.empty()) return;
    const bool had_selection = anchor_ != caret_;
    // A replaced selection is removed quietly, so one insertion sends a single change notification
    // at its end.
    DeleteSelection(true);
    const std::size_t at = ByteIndex(caret_);
    const int lines_before = model_.LineCount();
    const int line = caret_.line;
    const float height_before = model_.LineRect(line).height;
    model_.InsertAt(at, text);
    // The change in line count gives the number of breaks inserted: with none the caret advances
    // by the inserted characters, otherwise it moves down that many lines to the characters after
    // the last \r\n; inserting "ab\r\ncd" at {2,4} leaves the caret at {3,2}.
    const int breaks = model_.LineCount() - lines_before;
    if (breaks == 0) {
        caret_.column += static_cast<int>(CountCharacters(text));
    } else {
        caret_.line += breaks;
        std::size_t last_break = text.rfind("\r\n");
        caret_.column = static_cast<int>(CountCharacters(std::string_view(text).substr(last_break + 2)));
    }
    caret_ = Clamp(caret_);
    anchor_ = caret_;
    // The layout is placed and the lines measured before the caret rectangle is taken, since it
    // reads those measures.
    PlaceLayout();
    model_.Measure(graphics(), layout_, font_, format_, scroll_bars_);
    if (multi_line_ && caret_.line == model_.LineCount()) ScrollToEnd();
    // Only an edit without breaks, without a replaced selection and without a change in the line's
    // height repaints that line alone; breaks * LineHeight lets KeepCaretVisible scroll by the
    // added lines.
    const bool same_shape = breaks == 0 && !had_selection && model_.LineRect(line).height == height_before;
    AfterCaretChange(Relayout::kNo, breaks * model_.LineHeight(), same_shape ? line : 0);
    Notify();
}

bool EditBox::DeleteSelection(bool quiet) {
    // A read-only box reports the key as handled while deleting nothing; an empty selection
    // returns false.
    if (mode_ == EditMode::kReadOnly) return true;
    if (anchor_ == caret_) return false;
    auto [from, to] = std::minmax(anchor_, caret_);
    const std::size_t a = ByteIndex(from), b = ByteIndex(to);
    const bool one_line = from.line == to.line;
    const float height_before = model_.LineRect(from.line).height;
    anchor_ = caret_ = from;
    model_.DeleteRange(a, b);
    // Deletion can leave fewer lines than the remembered visible range, so both ends are pulled
    // back into the text.
    if (first_visible_ > model_.LineCount()) first_visible_ = 1;
    if (last_visible_ > model_.LineCount()) last_visible_ = model_.LineCount();
    PlaceLayout();
    model_.Measure(graphics(), layout_, font_, format_, scroll_bars_);
    const bool same_shape = one_line && model_.LineRect(from.line).height == height_before;
    // A quiet deletion always repaints the whole box, because the insertion that follows may
    // change any line.
    AfterCaretChange(Relayout::kNo, 0, quiet || !same_shape ? 0 : from.line);
    if (!quiet) Notify();
    return true;
}

void EditBox::SetText(const Text& text, bool caret_to_end) {
    // Caret, selection, scroll and visible range are all reset before measuring the new text.
    model_.SetText(text, multi_line_, mode_, mask_);
    caret_ = anchor_ = {};
    scroll_x_ = scroll_y_ = 0;
    first_visible_ = last_visible_ = 1;
    PlaceLayout();
    model_.Measure(graphics(), layout_, font_, format_, scroll_bars_);
    if (caret_to_end) {
        caret_ = anchor_ = EndPosition();
        ScrollToEnd();
    }
    caret_rect_ = CaretRect(caret_);
    // Only a caret moved to the end needs scrolling into view; the start is already in view after
    // the reset.
    if (caret_to_end) KeepCaretVisible();
    PaintEditBox(Relayout::kNo);
    // The caret blinks only in a focused box; otherwise any running blink timer is stopped.
    if (focused_) {
        DrawCaret(true);
    } else if (WindowPort* w = GetHostWindow()) {
        w->KillTimer(CreatedHandle());
    }
}

void EditBox::Notify() {
    if (!on_text_change_) return;
    // The callback receives the parent and this box's handle, and is skipped when none is set.
    on_text_change_(GetParent(), CreatedHandle());
}

// --- scrolling and the caret ---------------------------------------------

void EditBox::ScrollToEnd() {
    // scroll_y_ is zero or negative, moving the text up: a total height of 300 in a 100-pixel area
    // gives -200, and text shorter than the area gives 0.
    scroll_y_ = -std::max(0.0f, model_.TotalHeight() - layout_.height);
}

void EditBox::ClampScroll() {
    // Each offset runs from minus the overflow up to 0, so text never scrolls past its first line
    // or left edge.
    scroll_y_ = std::clamp(scroll_y_, -std::max(0.0f, model_.TotalHeight() - layout_.height), 0.0f);
    scroll_x_ = std::clamp(scroll_x_, -std::max(0.0f, model_.WidestLine() - layout_.width), 0.0f);
}

void EditBox::KeepCaretVisible(float extra) {
    RectF c = caret_rect_;
    const float c_scroll_x = scroll_x_, c_scroll_y = scroll_y_;
    // A 2-pixel margin applies at both ends: a caret above the area scrolls the text down until
    // its top sits 2 pixels above the area.
    if (c.top < layout_.top - 2) {
        scroll_y_ += layout_.top - 2 - c.top;
    } else if (c.Bottom() > layout_.Bottom() - 2) {
        // Below the area the text scrolls by the overshoot or by the caret height plus extra,
        // whichever is larger, but never so far that the caret rises above the area's top.
        scroll_y_ -= std::max(c.Bottom() - (layout_.Bottom() - 2), std::min(c.height + extra, c.Bottom() - layout_.top));
    }
    if (c.left > layout_.Right()) {
        scroll_x_ -= c.left - layout_.width;
    } else if (c.left < layout_.left) {
        // A caret left of the area is brought in with a fifth of the width of room beside it.
        scroll_x_ += layout_.left - c.left + layout_.width / 5;
    }
    ClampScroll();
    // The caret rectangle depends on the offsets, so it is recomputed only when either one moved.
    if (scroll_x_ != c_scroll_x || scroll_y_ != c_scroll_y) caret_rect_ = CaretRect(caret_);
}

void EditBox::ScrollTextY(float position) {
    // The bar reports a positive pixel offset; the text scrolls by its negation, within the range
    // UpdateEditScrollBars gave the bar.
    scroll_y_ = -position;
    caret_rect_ = CaretRect(caret_);
    PaintEditBox(Relayout::kNo);
}

void EditBox::ScrollTextX(float position) {
    scroll_x_ = -position;
    caret_rect_ = CaretRect(caret_);
    PaintEditBox(Relayout::kNo);
}

void EditBox::AfterCaretChange(Relayout relayout, float extra, int only_line) {
    const float before_x = scroll_x_, before_y = scroll_y_;
    caret_rect_ = CaretRect(caret_);
    KeepCaretVisible(extra);
    // An edit inside one line that scrolled nothing changes that line alone.
    if (only_line > 0 && scroll_x_ == before_x && scroll_y_ == before_y)
        PaintOneLine(only_line);
    else
        PaintEditBox(relayout);
    if (focused_) DrawCaret(true);
}

void EditBox::PaintOneLine(int line) {
    if (CreatedHandle() == 0) return;
    // The bar ranges are refreshed first, since a one-line edit can change the widest line.
    UpdateEditScrollBars(BarUpdate::kRanges);
    const RectF r = model_.LineRect(line).Offset(0, scroll_y_ + layout_.top);
    // The band reaches 3 pixels beyond the line on each side to take in the selection band's
    // margins, cut to the text area.
    const RectF band = RectF{layout_.left, r.top - 3, layout_.width, r.height + 6}.Intersect(layout_);
    if (band.Empty()) return;
    const bool had_caret = caret_shown_;
    // Drawn and composed within the band only.
    PaintContext context;
    if (!BeginRepaint(context, band, false)) return;
    {
        CairoStateSaver saver(context.graphics);
        // The band is cleared to transparent before the whole OnPaint draws into it, so earlier
        // glyphs do not show through.
        cairo_set_operator(context.graphics, CAIRO_OPERATOR_CLEAR);
        cairo_rectangle(context.graphics, band.left, band.top, band.width, band.height);
        cairo_fill(context.graphics);
    }
    OnPaint(context);
    EndRepaint(context);
    if (HostWindow* h = host(); h && visible() && redraw_enabled())
        h->compositor().ComposeRect(band.Offset(bounds().left, bounds().top), Redraw::kNow);
    // Composing the band drew over the caret, so a caret that was showing is drawn again.
    if (had_caret) {
        caret_shown_ = false;
        DrawCaret(true);
    }
}

void EditBox::DrawCaret(bool show) {
    HostWindow* h = host();
    WindowPort* w = GetHostWindow();
    if (!h || !w || !visible()) return;
    // The blink timer is set on each show while focused, with the control handle as its id.
    if (show && focused_) w->SetTimer(CreatedHandle(), kCaretBlinkMs, nullptr);
    const RectF local = caret_rect_;
    const RectF on_window = local.Offset(bounds().left, bounds().top);
    const RectF column{on_window.left, on_window.top, 1, on_window.height};
    // The caret is drawn only when it lies in the text area, with 3 pixels of slack above and
    // below.
    const bool inside = local.left >= layout_.left && local.left <= layout_.Right() &&
                        local.top >= layout_.top - 3 && local.Bottom() <= layout_.Bottom() + 3;
    // The input method's candidate window follows the caret.
    if (show && focused_ && !(on_window == ime_spot_)) {
        ime_spot_ = on_window;
        w->SetInputMethodSpot(static_cast<int>(on_window.left), static_cast<int>(on_window.Bottom()));
    }
    // The caret goes straight onto the compositor's back buffer and only its column is presented;
    // hiding recomposes that column from the layers beneath to erase it.
    if (show && inside && h->compositor().back_buffer_graphics()) {
        cairo_t* cr = h->compositor().back_buffer_graphics();
        DrawLineF(cr, kCaretColour, column.left + 0.5f, column.top + 1, column.left + 0.5f, column.Bottom() - 1);
        h->compositor().Present(column);
        caret_shown_ = true;
    } else {
        if (caret_shown_) h->compositor().ComposeRect(column, Redraw::kNow);
        caret_shown_ = false;
    }
}

// --- scroll bars ----------------------------------------------------------

void EditBox::CreateScrollBars() {
    // The scroll callbacks capture this box's pointer; the bars are owned by it and released
    // before it.
    EditBox* self = this;
    ScrollBarOptions o;
    o.faint_when_idle = false;
    // The bars start at a placeholder 10 by 10 with no range; PaintEditBox places them and sets
    // their ranges.
    o.maximum = 0;
    if (scroll_bars_ & kVerticalBar) {
        vertical_ = std::make_unique<ScrollBar>();
        o.orientation = ScrollOrientation::kVertical;
        vertical_->CreateScrollBar(CreatedHandle(), 0, 0, 10, 10, o);
        vertical_->OnScroll([self](Word, Word position) { self->ScrollTextY(static_cast<float>(position)); });
    }
    if (scroll_bars_ & kHorizontalBar) {
        horizontal_ = std::make_unique<ScrollBar>();
        o.orientation = ScrollOrientation::kHorizontal;
        horizontal_->CreateScrollBar(CreatedHandle(), 0, 0, 10, 10, o);
        horizontal_->OnScroll([self](Word, Word position) { self->ScrollTextX(static_cast<float>(position)); });
    }
}

void EditBox::UpdateEditScrollBars(BarUpdate what) {
    const int left = static_cast<int>(bounds().left), top = static_cast<int>(bounds().top);
    const RectF& area = layout_before_scroll_;
    switch (what) {
    case BarUpdate::kPlace:
        // The vertical bar stands right of the text area and is 10 pixels shorter when a
        // horizontal bar takes the corner; the horizontal bar lies under the text area.
        if (vertical_)
            vertical_->Move(left + static_cast<int>(layout_.Right()), top + static_cast<int>(area.top), 10,
                            static_cast<int>(area.height) - (horizontal_ ? 10 : 0), Redraw::kLater);
        if (horizontal_)
            horizontal_->Move(left + static_cast<int>(area.left), top + static_cast<int>(layout_.Bottom()),
                              static_cast<int>(layout_.width), 10, Redraw::kLater);
        break;
    case BarUpdate::kRanges:
        // Only real changes reach the bars: each change repaints a bar.
        if (vertical_) {
            // A 500-pixel text in a 200-pixel area gives a maximum of 300; the step is one line
            // height, at least 1.
            const int maximum = std::max(0, static_cast<int>(model_.TotalHeight() - layout_.height));
            if (vertical_->Maximum() != maximum) vertical_->Maximum(maximum);
            const int step = std::max(1, static_cast<int>(model_.LineHeight()));
            if (vertical_->Step() != step) vertical_->Step(step);
        }
        if (horizontal_) {
            const int maximum = std::max(0, static_cast<int>(model_.WidestLine() - layout_.width));
            if (horizontal_->Maximum() != maximum) horizontal_->Maximum(maximum);
        }
        // Positions follow the new ranges, so a range update always goes on to the positions.
        [[fallthrough]];
    case BarUpdate::kPositions:
        if (vertical_ && vertical_->Position() != static_cast<int>(-scroll_y_))
            vertical_->Position(static_cast<int>(-scroll_y_));
        if (horizontal_ && horizontal_->Position() != static_cast<int>(-scroll_x_))
            horizontal_->Position(static_cast<int>(-scroll_x_));
        break;
    }
}

// --- layout and painting --------------------------------------------------

void EditBox::PlaceLayout() {
    // The text area sits 2 pixels inside the border; a single-line box centres one line
    // vertically: 24 pixels high with a 15-pixel font gives area height 20, line height 18, top 2
    // + 1, then 4 after the extra pixel below.
    RectF area{2, 2, bounds().width - 4, bounds().height - 4};
    if (!multi_line_) {
        const float t = std::trunc(FontHeight(font_, graphics()) + 3);
        area.top += std::trunc((area.height - t) / 2);
        area.height = t;
    }
    area.top += 1;
    if (multi_line_) area.height -= 1;
    layout_before_scroll_ = area;
    layout_ = area;
    // Each bar takes 10 pixels from the text area; layout_before_scroll_ keeps the full area for
    // placing the bars.
    if (scroll_bars_ & kVerticalBar) layout_.width -= 10;
    if (scroll_bars_ & kHorizontalBar) layout_.height -= 10;
}

void EditBox::PaintEditBox(Relayout relayout) {
    // Without a handle there is nothing to draw on, so layout and bars wait for creation.
    if (CreatedHandle() == 0) return;
    PlaceLayout();
    UpdateEditScrollBars(BarUpdate::kPlace);
    // Measuring runs only when asked for; callers that changed the text measure it themselves
    // before painting.
    if (relayout == Relayout::kYes) model_.Measure(graphics(), layout_, font_, format_, scroll_bars_);
    UpdateEditScrollBars(BarUpdate::kRanges);
    const bool had_caret = caret_shown_;
    Repaint();
    // The composition just drew over the caret's column.
    if (had_caret) {
        caret_shown_ = false;
        DrawCaret(true);
    }
}

void EditBox::OnPaint(PaintContext& context) {
    cairo_t* cr = context.graphics;
    CairoStateSaver saver(cr);
    SetClipRectF(cr, context.rect);
    // The repainted rectangle is kept so that PaintLines can skip lines outside it.
    paint_area_ = context.rect;
    const RectF whole{0, 0, bounds().width - 1, bounds().height - 1};
    FillRectF(cr, whole, background_);
    DrawBorder(cr, whole, border_);
    PaintLines(cr);
    HostWindow* h = host();
    // The dashed inner border marks the box holding the keyboard focus.
    if (h && h->input().keyboard_focus() == CreatedHandle()) {
        DrawBorder(cr, RectF{2, 2, bounds().width - 5, bounds().height - 5}, kBorderDashed);
    }
}

int EditBox::LineFromY(float y, int) const {
    // Lines lie top to bottom: a binary search finds the band, so scrolling
    // a long text never walks its lines.
    int lo = 1, hi = model_.LineCount();
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        RectF r = model_.LineRect(mid);
        if (y < r.top) {
            hi = mid - 1;
        } else if (y > r.Bottom()) {
            lo = mid + 1;
        } else {
            return mid;
        }
    }
    // Zero means y falls between two lines or outside all of them.
    return 0;
}

void EditBox::PaintLines(cairo_t* cr) {
    int line = LineFromY(-scroll_y_, first_visible_);
    if (line == 0) line = 1;
    first_visible_ = line;
    for (; line <= model_.LineCount(); ++line) {
        const RectF r = model_.LineRect(line).Offset(0, scroll_y_ + layout_.top);
        // A line is drawn only within 3 pixels of the repainted area, and the loop stops at the
        // first line reaching the view's bottom.
        if (r.Bottom() + 3 >= paint_area_.top && r.top - 3 <= paint_area_.Bottom()) DrawTextLine(cr, line);
        if (model_.LineRect(line).Bottom() >= layout_.height - scroll_y_) break;
    }
    // The visible range found here is what DeleteSelection clamps and PositionFromPoint passes
    // along.
    last_visible_ = std::min(line, model_.LineCount());
}

void EditBox::DrawTextLine(cairo_t* cr, int line) {
    RectF r = model_.LineRect(line).Offset(scroll_x_ + layout_.left, scroll_y_ + layout_.top);
    const bool wrapping = scroll_bars_ == kVerticalBar;
    // With wrapping the text box gets the line's width; otherwise width 0 is passed.
    RectF box{r.left, r.top, wrapping ? r.width : 0, 0};
    // A line in pieces draws the pieces in view; an empty line draws a space.
    const bool in_pieces = model_.InPieces() && model_.DisplayUnits(line) > 0;
    std::u16string shown;
    if (!in_pieces) {
        shown = model_.LineText(line, Text::npos, TextModel::LineView::kDisplay);
        // An empty line is drawn as a single space.
        if (shown.empty()) shown = u" ";
    }
    CairoStateSaver saver(cr);
    // Within the text area and the part of the canvas being repainted.
    const RectF area = layout_.Intersect(paint_area_);
    SetClipRectF(cr, area);
    auto draw = [&](Argb colour, const RectF& within) {
        if (in_pieces)
            model_.DrawLine(cr, font_, format_, line, colour, r.left, r.top, within.left, within.Right());
        else
            DrawText(cr, box, shown, font_, colour, format_);
    };
    draw(text_colour_, area);
    // Selected text is drawn twice: first in the text colour, then the band is filled and the text
    // redrawn in the selection colour, clipped to the band.
    if (anchor_ == caret_) return;
    auto [from, to] = std::minmax(anchor_, caret_);
    if (line < from.line || line > to.line) return;
    const int length = static_cast<int>(model_.LineCharacters(line));
    const int first = line == from.line ? from.column : 0;
    const int last = line == to.line ? to.column : length;
    if (last <= first) return;
    std::optional<RectF> range =
        in_pieces ? model_.CharCells(cr, font_, format_, line, first, last - first)
                  : MeasureCharRange(cr, shown, font_, format_, first, last - first, box);
    if (!range) return;
    if (in_pieces) *range = range->Offset(scroll_x_ + layout_.left, scroll_y_ + layout_.top);
    RectF band = *range;
    // The band reaches 2 pixels (multi-line) or 3 above the glyph cells and is 3 or 4 pixels
    // taller, the smaller figure for lines taller than one line plus 3 pixels.
    band.top -= multi_line_ ? 2 : 3;
    band.height += r.height > model_.LineHeight() + 3 ? 3 : 4;
    FillRectF(cr, band, kSelectionFill);
    DrawBorder(cr, band, kSelectionFill);
    SetClipRectF(cr, band.Intersect(area));
    draw(kSelectedText, band.Intersect(area));
}

RectF EditBox::CaretRect(TextPosition p) const {
    p = Clamp(p);
    const RectF line = model_.LineRect(p.line);
    RectF box{line.left, line.top, 1, line.height};
    // At column 0 the caret sits at the line's left edge; otherwise at the right edge of the
    // character before it.
    if (p.column > 0) {
        const int index = std::min<int>(p.column, static_cast<int>(model_.DisplayUnits(p.line))) - 1;
        std::optional<RectF> r = model_.CharCells(graphics(), font_, format_, p.line, index, 1);
        // An empty cell measured by the model is measured again on the displayed line with a space
        // appended, then shifted left by half a line height.
        if (r && r->width == 0 && r->height == 0) {
            std::u16string shown = model_.LineText(p.line, Text::npos, TextModel::LineView::kDisplay);
            r = MeasureCharRange(graphics(), shown + u" ", font_, format_, index, 1, line);
            if (r) r->left -= model_.LineHeight() / 2;
        }
        if (r) box = *r;
        box.left = box.Right();
    }
    // The caret is in control coordinates, 2 pixels above the line top and one pixel taller in
    // multi-line boxes.
    RectF caret{box.left + layout_.left + scroll_x_, box.top + layout_.top - 2 + scroll_y_, 1,
                model_.LineHeight() + (multi_line_ ? 1 : 0)};
    return caret;
}

TextPosition EditBox::PositionFromPoint(float x, float y) const {
    const float lx = x - bounds().left - layout_.left - scroll_x_;
    const float ly = y - bounds().top - layout_.top - scroll_y_;
    int line = LineFromY(ly, first_visible_);
    if (line == 0) line = ly < 0 ? 1 : model_.LineCount();
    const RectF r = model_.LineRect(line);
    const float px = std::clamp(lx, r.left, r.Right());
    const int n = static_cast<int>(model_.DisplayUnits(line));
    int lo = 0, hi = n - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        std::optional<RectF> c = model_.CharCells(graphics(), font_, format_, line, mid, 1);
        if (!c) break;
        if (px < c->left) {
            hi = mid - 1;
        } else if (px >= c->Right()) {
            lo = mid + 1;
        } else {
            // The characters are searched by their cells; a point in the right half of a cell puts
            // the caret after it: cell 10 to 20 and x 16 gives mid + 1.
            return {line, mid + (px >= c->left + c->width / 2 ? 1 : 0)};
        }
    }
    // When no cell holds the point, lo is the nearest boundary, limited to the line's characters.
    return {line, std::clamp(lo, 0, n)};
}

// --- mouse ----------------------------------------------------------------

bool EditBox::OnMouseDown(const MouseEvent& e) {
    // A press within kTripleClickMs of a double click selects the caret's whole line; password
    // boxes skip this.
    if (double_click_ms_ >= 0 && NowMs() - double_click_ms_ < kTripleClickMs && mode_ != EditMode::kPassword) {
        double_click_ms_ = -1;
        anchor_ = {caret_.line, 0};
        caret_ = {caret_.line, static_cast<int>(model_.LineCharacters(caret_.line))};
        AfterCaretChange(Relayout::kNo);
        return true;
    }
    const RectF layout_on_window = layout_.Offset(bounds().left, bounds().top);
    // A press outside the text area leaves the caret alone but is still consumed.
    if (layout_on_window.Contains(e.x, e.y)) {
        caret_ = anchor_ = PositionFromPoint(e.x, e.y);
        AfterCaretChange(Relayout::kNo);
    }
    return true;
}

void EditBox::SelectWordAtCaret() {
    std::u16string line = model_.LineText(caret_.line);
    // On "foo bar", column 4 selects "bar" and column 3 selects "foo"; between two non-word
    // characters one character to the right is selected.
    int left = caret_.column, right = caret_.column;
    while (left > 0 && IsWordCharacter(line[left - 1])) --left;
    while (right < static_cast<int>(line.size()) && IsWordCharacter(line[right])) ++right;
    if (left == right) right = std::min<int>(right + 1, static_cast<int>(line.size()));
    anchor_ = {caret_.line, left};
    caret_ = {caret_.line, right};
}

bool EditBox::OnDoubleClick(const MouseEvent& e) {
    if (mode_ == EditMode::kPassword) return true;
    SelectWordAtCaret();
    double_click_ms_ = NowMs();
    AfterCaretChange(Relayout::kNo);
    return true;
}

bool EditBox::OnMouseMove(const MouseEvent& e) {
    if (!Held() || mode_ == EditMode::kPassword) return false;
    const TextPosition before_caret = caret_;
    const float top = bounds().top + layout_.top, bottom = top + layout_.height;
    TextPosition p = PositionFromPoint(e.x, e.y);
    // Outside the text area vertically, each move extends the selection by a single line instead
    // of jumping to the pointer.
    if (multi_line_ && (e.y < top || e.y > bottom)) {
        // Past the text area the selection creeps a line at a time.
        p.line = std::clamp(caret_.line + (e.y < top ? -1 : 1), 1, model_.LineCount());
        p.column = std::min(p.column, static_cast<int>(model_.LineCharacters(p.line)));
    }
    const float left = bounds().left + layout_.left;
    // Left of the area the text scrolls back by the pointer's overshoot, never past 0.
    if (e.x < left && scroll_x_ < 0) scroll_x_ = std::min(0.0f, scroll_x_ + (left - e.x));
    caret_ = p;
    // Nothing is repainted when the move leaves the caret where it was.
    if (caret_ != before_caret) AfterCaretChange(Relayout::kNo);
    return true;
}

bool EditBox::OnRightUp(const MouseEvent& e) {
    if (mode_ == EditMode::kPassword) return true;
    PopUpEditMenu(e.x, e.y);
    return true;
}

void EditBox::PopUpEditMenu(int, int) {
    PopupMenu* menu = EditMenu();
    WindowPort* w = GetHostWindow();
    if (!menu || !w) return;
    const bool selection = anchor_ != caret_;
    const bool read_only = mode_ == EditMode::kReadOnly;
    // Item 1 needs a selection in a writable box, item 2 a selection, item 3 a writable box and
    // text on the clipboard, item 5 any text.
    menu->MenuItemState(1, selection && !read_only ? kItemNormal : kItemDisabled);
    menu->MenuItemState(2, selection ? kItemNormal : kItemDisabled);
    menu->MenuItemState(3, !read_only && w->ClipboardHasText() ? kItemNormal : kItemDisabled);
    menu->MenuItemState(5, !model_.text().empty() ? kItemNormal : kItemDisabled);
    menu->Popup(w);
}

bool EditBox::OnWheel(const WheelEvent& e) {
    const float range = model_.TotalHeight() - layout_.height;
    // Only a multi-line box with at least one pixel of overflow takes the wheel; otherwise the
    // event passes on.
    if (!multi_line_ || range < 1) return false;
    const float step = 3 * model_.LineHeight();
    // Each notch moves three lines, its direction taken from the sign alone; a positive delta
    // moves toward the top.
    scroll_y_ += e.delta > 0 ? step : -step;
    ClampScroll();
    caret_rect_ = CaretRect(caret_);
    PaintEditBox(Relayout::kNo);
    return true;
}

}  // namespace vidmora::toolkit
