// The text of an edit box: GBK bytes split into lines at "\r\n", each line
// with its start and its measured rectangle, and the measures the box lays
// its caret and scrolling out by (line height and width of a sample
// character, widest line, total height).
//
// Lines count from 1 and columns count characters from 0. A character is one
// byte, or two when its first byte has the high bit set (GBK's lead byte),
// so a column is also a UTF-16 position in the line's display text.
//
// Editing keeps the measured rectangles of the lines it does not touch:
// typing into a long text measures the one line that changed, not all of
// them. Measure() lays out only the lines that are new or changed since the
// last call (all of them when the font, the format or the layout box change).
// Lines that never wrap are laid out in pieces (LinePieces), so typing into
// one long line measures the piece that changed, and the character cells
// the caret and the mouse need are kept rather than measured again.
//
// Thread contract: a plain value owned by its edit box on the UI thread.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"
#include "toolkit/controls/line_pieces.h"
#include "toolkit/core/colour.h"
#include "toolkit/core/font.h"
#include "toolkit/core/geometry.h"
#include "toolkit/core/text_format.h"

namespace vidmora::toolkit {

// How an edit box treats its text.
enum class EditMode : int { kNormal = 0, kReadOnly = 1, kPassword = 2, kInteger = 3, kDecimal = 4 };

// Which scroll bars a box shows: bit 0 horizontal, bit 1 vertical.
enum ScrollBarBits : unsigned { kHorizontalBar = 1, kVerticalBar = 2 };

// The sample every line height and the sample width are measured from: one
// full-width Chinese character.
inline constexpr char16_t kSampleCharacter[] = u"泆";

// The byte length of the character that starts with this byte.
inline std::size_t CharacterBytes(unsigned char first) { return (first & 0x80) ? 2 : 1; }
// The number of characters in GBK bytes.
std::size_t CountCharacters(std::string_view gbk);
// The byte offset of character `column` (past the end: the length).
std::size_t ByteOfColumn(std::string_view gbk, std::size_t column);

class TextModel {
public:
    struct Line {
        std::size_t start = 0;   // 0-based byte offset in the text
        std::size_t length = 0;  // bytes, without the line break
        RectF rect;
        bool measured = false;
        LinePieces pieces;  // when lines do not wrap
    };
    // Whether a line's text is for showing (password masks, tabs for spaces)
    // or the text itself.
    enum class LineView { kRaw, kDisplay };

    // A lone "\n" is dropped; a single-line text keeps what stands before its
    // first "\r\n".
    void SetText(std::string_view text, bool multi_line, EditMode mode = EditMode::kNormal, Text mask = "*");
    // Lays the lines out; see the header comment for what is measured again.
    void Measure(cairo_t* cr, const RectF& layout, const Font& font, const TextFormat& format,
                 unsigned scroll_bars);

    // The first `chars` characters of a line (all when npos), or "" for a
    // line that does not exist.
    std::u16string LineText(int line, std::size_t chars = std::string::npos, LineView view = LineView::kRaw) const;
    Text LineBytes(int line) const;
    // The display text of some of the text's bytes.
    std::u16string DisplayText(std::string_view bytes) const;
    // The number of UTF-16 units in a line's display text.
    std::size_t DisplayUnits(int line) const;
    // The cells of display units [first, first + count) of a line as
    // MeasureCharRange gives them for the line's display text laid out in
    // the line's rectangle; nullopt when there are none.
    std::optional<RectF> CharCells(cairo_t* cr, const Font& font, const TextFormat& format, int line, int first,
                                   int count) const;
    // Whether Measure laid the lines out in pieces (they do not wrap).
    bool InPieces() const { return !wrapping_; }
    std::size_t PieceCount(int line) const { return ValidLine(line) ? lines_[line - 1].pieces.PieceCount() : 0; }
    // Draws a line laid out in pieces with its rectangle's corner at (left,
    // top): the pieces that reach into [from_x, to_x) of the canvas.
    void DrawLine(cairo_t* cr, const Font& font, const TextFormat& format, int line, Argb colour, float left,
                  float top, float from_x, float to_x) const;
    Text RangeText(std::size_t from, std::size_t to) const;
    // Removes bytes [from, to) and inserts bytes at a position; both keep the
    // lines they do not touch as they were measured.
    void DeleteRange(std::size_t from, std::size_t to);
    void InsertAt(std::size_t position, std::string_view bytes);

    const Text& text() const { return text_; }
    int LineCount() const { return static_cast<int>(lines_.size()); }
    float LineHeight() const { return line_height_; }
    float SampleWidth() const { return sample_width_; }
    // The measured rectangle of a line (empty for one that does not exist).
    RectF LineRect(int line) const;
    std::size_t LineStart(int line) const;
    std::size_t LineLength(int line) const;
    std::size_t LineCharacters(int line) const;
    float TotalHeight() const { return total_height_; }
    float WidestLine() const { return widest_line_; }
    std::size_t Length() const { return text_.size(); }
    std::u16string WideText() const;
    bool ValidLine(int line) const { return line >= 1 && line <= LineCount(); }
    // The line whose byte range holds a byte position (a break belongs to the
    // line it ends).
    int LineOfByte(std::size_t position) const;
    EditMode mode() const { return mode_; }

private:
    void SplitLines();
    const Line* At(int line) const { return ValidLine(line) ? &lines_[line - 1] : nullptr; }

    Text text_;
    std::vector<Line> lines_{Line{}};
    bool multi_line_ = false;
    EditMode mode_ = EditMode::kNormal;
    Text mask_ = "*";
    float line_height_ = 0;
    float sample_width_ = 0;
    float widest_line_ = 0;
    float total_height_ = 0;
    // What the measured rectangles were laid out with.
    RectF measured_layout_;
    unsigned measured_bars_ = ~0u;
    const PangoFontDescription* measured_font_ = nullptr;
    int measured_flags_ = -1;
    bool wrapping_ = false;
    PieceCutter cutter_;
};

}  // namespace vidmora::toolkit
