// Whether a host window's background is dark under a rectangle: controls
// with automatic text colour draw white text on dark ground, black on light.
#pragma once

#include "toolkit/core/geometry.h"

namespace vidmora::toolkit {

class HostWindow;

// With a background picture, more than 4 of the 9 points at 20 %, 50 % and
// 80 % of the rectangle's width and height are dark; without one, the host's
// background colour decides. False without a host.
bool IsBackgroundDark(const HostWindow* host, const RectF& r);

}  // namespace vidmora::toolkit
