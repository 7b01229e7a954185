/*
 * Lays out UTF-16 text with Pango on a cairo context, to draw it, to measure it whole, to measure
 * a character range or each character's cell, and to draw it over a glow or outline. Every entry
 * point first runs Prepare, which takes out access-key marks and maps each UTF-16 unit to a UTF-8
 * byte. Layout then builds the Pango layout: font, underlines, tab stops, wrapping, ellipsis and
 * alignment, plus the origin and clip taken from the target rectangle. The byte map is what turns
 * character positions given in UTF-16 units into Pango byte indexes. Measuring without a caller's
 * context uses a throwaway 1 x 1 surface.
 */
#include "toolkit/core/text_drawing.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "toolkit/core/drawing.h"
#include "toolkit/core/image.h"
#include "toolkit/core/pango_handles.h"
#include "text/encoding.h"

namespace vidmora::toolkit {

namespace {

using LayoutPtr = GObjectPtr<PangoLayout>;

// The text as Pango gets it: UTF-8 with the access-key marks taken out, the
// byte position of every UTF-16 unit of the original text, and the bytes of
// the letters to underline.
struct PreparedText {
    std::string utf8;
    std::vector<int> byteOfUnit;  // size = units + 1
    std::vector<std::pair<int, int>> underlined;
};

// Walks the units once, recording for each one the byte where its output starts. With kHotkeyShow,
// u"&File" gives utf8 "File", byteOfUnit {0,0,1,2,3,4} and underlined {(0,1)}. The mark's unit
// shares the byte of the letter it marks. With kHotkeyHide the mark is still dropped but nothing
// is underlined. Any other prefix keeps every "&" as text.
PreparedText Prepare(std::u16string_view text, int hotkeyPrefix) {
    PreparedText p;
    p.byteOfUnit.assign(text.size() + 1, 0);
    bool marks = hotkeyPrefix == kHotkeyShow || hotkeyPrefix == kHotkeyHide;
    bool underlineNext = false;
    for (std::size_t i = 0; i < text.size();) {
        p.byteOfUnit[i] = static_cast<int>(p.utf8.size());
        char16_t u = text[i];
        // A "&" followed by anything other than a second "&" is a mark. It writes no byte and,
        // when marks are shown, flags the next character for underlining.
        if (marks && u == u'&' && i + 1 < text.size() && text[i + 1] != u'&') {
            underlineNext = hotkeyPrefix == kHotkeyShow;
            ++i;
            continue;
        }
        if (marks && u == u'&' && i + 1 == text.size()) {
            ++i;  // a lone "&" at the end marks nothing and is not shown
            continue;
        }
        std::size_t units = 1;
        char32_t c = u;
        // A valid high/low pair becomes one code point over two units; for example 0xD83D 0xDE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate becomes U+FFFD, so
        // the UTF-8 stays valid for Pango.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            units = 2;
        } else if (u >= 0xD800 && u < 0xE000) {
            c = 0xFFFD;
        } else if (marks && u == u'&') {
            units = 2;  // "&&" draws one "&"
        }
        int start = static_cast<int>(p.utf8.size());
        AppendUtf8(p.utf8, c);
        // The second unit of a pair, or of "&&", points at the character's first byte. A range
        // that begins on either unit therefore starts at the whole character.
        if (units == 2) p.byteOfUnit[i + 1] = start;
        if (underlineNext) {
            p.underlined.emplace_back(start, static_cast<int>(p.utf8.size()));
            underlineNext = false;
        }
        i += units;
    }
    // The end entry lets byteOfUnit[i + 1] close the byte range of the last unit.
    p.byteOfUnit[text.size()] = static_cast<int>(p.utf8.size());
    return p;
}

// x and y are where cairo_move_to puts the layout's top-left. logical holds Pango's logical
// extents converted to pixels.
struct LaidOut {
    LayoutPtr layout;
    double x = 0;           // where the layout's origin goes
    double y = 0;
    PangoRectangle logical{};  // pixels, relative to the origin
    std::optional<RectF> clip;  // where drawing is cut off
};

// Pango positions and sizes are in these units per pixel; dividing by kUnit gives pixels.
constexpr double kUnit = PANGO_SCALE;

// Pango gets a width only when it has to wrap or ellipsize. In every other case, alignment inside
// the box is done by moving the origin. Vertical line alignment is always done by moving the
// origin.
LaidOut Layout(cairo_t* cr, const PreparedText& text, const Font& font, const TextFormat& format, const RectF& r) {
    LaidOut out;
    out.layout.reset(pango_cairo_create_layout(cr));
    PangoLayout* layout = out.layout.get();
    pango_layout_set_font_description(layout, font.Description());
    pango_layout_set_text(layout, text.utf8.data(), static_cast<int>(text.utf8.size()));

    // The list takes each attribute over as it is inserted.
    AttrListPtr attrs(pango_attr_list_new());
    // The font's underline and strikeout styles become attributes with default indexes.
    if (font.Style() & kFontUnderline) pango_attr_list_insert(attrs.get(), pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font.Style() & kFontStrikeout) pango_attr_list_insert(attrs.get(), pango_attr_strikethrough_new(TRUE));
    // Access-key underlines cover only the byte range Prepare recorded for the marked character.
    for (auto [start, end] : text.underlined) {
        PangoAttribute* a = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
        a->start_index = start;
        a->end_index = end;
        pango_attr_list_insert(attrs.get(), a);
    }
    // kFormatNoFontFallback is not applied: the default family here has no
    // Chinese glyphs, and text without fallback would draw as empty boxes.
    pango_layout_set_attributes(layout, attrs.get());

    if (!format.TabStops().empty()) {
        // Two stops at least, so that Pango repeats the last distance rather
        // than multiples of the first position.
        std::vector<double> stops;
        // Positions add up from the offset. With TabOffset 10 and stops {40}, the stops become 50
        // and then 90.
        double pos = format.TabOffset();
        for (float s : format.TabStops()) stops.push_back(pos += s);
        if (stops.size() == 1) stops.push_back(stops[0] + format.TabStops()[0]);
        TabArrayPtr tabs(pango_tab_array_new(static_cast<int>(stops.size()), FALSE));
        for (std::size_t i = 0; i < stops.size(); ++i)
            pango_tab_array_set_tab(tabs.get(), static_cast<int>(i), PANGO_TAB_LEFT,
                                    static_cast<int>(stops[i] * kUnit));
        pango_layout_set_tabs(layout, tabs.get());
    }

    // A width of zero or less means there is no box: the text keeps its natural width and x stays
    // at r.left.
    bool bounded = r.width > 0;
    bool noWrap = format.Flags() & kFormatNoWrap;
    int trimming = format.Trimming();
    bool ellipsis = trimming == kTrimEllipsisCharacter || trimming == kTrimEllipsisWord || trimming == kTrimEllipsisPath;
    bool widthSet = bounded && (!noWrap || ellipsis);
    if (widthSet) {
        pango_layout_set_width(layout, static_cast<int>(r.width * kUnit));
        // Character trimming may break inside words; every other trimming breaks at words.
        pango_layout_set_wrap(layout, trimming == kTrimCharacter || trimming == kTrimEllipsisCharacter
                                          ? PANGO_WRAP_WORD_CHAR
                                          : PANGO_WRAP_WORD);
        if (ellipsis) {
            // Path ellipsis keeps both ends and puts the "…" in the middle.
            pango_layout_set_ellipsize(layout, trimming == kTrimEllipsisPath ? PANGO_ELLIPSIZE_MIDDLE
                                                                            : PANGO_ELLIPSIZE_END);
            // Wrapped text ends in "…" on the last line that fits; a no-wrap
            // text keeps one line per paragraph.
            if (!noWrap && r.height > 0) pango_layout_set_height(layout, static_cast<int>(r.height * kUnit));
        }
        PangoAlignment align = format.Align() == kAlignCenter ? PANGO_ALIGN_CENTER
                               : format.Align() == kAlignFar  ? PANGO_ALIGN_RIGHT
                                                              : PANGO_ALIGN_LEFT;
        pango_layout_set_alignment(layout, align);
    } else if (format.Align() == kAlignCenter || format.Align() == kAlignFar) {
        pango_layout_set_alignment(layout, format.Align() == kAlignCenter ? PANGO_ALIGN_CENTER : PANGO_ALIGN_RIGHT);
    }

    pango_layout_get_pixel_extents(layout, nullptr, &out.logical);
    out.x = r.left;
    out.y = r.top;
    // Box width 100, text width 60, centred: x moves right by 20. Aligned far, it moves right by
    // 40.
    if (!widthSet && bounded) {
        double spare = r.width - out.logical.width;
        if (format.Align() == kAlignCenter) out.x += spare / 2;
        if (format.Align() == kAlignFar) out.x += spare;
    }
    // Box height 30, text height 14, line-aligned far: y moves down by 16. Text taller than the
    // box gives a negative spare, so it moves up.
    if (r.height > 0) {
        double spare = r.height - out.logical.height;
        if (format.LineAlign() == kAlignCenter) out.y += spare / 2;
        if (format.LineAlign() == kAlignFar) out.y += spare;
    }

    // Clipping to the box needs both sides positive and no kFormatNoClip.
    if (!(format.Flags() & kFormatNoClip) && r.width > 0 && r.height > 0) out.clip = r;
    if ((format.Flags() & kFormatLineLimit) && r.height > 0) {
        // Only lines that fit whole are shown.
        double limit = r.top + r.height, lastBottom = r.top;
        LayoutIterPtr it(pango_layout_get_iter(layout));
        do {
            PangoRectangle line;
            pango_layout_iter_get_line_extents(it.get(), nullptr, &line);
            double bottom = out.y + (line.y + line.height) / kUnit;
            // The 0.01 tolerance keeps a line whose bottom lands on the limit, apart from
            // rounding.
            if (bottom > limit + 0.01) break;
            lastBottom = bottom;
        } while (pango_layout_iter_next_line(it.get()));
        // Reaches far past every side except the bottom. Any left and right limit comes only from
        // intersecting it with the box clip.
        RectF whole{r.left - 10000, r.top - 10000, r.width > 0 ? r.width + 20000 : 40000,
                    static_cast<float>(lastBottom - r.top + 10000)};
        out.clip = out.clip ? out.clip->Intersect(whole) : whole;
    }
    return out;
}

// A context for measuring when the caller has none.
struct MeasureContext {
    SurfacePtr surface = MakeArgbSurface(1, 1);
    ContextPtr cr = MakeGraphics(surface.get());
};

// own must outlive every use of the returned context. Each caller keeps it as a local for the
// whole call.
cairo_t* OrMeasureContext(cairo_t* cr, std::optional<MeasureContext>& own) {
    if (cr) return cr;
    own.emplace();
    return own->cr.get();
}

}  // namespace

