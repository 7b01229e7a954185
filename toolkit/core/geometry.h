// The toolkit's names for the program's one family of geometry types
// (platform/geometry.h), and its colour type.
#pragma once

#include <cstdint>

#include "platform/geometry.h"

namespace vidmora::toolkit {

// A colour as 0xAARRGGBB.
using Argb = std::uint32_t;

using platform::Point;
using platform::PointF;
using platform::Px;
using platform::Rect;
using platform::RectF;
using platform::Size;
using platform::ToRect;
using platform::ToRectF;

}  // namespace vidmora::toolkit
