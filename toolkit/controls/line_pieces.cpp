#include "toolkit/controls/line_pieces.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "toolkit/core/cairo_handles.h"
#include "toolkit/core/drawing.h"
#include "toolkit/core/text_drawing.h"

namespace vidmora::toolkit {
namespace {

bool IsAscii(unsigned char b) { return b < 0x80; }

// A lead and a trail byte that GBK reads as one character.
bool IsGbkPair(std::string_view line, std::size_t at) {
    if (at + 1 >= line.size()) return false;
    const auto lead = static_cast<unsigned char>(line[at]), trail = static_cast<unsigned char>(line[at + 1]);
    return lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}

// Walks the characters of a line (as the text model counts them) from a
// byte where the conversion to display text starts afresh, and tells for
// each whether it converts alone as it does within the line: an ASCII byte
// always ends a converted character, a well-formed pair does when the
// conversion was in step before it.
class CharacterWalk {
public:
    CharacterWalk(std::string_view line, std::size_t from) : line_(line), at_(from) {}
    bool Done() const { return at_ >= line_.size(); }
    std::size_t At() const { return at_; }
    std::size_t Length() const { return std::min<std::size_t>(CharacterBytes(Byte()), line_.size() - at_); }
    // Whether the character at the walk's position converts alone as in the line.
    bool Clean() const { return IsAscii(Byte()) || (in_step_ && IsGbkPair(line_, at_)); }
    void Next() {
        in_step_ = IsAscii(Byte()) || (in_step_ && IsGbkPair(line_, at_));
        at_ += Length();
    }

private:
    static std::size_t CharacterBytes(unsigned char first) { return (first & 0x80) ? 2 : 1; }
    unsigned char Byte() const { return static_cast<unsigned char>(line_[at_]); }
    std::string_view line_;
    std::size_t at_;
    bool in_step_ = true;
};

// Whether a clean character may end a piece before the next one.
bool CutBetween(std::string_view line, const CharacterWalk& before, PieceCutter& cutter) {
    CharacterWalk after = before;
    after.Next();
    if (after.Done() || !after.Clean()) return false;
    return cutter.NeutralPair(line.substr(before.At(), before.Length()), line.substr(after.At(), after.Length()));
}

// Whether a cell of a layout with its baseline at a_base is a cell of another
// with its baseline at b_base, moved right by `shift`.
bool SameCell(const std::optional<RectF>& a, float a_base, const std::optional<RectF>& b, float b_base,
              float shift) {
    return a && b && a->left == b->left + shift && a->width == b->width && a->top - a_base == b->top - b_base &&
           a->height == b->height;
}

// Whether two characters drawn one after the other leave the pixels they
// leave drawn together: where their glyphs share a column, one drawing
// covers it differently from two.
bool SameInk(const std::u16string& a, const std::u16string& b, float b_at, float height, const Font& font,
             const TextFormat& format) {
    const int w = static_cast<int>(std::ceil(b_at + 4 * height)), h = static_cast<int>(std::ceil(2 * height));
    SurfacePtr together = MakeArgbSurface(w, h), apart = MakeArgbSurface(w, h);
    const float left = height;
    {
        ContextPtr cr = MakeGraphics(together.get());
        DrawText(cr.get(), RectF{left, 0, 0, 0}, a + b, font, 0xFF000000, format);
    }
    {
        ContextPtr cr = MakeGraphics(apart.get());
        DrawText(cr.get(), RectF{left, 0, 0, 0}, a, font, 0xFF000000, format);
        DrawText(cr.get(), RectF{left + b_at, 0, 0, 0}, b, font, 0xFF000000, format);
    }
    cairo_surface_flush(together.get());
    cairo_surface_flush(apart.get());
    const int stride = cairo_image_surface_get_stride(together.get());
    return std::memcmp(cairo_image_surface_get_data(together.get()), cairo_image_surface_get_data(apart.get()),
                       static_cast<std::size_t>(stride) * h) == 0;
}

float RightEdge(const std::vector<std::optional<RectF>>& cells) {
    float right = 0;
    for (const auto& c : cells)
        if (c) right = std::max(right, c->Right());
    return right;
}

}  // namespace

void PieceCutter::Use(cairo_t* graphics, const Font& f, const TextFormat& fmt, const DisplayOf* shown) {
    cr = graphics;
    font = &f;
    format = &fmt;
    display = shown;
}

bool PieceCutter::NeutralPair(std::string_view first, std::string_view second) {
    std::uint64_t key = first.size() | second.size() << 4;
    for (std::size_t i = 0; i < first.size(); ++i) key |= std::uint64_t(static_cast<unsigned char>(first[i])) << (8 + 8 * i);
    for (std::size_t i = 0; i < second.size(); ++i)
        key |= std::uint64_t(static_cast<unsigned char>(second[i])) << (24 + 8 * i);
    if (auto it = neutral_.find(key); it != neutral_.end()) return it->second;
    bool neutral = false;
    const std::u16string a = (*display)(first), b = (*display)(second);
    if (a.size() == 1 && b.size() == 1) {
        if (a[0] == u'\t' || b[0] == u'\t') {
            // A tab's advance is set by the stops alone, and the stops move with the piece.
            neutral = true;
        } else {
            const RectF unbounded{0, 0, 0, 0};
            auto both = MeasureTextCells(cr, a + b, *font, *format, unbounded);
            auto one = MeasureTextCells(cr, a, *font, *format, unbounded);
            auto two = MeasureTextCells(cr, b, *font, *format, unbounded);
            neutral = both && one && two && both->baseline == std::max(one->baseline, two->baseline) &&
                      SameCell(both->cells[0], both->baseline, one->cells[0], one->baseline, 0) &&
                      SameCell(both->cells[1], both->baseline, two->cells[0], two->baseline, RightEdge(one->cells)) &&
                      SameInk(a, b, RightEdge(one->cells), both->height, *font, *format);
        }
    }
    neutral_.emplace(key, neutral);
    return neutral;
}

TextFormat PieceFormat(const TextFormat& format, float left) {
    const std::vector<float>& given = format.TabStops();
    if (left == 0 || given.empty()) return format;
    // The stops as the line has them: each given distance in turn, then the
    // last distance again and again.
    std::vector<double> stops;
    double pos = format.TabOffset();
    for (float s : given) stops.push_back(pos += s);
    if (stops.size() == 1) stops.push_back(stops[0] + given[0]);
    const double gap = stops.back() - stops[stops.size() - 2];
    if (gap <= 0) return format;
    std::vector<double> moved;
    for (double s : stops)
        if (s >= left) moved.push_back(s - left);
    double next = stops.back();
    if (next < left) next += std::ceil((left - next) / gap) * gap;
    else next += gap;
    while (moved.size() < 2) {
        moved.push_back(next - left);
        next += gap;
    }
    std::vector<float> distances;
    double before = 0;
    for (double m : moved) {
        distances.push_back(static_cast<float>(m - before));
        before = m;
    }
    TextFormat out = format;
    out.SetTabStops(0, std::move(distances));
    return out;
}

void LinePieces::Insert(std::size_t at, std::size_t bytes) {
    if (pieces_.empty() || bytes == 0) return;
    std::size_t i = 0;
    while (i + 1 < pieces_.size() && at > End(i)) ++i;
    pieces_[i].length += bytes;
    pieces_[i].measured = false;
    for (std::size_t j = i + 1; j < pieces_.size(); ++j) pieces_[j].start += bytes;
}

void LinePieces::Erase(std::size_t from, std::size_t to) {
    if (pieces_.empty() || to <= from) return;
    std::size_t a = 0;
    while (a + 1 < pieces_.size() && End(a) <= from) ++a;
    std::size_t b = a;
    while (b + 1 < pieces_.size() && pieces_[b + 1].start < to) ++b;
    const std::size_t removed = to - from;
    pieces_[a].length = End(b) - removed - pieces_[a].start;
    pieces_[a].measured = false;
    pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(a) + 1,
                  pieces_.begin() + static_cast<std::ptrdiff_t>(b) + 1);
    for (std::size_t j = a + 1; j < pieces_.size(); ++j) pieces_[j].start -= removed;
}