// Returns the logical extents placed at the layout's origin. It is nullopt only for a null font.
std::optional<RectF> MeasureText(cairo_t* cr, std::u16string_view text, const Font& font, const TextFormat& format,
                                 const RectF& layout) {
    if (font.IsNull()) return std::nullopt;
    std::optional<MeasureContext> own;
    cr = OrMeasureContext(cr, own);
    // Spaces that end a line count only when the format asks for them.
    std::u16string measured(text);
    // Spaces before a line break or at the end are dropped; inner spaces are kept. u"ab  \ncd " is
    // measured as u"ab\ncd".
    if (!(format.Flags() & kFormatMeasureTrailingSpaces)) {
        std::u16string trimmed;
        std::size_t pendingSpaces = 0;
        for (char16_t c : measured) {
            if (c == u' ') {
                ++pendingSpaces;
                continue;
            }
            if (c != u'\n') trimmed.append(pendingSpaces, u' ');
            pendingSpaces = 0;
            trimmed += c;
        }
        measured = std::move(trimmed);
    }
    LaidOut l = Layout(cr, Prepare(measured, format.HotkeyPrefix()), font, format, layout);
    return RectF{static_cast<float>(l.x + l.logical.x), static_cast<float>(l.y + l.logical.y),
                 static_cast<float>(l.logical.width), static_cast<float>(l.logical.height)};
}

