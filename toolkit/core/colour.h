// Colours of the toolkit. Every colour inside the toolkit is a 32-bit ARGB
// value (alpha in the top byte, then red, green, blue); callers give colours
// in the Windows COLORREF layout (red in the lowest byte, blue in the third)
// plus an alpha, and MakeArgb converts.
#pragma once

#include <cstdint>

#include "toolkit/core/geometry.h"

namespace vidmora::toolkit {

// 0x00BBGGRR, as the application and the host windows keep colours.
using ColorRef = std::uint32_t;

constexpr ColorRef Rgb(int red, int green, int blue) {
    return static_cast<ColorRef>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}

// Swaps red and blue and puts the alpha on top. 254, not 255, is the toolkit's
// opaque value: an alpha of 255 (the default) is stored as 254. 0 stays 0.
constexpr Argb MakeArgb(ColorRef rgb, int alpha = 255) {
    if (alpha >= 255) alpha = 254;
    if (alpha < 0) alpha = 0;
    return (static_cast<Argb>(alpha) << 24) | ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) |
           ((rgb >> 16) & 0xFFu);
}

struct ArgbParts {
    int alpha = 0;
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const ArgbParts&) const = default;
};

constexpr ArgbParts SplitArgb(Argb c) {
    return {static_cast<int>(c >> 24), static_cast<int>((c >> 16) & 0xFF),
            static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)};
}

constexpr Argb ArgbFromParts(int alpha, int red, int green, int blue) {
    return (static_cast<Argb>(alpha & 0xFF) << 24) | (static_cast<Argb>(red & 0xFF) << 16) |
           (static_cast<Argb>(green & 0xFF) << 8) | static_cast<Argb>(blue & 0xFF);
}

// The same colour with another alpha.
constexpr Argb WithAlpha(Argb c, int alpha) {
    return (c & 0x00FFFFFFu) | (static_cast<Argb>(alpha & 0xFF) << 24);
}

// Dark when the weighted brightness is below 192 (of 255): light text then
// reads better on it.
constexpr bool IsDarkColour(Argb c) {
    ArgbParts p = SplitArgb(c);
    return 0.299 * p.red + 0.587 * p.green + 0.114 * p.blue < 192.0;
}

}  // namespace vidmora::toolkit
