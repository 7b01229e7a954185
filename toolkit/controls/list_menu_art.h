// Pictures built into the program for list views and menus: the check-box
// strip of report lists (four 17 x 17 cells: unchecked, unchecked hot,
// checked, checked hot) and the 20 x 20 check mark of checked menu rows.
// Each is decoded once, on first use.
//
// Threads: decoded and read on the UI thread only.
#pragma once

#include "toolkit/core/image.h"

namespace vidmora::toolkit {

constexpr int kCheckBoxSize = 17;
constexpr int kCheckBoxUncheckedX = 0;
constexpr int kCheckBoxCheckedX = 34;

// Null when the stored picture did not decode.
const ImagePtr& CheckBoxStrip();
const ImagePtr& MenuCheckMark();

}  // namespace vidmora::toolkit