// The logical height of a layout with empty text, in unrounded pixels. It is 0 for a null font.
float FontHeight(const Font& font, cairo_t* cr) {
    if (font.IsNull()) return 0;
    std::optional<MeasureContext> own;
    cr = OrMeasureContext(cr, own);
    LayoutPtr layout(pango_cairo_create_layout(cr));
    pango_layout_set_font_description(layout.get(), font.Description());
    pango_layout_set_text(layout.get(), "", 0);
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    return static_cast<float>(logical.height / kUnit);
}

namespace {

// The union of the cells of the characters in bytes [startByte, endByte) of
// a laid-out text; nullopt when the range holds no character.
std::optional<RectF> CellsOfBytes(const LaidOut& l, const PreparedText& p, int startByte, int endByte) {
    std::optional<RectF> bounds;
    // Steps a whole UTF-8 character at a time. Negative widths, which index_to_pos gives for
    // right-to-left characters, are flipped so that Union gets ordinary rectangles.
    for (int b = startByte; b < endByte;) {
        PangoRectangle pos;
        pango_layout_index_to_pos(l.layout.get(), b, &pos);
        if (pos.width < 0) {
            pos.x += pos.width;
            pos.width = -pos.width;
        }
        RectF cell{static_cast<float>(l.x + pos.x / kUnit), static_cast<float>(l.y + pos.y / kUnit),
                   static_cast<float>(pos.width / kUnit), static_cast<float>(pos.height / kUnit)};
        bounds = bounds ? bounds->Union(cell) : cell;
        const char* next = g_utf8_next_char(p.utf8.data() + b);
        b = static_cast<int>(next - p.utf8.data());
    }
    return bounds;
}

}  // namespace

