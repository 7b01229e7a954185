/*
 * Holds an edit box's text as bytes in a multi-byte encoding, where CharacterBytes tells from a
 * lead byte how long each character is, together with a table of lines split at "\r\n", each with
 * its byte start, its length and a cached rectangle. DeleteRange and InsertAt patch the table in
 * place: the line touched is marked unmeasured and the starts of the lines below are shifted.
 * Measure lays the lines out, keeping cached results until the layout, the scroll bars, the font
 * or the format flags change. Line rectangles, CharCells and DrawLine depend on Measure having run
 * since the last edit. What is drawn passes through DisplayText, which masks passwords and turns
 * spaces into tabs.
 */
#include "toolkit/controls/text_model.h"

#include <algorithm>
#include <cmath>

#include "toolkit/core/resources.h"
#include "toolkit/core/text_drawing.h"

namespace vidmora::toolkit {

std::size_t CountCharacters(std::string_view gbk) {
    std::size_t n = 0;
    // A lead byte that claims two bytes at the very end still counts as one character; "a"
    // followed by one two-byte character is 3 bytes and 2 characters.
    for (std::size_t i = 0; i < gbk.size(); i += CharacterBytes(static_cast<unsigned char>(gbk[i]))) ++n;
    return n;
}

std::size_t ByteOfColumn(std::string_view gbk, std::size_t column) {
    std::size_t i = 0;
    for (; i < gbk.size() && column > 0; --column) i += CharacterBytes(static_cast<unsigned char>(gbk[i]));
    // A column past the last character gives the byte length of the text.
    return std::min(i, gbk.size());
}

void TextModel::SetText(std::string_view text, bool multi_line, EditMode mode, Text mask) {
    multi_line_ = multi_line;
    mode_ = mode;
    mask_ = mask.empty() ? Text("*") : std::move(mask);
    // A lone "\n" is not a line break of ours: it goes, so that every break
    // the box moves over is the two bytes "\r\n".
    text_.clear();
    text_.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The test looks at the input, not the output: "a\nb\r\nc" becomes "ab\r\nc", and one line
        // of it keeps only "ab".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) continue;
        text_ += text[i];
    }
    if (!multi_line_) {
        std::size_t cut = text_.find("\r\n");
        if (cut != Text::npos) text_.resize(cut);
    }
    SplitLines();
}

void TextModel::SplitLines() {
    // There is always at least one line: empty text gives {0, 0}, and text ending in "\r\n" gives
    // an empty last line; "ab\r\ncd" gives {0, 2} and {4, 2}.
    lines_.clear();
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text_.find("\r\n", start);
        if (end == Text::npos) {
            lines_.push_back({start, text_.size() - start});
            break;
        }
        lines_.push_back({start, end - start});
        start = end + 2;
    }
}

int TextModel::LineOfByte(std::size_t position) const {
    // Lines are in byte order: the last line starting at or before the position.
    auto it = std::upper_bound(lines_.begin(), lines_.end(), position,
                               [](std::size_t p, const Line& l) { return p < l.start; });
    return static_cast<int>(std::max<std::ptrdiff_t>(1, it - lines_.begin()));
}

void TextModel::DeleteRange(std::size_t from, std::size_t to) {
    to = std::min(to, text_.size());
    // A range left empty after clamping, or a reversed one, changes nothing.
    if (from >= to) return;
    int first = LineOfByte(from), last = LineOfByte(to);
    std::size_t removed = to - from;
    text_.erase(from, removed);
    // The lines from `first` to `last` become one changed line; the ones
    // below keep their measures and move up in the text.
    Line& merged = lines_[first - 1];
    std::size_t last_end = lines_[last - 1].start + lines_[last - 1].length;
    if (first == last)
        merged.pieces.Erase(from - merged.start, to - merged.start);
    else
        merged.pieces.Clear();
    merged.length = last_end - removed - merged.start;
    merged.measured = false;
    lines_.erase(lines_.begin() + first, lines_.begin() + last);
    for (std::size_t i = first; i < lines_.size(); ++i) lines_[i].start -= removed;
}

