// Text measuring and drawing with Pango: plain text, character ranges, and
// text with a glow or an outline. Texts are UTF-16; character positions
// count UTF-16 units of the text as given (access-key "&" included).
#pragma once

#include <cairo.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/core/colour.h"
#include "toolkit/core/font.h"
#include "toolkit/core/geometry.h"
#include "toolkit/core/text_format.h"

namespace vidmora::toolkit {

// A layout rectangle of no width (or no height) is unbounded that way.
std::optional<RectF> MeasureText(cairo_t* cr, std::u16string_view text, const Font& font,
                                 const TextFormat& format, const RectF& layout);

// The line spacing of the font in pixels.
float FontHeight(const Font& font, cairo_t* cr = nullptr);

// The bounds of the characters first .. first + length - 1 as laid out in
// the rectangle; nullopt when the range is empty or outside the text.
std::optional<RectF> MeasureCharRange(cairo_t* cr, std::u16string_view text, const Font& font,
                                      const TextFormat& format, int first, int length, const RectF& layout);

// A text's extents (as MeasureText gives them, whole pixels), the distance
// from its top to its first baseline and its height (both not rounded), and
// the cell of every UTF-16 unit (as MeasureCharRange gives it for that unit
// alone), all from one layout of the text.
struct TextCells {
    RectF extents;
    float baseline = 0;
    float height = 0;
    std::vector<std::optional<RectF>> cells;
};
std::optional<TextCells> MeasureTextCells(cairo_t* cr, std::u16string_view text, const Font& font,
                                          const TextFormat& format, const RectF& layout);

// The text in the colour, laid out in the rectangle by the format.
void DrawText(cairo_t* cr, const RectF& r, std::u16string_view text, const Font& font, Argb colour,
              const TextFormat& format);

// The effects a caption may have. The numbers are the ones controls and
// menu items store and hand on (effect fields and TextEffect properties).
enum TextEffect : int { kEffectNone = 0, kEffectGlow = 3, kEffectOutline = 4 };

// The text with an optional glow (3) or outline (4) behind it. Without an
// effect colour: white at alpha 85 behind dark text, black at alpha 75
// behind light text. The rectangle is cut to whole pixels first.
void DrawTextEffect(cairo_t* cr, const RectF& r, std::u16string_view text, const Font& font, Argb colour,
                    const TextFormat& format, int effect, std::optional<Argb> effectColour = std::nullopt);

// The effect layer alone: the text thickened by a pixel in the effect colour
// in a picture 7 pixels larger each way, shrunk by the scale and drawn back
// enlarged at (left - 4, top - 4): scale 3 blurs it into a glow, scale 1
// keeps a sharp outline.
void GlowText(cairo_t* cr, const RectF& r, std::u16string_view text, const Font& font, const TextFormat& format,
              Argb effectColour, int scale);

// Whether the background under the rectangle is dark: with a picture, more
// than 4 of the 9 points at 20 %, 50 % and 80 % of the rectangle's width and
// height are dark; without one, the background colour decides.
bool IsBackgroundDark(cairo_surface_t* background, ColorRef backgroundColour, const RectF& r);

}  // namespace vidmora::toolkit