std::optional<RectF> MeasureCharRange(cairo_t* cr, std::u16string_view text, const Font& font,
                                      const TextFormat& format, int first, int length, const RectF& layout) {
    // Text of 5 units with first 3 and length 10 clamps last to 5. A first at or past the end, or
    // a length of zero or less, gives nullopt.
    if (font.IsNull() || first < 0 || length <= 0 || first >= static_cast<int>(text.size())) return std::nullopt;
    int last = std::min<int>(first + length, static_cast<int>(text.size()));
    std::optional<MeasureContext> own;
    cr = OrMeasureContext(cr, own);
    PreparedText p = Prepare(text, format.HotkeyPrefix());
    LaidOut l = Layout(cr, p, font, format, layout);
    // nullopt when the range holds only access-key marks
    return CellsOfBytes(l, p, p.byteOfUnit[first], p.byteOfUnit[last]);
}

std::optional<TextCells> MeasureTextCells(cairo_t* cr, std::u16string_view text, const Font& font,
                                          const TextFormat& format, const RectF& layout) {
    if (font.IsNull()) return std::nullopt;
    std::optional<MeasureContext> own;
    cr = OrMeasureContext(cr, own);
    PreparedText p = Prepare(text, format.HotkeyPrefix());
    LaidOut l = Layout(cr, p, font, format, layout);
    TextCells out;
    out.extents = RectF{static_cast<float>(l.x + l.logical.x), static_cast<float>(l.y + l.logical.y),
                        static_cast<float>(l.logical.width), static_cast<float>(l.logical.height)};
    // Trailing spaces that do not count change the extents alone.
    if (!(format.Flags() & kFormatMeasureTrailingSpaces)) {
        // The extents come from a second layout of the trimmed text. Cells, baseline and height
        // still come from the untrimmed layout l.
        if (std::optional<RectF> e = MeasureText(cr, text, font, format, layout)) out.extents = *e;
    }
    // The first line's baseline below the layout's top, in pixels; it does not include l.y.
    out.baseline = static_cast<float>(pango_layout_get_baseline(l.layout.get()) / kUnit);
    PangoRectangle logical;
    pango_layout_get_extents(l.layout.get(), nullptr, &logical);
    out.height = static_cast<float>(logical.height / kUnit);
    // Every character's cell in one walk (pango_layout_index_to_pos walks
    // the line for each character): its advance, and the top and height
    // pango_layout_index_to_pos gives every character of its run.
    std::vector<std::optional<RectF>> at_byte(p.utf8.size() + 1);
    LayoutIterPtr it(pango_layout_get_iter(l.layout.get()));
    PangoLayoutLine* current_line = nullptr;
    PangoLayoutRun* current_run = nullptr;
    PangoRectangle line{};
    do {
        const int index = pango_layout_iter_get_index(it.get());
        // Skips the iterator's final position at the end of the text.
        if (index < 0 || index >= static_cast<int>(p.utf8.size())) continue;
        PangoLayoutLine* now_line = pango_layout_iter_get_line_readonly(it.get());
        PangoLayoutRun* now_run = pango_layout_iter_get_run_readonly(it.get());
        if (now_line != current_line || now_run != current_run) {
            current_line = now_line;
            current_run = now_run;
            pango_layout_index_to_pos(l.layout.get(), index, &line);
        }
        PangoRectangle ch;
        pango_layout_iter_get_char_extents(it.get(), &ch);
        if (ch.width < 0) {
            ch.x += ch.width;
            ch.width = -ch.width;
        }
        // at_byte is filled only at each character's first byte; its other bytes stay empty.
        at_byte[index] = RectF{static_cast<float>(l.x + ch.x / kUnit), static_cast<float>(l.y + line.y / kUnit),
                               static_cast<float>(ch.width / kUnit), static_cast<float>(line.height / kUnit)};
    } while (pango_layout_iter_next_char(it.get()));
    out.cells.reserve(text.size());
    // A unit's cell is the union of the characters that start in its byte range. An access-key
    // mark, or the first unit of a surrogate pair or of "&&", has an empty range and gets nullopt.
    // The pair's second unit gets the character's cell.
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::optional<RectF> bounds;
        for (int b = p.byteOfUnit[i]; b < p.byteOfUnit[i + 1]; ++b)
            if (at_byte[b]) bounds = bounds ? bounds->Union(*at_byte[b]) : *at_byte[b];
        out.cells.push_back(bounds);
    }
    return out;
}