void TextModel::InsertAt(std::size_t position, std::string_view bytes) {
    position = std::min(position, text_.size());
    // The position is clamped before this test, so an empty insert anywhere changes nothing.
    if (bytes.empty()) return;
    int line = LineOfByte(position);
    text_.insert(position, bytes);
    std::size_t line_start = lines_[line - 1].start;
    // line_end is where the changed line ends once the bytes are in.
    std::size_t line_end = line_start + lines_[line - 1].length + bytes.size();
    // Split the changed line at the breaks of the inserted bytes.
    std::vector<Line> pieces;
    std::size_t start = line_start;
    for (;;) {
        std::size_t end = text_.find("\r\n", start);
        if (end == Text::npos || end >= line_end) {
            pieces.push_back({start, line_end - start});
            break;
        }
        pieces.push_back({start, end - start});
        // Inserting "x\r\ny" at byte 1 of the line "ab" gives "ax\r\nyb", line_end 6 and pieces
        // {0, 2} and {4, 2}.
        start = end + 2;
    }
    if (pieces.size() == 1) {
        // No break came in: the line keeps its pieces, the one touched to be measured again.
        Line& l = lines_[line - 1];
        l.pieces.Insert(position - l.start, bytes.size());
        l.length = pieces[0].length;
        l.measured = false;
    } else {
        lines_.erase(lines_.begin() + (line - 1));
        lines_.insert(lines_.begin() + (line - 1), pieces.begin(), pieces.end());
    }
    // Every line after the new ones moves down by the inserted byte count.
    for (std::size_t i = line - 1 + pieces.size(); i < lines_.size(); ++i) lines_[i].start += bytes.size();
}

void TextModel::Measure(cairo_t* cr, const RectF& layout, const Font& font, const TextFormat& format,
                        unsigned scroll_bars) {
    RectF unbounded{0, 0, 0, 0};
    if (!(layout == measured_layout_) || scroll_bars != measured_bars_ || font.Description() != measured_font_ ||
        format.Flags() != measured_flags_ || line_height_ == 0) {
        for (Line& l : lines_) {
            l.measured = false;
            l.pieces.Clear();
        }
        cutter_.Forget();
        measured_layout_ = layout;
        measured_bars_ = scroll_bars;
        measured_font_ = font.Description();
        measured_flags_ = format.Flags();
        // The sample depends on the font and the format only.
        std::optional<RectF> sample = MeasureText(cr, kSampleCharacter, font, format, unbounded);
        line_height_ = sample ? sample->height : FontHeight(font, cr);
        sample_width_ = sample ? sample->width : 0;
    }
    // The box a line is laid out in: unbounded at the layout's corner with a
    // horizontal bar; the layout's width (long lines wrap) with a vertical bar
    // only; unbounded at (0, 0) without bars.
    RectF box = unbounded;
    if (scroll_bars & kHorizontalBar) {
        box = {layout.left, layout.top, 0, 0};
    } else if (scroll_bars == kVerticalBar) {
        box = {layout.left, layout.top, layout.width, 0};
    }
    // Lines wrap only with the vertical bar alone; the horizontal bar wins when both are present.
    const bool wrapping = scroll_bars == kVerticalBar;
    wrapping_ = wrapping;
    const DisplayOf display = [this](std::string_view bytes) { return DisplayText(bytes); };
    // The cutter is handed the address of the local display function, and is released at the end
    // before that function goes out of scope.
    cutter_.Use(cr, font, format, &display);
    float y = 0;
    widest_line_ = 0;
    for (int i = 1; i <= LineCount(); ++i) {
        Line& l = lines_[i - 1];
        // Lines that do not wrap are measured piece by piece through the cutter, so a later edit
        // has to measure only the pieces it touched.
        if (!l.measured && !wrapping && !font.IsNull()) {
            // The line's extents as one layout of it gives them.
            l.pieces.Measure(std::string_view(text_).substr(l.start, l.length), cutter_);
            l.rect = {box.left, box.top, std::ceil(l.pieces.Width()), line_height_};
            l.measured = true;
        } else if (!l.measured) {
            std::optional<RectF> r = MeasureText(cr, LineText(i, Text::npos, LineView::kDisplay), font, format, box);
            // A failed measure still gives the line a rectangle 2 px wide and one line high.
            l.rect = r ? *r : RectF{box.left, box.top, 2, line_height_};
            // Without wrapping every row is exactly one line high; a wrapped line keeps the height
            // of all its rows.
            if (!wrapping) l.rect.height = line_height_;
            l.measured = true;
        }
        // Tops are stacked from 0: lines of heights 14, 28 and 14 get tops 0, 14 and 42 and a
        // total height of 56.
        l.rect.top = y;
        y += l.rect.height;
        widest_line_ = std::max(widest_line_, l.rect.width);
    }
    total_height_ = y;
    cutter_.Use(nullptr, font, format, nullptr);
}

