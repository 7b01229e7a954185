// Where a button puts its icon and its caption: seven layouts of the two
// around the button's middle or along its edges, moved by an offset and
// kept apart by a gap. Shared by the image button and the option button.
//
// Stateless; safe from any thread.
#pragma once

#include "toolkit/core/geometry.h"

namespace vidmora::toolkit {

enum class IconLayout : int {
    kIconLeft = 0,        // icon, then caption; the pair centred
    kIconRight = 1,       // caption, then icon; the pair centred
    kIconAbove = 2,       // icon over caption; the pair centred
    kOverlaid = 3,        // both centred on the button
    kIconAtLeftEdge = 4,  // icon at the left edge, the caption fills the rest
    kIconAfterText = 5,   // caption at the left edge, the icon after it
    kIconAtTop = 6,       // icon at the top edge, caption below
};

struct IconCaptionPlaces {
    RectF icon;
    RectF caption;
};

// Places an icon of icon_size and a caption of caption_size (its measured
// text) on a button of button_size; every result is in whole pixels,
// relative to the button. The caption's rectangle is 2 pixels larger than
// its text unless the layout gives it the rest of the button's width.
IconCaptionPlaces PlaceIconAndCaption(IconLayout layout, Size button_size, Size icon_size, Size caption_size,
                                      Point offset, int gap);

}  // namespace vidmora::toolkit
