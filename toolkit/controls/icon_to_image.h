// Window and list icons as the platform hands them over, and their
// conversion into ARGB pictures for drawing.
//
// An icon carries a colour bitmap and, for icons of the older kind whose
// colour bitmap has no alpha at all, a mask that marks its transparent
// pixels. Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/core/cairo_handles.h"

namespace vidmora::toolkit {

struct Icon {
    int width = 0;
    int height = 0;
    // Straight (not premultiplied) ARGB words, row by row.
    std::vector<std::uint32_t> colour;
    // One byte a pixel, non-zero where the icon is transparent; may be empty.
    std::vector<std::uint8_t> mask;
};

// A premultiplied ARGB32 picture of the icon's size: the colour bitmap's own
// alpha when any pixel has some, else opaque pixels with the mask's
// transparency. Null for an icon without pixels or with too few of them.
SurfacePtr IconToImage(const Icon& icon);

}  // namespace vidmora::toolkit