bool LinePieces::MayCut(std::string_view line, std::size_t from, std::size_t cut, PieceCutter& cutter) const {
    if (cut <= from || cut >= line.size()) return false;
    CharacterWalk walk(line, from);
    for (;;) {
        const std::size_t end = walk.At() + walk.Length();
        if (end > cut) return false;
        if (end == cut) return walk.Clean() && CutBetween(line, walk, cutter);
        walk.Next();
    }
}

std::vector<LinePieces::Piece> LinePieces::CutRange(std::string_view line, std::size_t from, std::size_t to,
                                                    PieceCutter& cutter) const {
    std::vector<Piece> out;
    std::size_t start = from, characters = 0;
    for (CharacterWalk walk(line, from); walk.At() < to; walk.Next()) {
        ++characters;
        const std::size_t end = walk.At() + walk.Length();
        if (characters >= kTarget && end < to && walk.Clean() && CutBetween(line, walk, cutter)) {
            out.push_back({start, end - start});
            start = end;
            characters = 0;
        }
    }
    out.push_back({start, to - start});
    return out;
}

void LinePieces::MeasurePiece(Piece& p, std::string_view line, PieceCutter& cutter) const {
    const std::u16string shown = (*cutter.display)(line.substr(p.start, p.length));
    std::optional<TextCells> cells =
        MeasureTextCells(cutter.cr, shown, *cutter.font, PieceFormat(*cutter.format, p.x), RectF{0, 0, 0, 0});
    p.measured = true;
    p.laid_out_at = p.x;
    p.has_tab = shown.find(u'\t') != std::u16string::npos;
    if (!cells) {
        p.cells.assign(shown.size(), std::nullopt);
        p.width = p.baseline = 0;
        return;
    }
    p.cells = std::move(cells->cells);
    p.width = RightEdge(p.cells);
    p.baseline = cells->baseline;
}