std::u16string TextModel::LineText(int line, std::size_t chars, LineView view) const {
    const Line* l = At(line);
    if (!l) return {};
    std::string_view bytes(text_.data() + l->start, l->length);
    // npos means the whole line; otherwise the line is cut after that many characters, not bytes.
    if (chars != std::string::npos) bytes = bytes.substr(0, ByteOfColumn(bytes, chars));
    return view == LineView::kDisplay ? DisplayText(bytes) : AnsiToWide(bytes);
}

std::u16string TextModel::DisplayText(std::string_view bytes) const {
    if (mode_ == EditMode::kPassword) {
        std::u16string one = AnsiToWide(mask_);
        std::u16string out;
        // One mask per character, not per byte, so a two-byte character shows one mask; a mask of
        // several characters is repeated whole.
        for (std::size_t n = CountCharacters(bytes); n > 0; --n) out += one;
        return out;
    }
    std::u16string wide = AnsiToWide(bytes);
    // A space shows as an advance to the next tab stop of the box's format.
    std::replace(wide.begin(), wide.end(), u' ', u'\t');
    return wide;
}

std::size_t TextModel::DisplayUnits(int line) const {
    const Line* l = At(line);
    if (!l) return 0;
    // A line measured in pieces reports their units; otherwise the length of its display text in
    // UTF-16 units is used.
    if (!wrapping_ && l->measured) return l->pieces.Units();
    return LineText(line, Text::npos, LineView::kDisplay).size();
}

std::optional<RectF> TextModel::CharCells(cairo_t* cr, const Font& font, const TextFormat& format, int line,
                                          int first, int count) const {
    const Line* l = At(line);
    if (!l || first < 0 || count <= 0) return std::nullopt;
    // Wrapped or unmeasured lines are measured directly inside the line's rectangle.
    if (wrapping_ || !l->measured) {
        return MeasureCharRange(cr, LineText(line, Text::npos, LineView::kDisplay), font, format, first, count,
                                l->rect);
    }
    std::optional<RectF> cells = l->pieces.Cells(static_cast<std::size_t>(first), static_cast<std::size_t>(count));
    // Piece cells are relative to the line, so they are moved to where Measure placed it.
    if (cells) *cells = cells->Offset(l->rect.left, l->rect.top);
    return cells;
}

void TextModel::DrawLine(cairo_t* cr, const Font& font, const TextFormat& format, int line, Argb colour,
                         float left, float top, float from_x, float to_x) const {
    const Line* l = At(line);
    if (!l) return;
    const DisplayOf display = [this](std::string_view bytes) { return DisplayText(bytes); };
    // The drawn span is passed relative to the line's left edge.
    l->pieces.Draw(cr, std::string_view(text_).substr(l->start, l->length), display, font, format, colour, left,
                   top, from_x - left, to_x - left);
}

Text TextModel::LineBytes(int line) const {
    const Line* l = At(line);
    return l ? text_.substr(l->start, l->length) : Text();
}

Text TextModel::RangeText(std::size_t from, std::size_t to) const {
    to = std::min(to, text_.size());
    // A range that is empty after clamping gives empty text.
    return from < to ? text_.substr(from, to - from) : Text();
}

RectF TextModel::LineRect(int line) const {
    const Line* l = At(line);
    return l ? l->rect : RectF{};
}

std::size_t TextModel::LineStart(int line) const {
    const Line* l = At(line);
    return l ? l->start : 0;
}

std::size_t TextModel::LineLength(int line) const {
    const Line* l = At(line);
    return l ? l->length : 0;
}

std::size_t TextModel::LineCharacters(int line) const {
    const Line* l = At(line);
    return l ? CountCharacters(std::string_view(text_.data() + l->start, l->length)) : 0;
}

// The whole text is converted, its "\r\n" breaks included.
std::u16string TextModel::WideText() const { return AnsiToWide(text_); }

}  // namespace vidmora::toolkit
