// A line of an edit box that never wraps, laid out in pieces of a few dozen
// characters, so that a long line costs what its changed piece and its
// visible pieces cost: an edit measures again the piece it touched, the
// caret's place and the mouse's column are looked up in the cells kept per
// piece, and drawing lays out only the pieces in view.
//
// The pieces add up to the line laid out at once. A piece ends only where
// the shaping of the line does not reach across: after a character that
// converts alone as within its line (ASCII, or a well-formed GBK pair)
// and before another such, where the two characters measure together as
// they measure apart, or at a tab. Each piece is laid out with the tab
// stops moved by its own left edge, so tabs stop where the whole line has
// them; the pieces share the line's baseline, so that every cell keeps the
// height its font gives it above and below the baseline.
//
// Thread contract: a plain value owned by its text model on the UI thread.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "toolkit/core/colour.h"
#include "toolkit/core/font.h"
#include "toolkit/core/geometry.h"
#include "toolkit/core/text_format.h"

namespace vidmora::toolkit {

// The display text of some bytes of a line (masks, tabs for spaces).
using DisplayOf = std::function<std::u16string(std::string_view)>;

// What the lines of one text share while they are cut into pieces: the
// font, the format, and whether two characters (by their bytes) measure
// together as apart. Forgets its answers when the font or the format changes.
class PieceCutter {
public:
    void Use(cairo_t* cr, const Font& font, const TextFormat& format, const DisplayOf* display);
    bool NeutralPair(std::string_view first, std::string_view second);
    void Forget() { neutral_.clear(); }

    cairo_t* cr = nullptr;
    const Font* font = nullptr;
    const TextFormat* format = nullptr;
    const DisplayOf* display = nullptr;

private:
    std::unordered_map<std::uint64_t, bool> neutral_;
};

class LinePieces {
public:
    // A piece holds about kTarget characters; one that grew past kLongest is cut again.
    static constexpr std::size_t kTarget = 64;
    static constexpr std::size_t kLongest = 128;

    // Forgets every piece: the next Measure cuts the line afresh.
    void Clear() { pieces_.clear(); }
    // Bytes inserted at, or erased from, byte offsets of the line: the
    // piece they touch is measured again, the others move along.
    void Insert(std::size_t at, std::size_t bytes);
    void Erase(std::size_t from, std::size_t to);

    // Cuts and measures what changed since the last call; `line` is the
    // line's bytes as they are now.
    void Measure(std::string_view line, PieceCutter& cutter);

    float Width() const { return width_; }
    std::size_t Units() const;
    std::size_t PieceCount() const { return pieces_.size(); }
    // The cells of the display units [first, first + count), relative to
    // the line's top left corner; nullopt when none of them exists.
    std::optional<RectF> Cells(std::size_t first, std::size_t count) const;
    // Draws the pieces that reach into [from_x, to_x) (relative to the
    // line's left edge) with the line's top left corner at (left, top).
    void Draw(cairo_t* cr, std::string_view line, const DisplayOf& display, const Font& font,
              const TextFormat& format, Argb colour, float left, float top, float from_x, float to_x) const;

private:
    struct Piece {
        std::size_t start = 0;   // bytes from the line's start
        std::size_t length = 0;  // bytes
        float x = 0;             // left edge from the line's left edge
        std::size_t first_unit = 0;
        float width = 0;
        float baseline = 0;  // from the top of the piece's layout
        // Relative to the piece's top left corner, one per display unit.
        std::vector<std::optional<RectF>> cells;
        bool measured = false;
        // A piece with a tab is laid out for where it stands.
        bool has_tab = false;
        float laid_out_at = 0;
    };
    std::size_t End(std::size_t i) const { return pieces_[i].start + pieces_[i].length; }
    // Whether the line may be cut at byte `cut`, walking from `from`, a
    // byte where a piece starts.
    bool MayCut(std::string_view line, std::size_t from, std::size_t cut, PieceCutter& cutter) const;
    // Cuts bytes [from, to) into pieces of about kTarget characters.
    std::vector<Piece> CutRange(std::string_view line, std::size_t from, std::size_t to,
                                PieceCutter& cutter) const;
    void MeasurePiece(Piece& p, std::string_view line, PieceCutter& cutter) const;

    std::vector<Piece> pieces_;
    float width_ = 0;
    float baseline_ = 0;
};

// The format a piece starting `left` pixels into its line is laid out with:
// the line's tab stops, moved by `left`.
TextFormat PieceFormat(const TextFormat& format, float left);

}  // namespace vidmora::toolkit