void LinePieces::Measure(std::string_view line, PieceCutter& cutter) {
    if (pieces_.empty()) pieces_ = CutRange(line, 0, line.size(), cutter);
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        if (pieces_[i].measured) continue;
        // Edges an edit left where the line may no longer be cut join their neighbours.
        while (i > 0 && !MayCut(line, pieces_[i - 1].start, pieces_[i].start, cutter)) {
            pieces_[i - 1].length += pieces_[i].length;
            pieces_[i - 1].measured = false;
            pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(i));
            --i;
        }
        while (i + 1 < pieces_.size() && !MayCut(line, pieces_[i].start, pieces_[i + 1].start, cutter)) {
            pieces_[i].length += pieces_[i + 1].length;
            pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        }
        if (pieces_[i].length > kLongest) {
            std::vector<Piece> parts = CutRange(line, pieces_[i].start, End(i), cutter);
            if (parts.size() > 1) {
                pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(i));
                pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(i), parts.begin(), parts.end());
                i += parts.size() - 1;
            }
        }
    }
    // Left to right: a piece with a tab that moved is laid out again where it now stands.
    float x = 0, baseline = 0;
    std::size_t units = 0;
    for (Piece& p : pieces_) {
        p.x = x;
        if (!p.measured || (p.has_tab && p.laid_out_at != x)) MeasurePiece(p, line, cutter);
        p.first_unit = units;
        units += p.cells.size();
        x += p.width;
        baseline = std::max(baseline, p.baseline);
    }
    width_ = x;
    baseline_ = baseline;
}

std::size_t LinePieces::Units() const {
    return pieces_.empty() ? 0 : pieces_.back().first_unit + pieces_.back().cells.size();
}

std::optional<RectF> LinePieces::Cells(std::size_t first, std::size_t count) const {
    const std::size_t last = std::min(first + count, Units());
    if (first >= last) return std::nullopt;
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), first,
                               [](std::size_t u, const Piece& p) { return u < p.first_unit; });
    std::optional<RectF> bounds;
    for (--it; it != pieces_.end() && it->first_unit < last; ++it) {
        const std::size_t from = std::max(first, it->first_unit) - it->first_unit;
        const std::size_t to = std::min(last - it->first_unit, it->cells.size());
        for (std::size_t u = from; u < to; ++u) {
            if (!it->cells[u]) continue;
            // The pieces share the line's baseline: the lowest of theirs.
            const RectF cell = it->cells[u]->Offset(it->x, baseline_ - it->baseline);
            bounds = bounds ? bounds->Union(cell) : cell;
        }
    }
    return bounds;
}

void LinePieces::Draw(cairo_t* cr, std::string_view line, const DisplayOf& display, const Font& font,
                      const TextFormat& format, Argb colour, float left, float top, float from_x,
                      float to_x) const {
    // A glyph may reach a little past its advance: an em of margin either side.
    const float margin = std::max(2 * baseline_, 16.0f);
    for (const Piece& p : pieces_) {
        if (p.x + p.width < from_x - margin) continue;
        if (p.x > to_x + margin) break;
        const RectF at{left + p.x, top + baseline_ - p.baseline, 0, 0};
        DrawText(cr, at, display(line.substr(p.start, p.length)), font, colour, PieceFormat(format, p.x));
    }
}

}  // namespace vidmora::toolkit