void DrawText(cairo_t* cr, const RectF& r, std::u16string_view text, const Font& font, Argb colour,
              const TextFormat& format) {
    // Empty text or a null font draws nothing.
    if (font.IsNull() || text.empty()) return;
    CairoStateSaver saver(cr);
    LaidOut l = Layout(cr, Prepare(text, format.HotkeyPrefix()), font, format, r);
    if (l.clip) {
        cairo_new_path(cr);
        cairo_rectangle(cr, l.clip->left, l.clip->top, std::max(0.0f, l.clip->width), std::max(0.0f, l.clip->height));
        cairo_clip(cr);
    }
    ArgbParts c = SplitArgb(colour);
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
    // pango_cairo_show_layout draws with the layout's top-left at the current point, so this puts
    // it at Layout's origin.
    cairo_move_to(cr, l.x, l.y);
    pango_cairo_show_layout(cr, l.layout.get());
}

// For w 100 and h 20, the text is drawn five times into 107 x 27, in a plus shape around (4,4).
// With scale 3 it is shrunk to 35 x 9 and stretched back over 107 x 27 at r.left - 4, r.top - 4,
// so the (4,4) copy sits on r. Scale 1 keeps full size, leaving only the one-pixel spread of the
// offsets.
void GlowText(cairo_t* cr, const RectF& r, std::u16string_view text, const Font& font, const TextFormat& format,
              Argb effectColour, int scale) {
    int w = Px(r.width), h = Px(r.height);
    if (w + 7 <= 0 || h + 7 <= 0 || scale <= 0) return;
    SurfacePtr a = MakeArgbSurface(w + 7, h + 7);
    {
        ContextPtr ca = MakeGraphics(a.get());
        static constexpr int kOffsets[5][2] = {{5, 4}, {3, 4}, {4, 3}, {4, 5}, {4, 4}};
        for (const auto& o : kOffsets)
            DrawText(ca.get(), MakeRectF(o[0], o[1], w, h), text, font, effectColour, format);
    }
    // Integer division: a surface smaller than scale in either direction draws no effect.
    int bw = (w + 7) / scale, bh = (h + 7) / scale;
    if (bw <= 0 || bh <= 0) return;
    SurfacePtr b = MakeArgbSurface(bw, bh);
    {
        ContextPtr cb = MakeGraphics(b.get());
        DrawImageStretched(cb.get(), a.get(), MakeRectF(0, 0, bw, bh));
    }
    DrawImageStretched(cr, b.get(), {r.left - 4, r.top - 4, static_cast<float>(w + 7), static_cast<float>(h + 7)});
}

void DrawTextEffect(cairo_t* cr, const RectF& rect, std::u16string_view text, const Font& font, Argb colour,
                    const TextFormat& format, int effect, std::optional<Argb> effectColour) {
    // With no colour given: white at alpha 85 behind dark text, black at alpha 75 behind light
    // text.
    Argb glow = effectColour ? *effectColour
                             : (IsDarkColour(colour) ? MakeArgb(Rgb(255, 255, 255), 85) : MakeArgb(Rgb(0, 0, 0), 75));
    // Truncated so that the effect, which works in whole pixels, and the text both use the same
    // rectangle.
    RectF r{std::trunc(rect.left), std::trunc(rect.top), std::trunc(rect.width), std::trunc(rect.height)};
    if (effect == kEffectGlow) GlowText(cr, r, text, font, format, glow, 3);
    if (effect == kEffectOutline) GlowText(cr, r, text, font, format, glow, 1);
    // The text is always drawn last, over the effect. Any other effect value draws only the text.
    DrawText(cr, r, text, font, colour, format);
}

bool IsBackgroundDark(cairo_surface_t* background, ColorRef backgroundColour, const RectF& r) {
    // With no surface, the plain colour decides.
    if (!background) return IsDarkColour(MakeArgb(backgroundColour));
    static constexpr float kPoints[3] = {0.2f, 0.5f, 0.8f};
    int dark = 0;
    for (float fy : kPoints)
        for (float fx : kPoints) {
            int x = Px(r.left + r.width * fx), y = Px(r.top + r.height * fy);
            if (IsDarkColour(PixelAt(background, x, y))) ++dark;
        }
    // Samples a 3 x 3 grid at 20, 50 and 80 percent of the rectangle. Dark means at least 5 of the
    // 9 samples are dark.
    return dark > 4;
}

}  // namespace vidmora::toolkit
