/*
 * Computes the rectangles of a button's icon and caption for one layout from plain sizes, keeping
 * no state between calls. Each centred coordinate is rounded to a whole pixel. The second item of
 * a side-by-side pair is placed from the first item's rounded position.
 */
#include "toolkit/controls/icon_caption_layout.h"

#include <cmath>

namespace vidmora::toolkit {

IconCaptionPlaces PlaceIconAndCaption(IconLayout layout, Size button, Size icon, Size caption, Point offset,
                                      int gap) {
    const float W = static_cast<float>(button.width), H = static_cast<float>(button.height);
    const float iw = static_cast<float>(icon.width), ih = static_cast<float>(icon.height);
    const float tw = static_cast<float>(caption.width), th = static_cast<float>(caption.height);
    const float ox = static_cast<float>(offset.x), oy = static_cast<float>(offset.y), g = static_cast<float>(gap);
    // std::round rounds halves away from zero, so a leftover of 7.5 pixels puts the item at 8.
    auto whole = [](float v) { return std::round(v); };
    // Centred across the button's height, from the offset.
    const float icon_middle = whole(oy + (H - ih) / 2), caption_middle = whole(oy + (H - th) / 2);
    RectF i{0, 0, iw, ih};
    RectF c{0, 0, tw + 2, th + 2};
    switch (layout) {
    case IconLayout::kIconLeft:
        // Example: a 100x30 button, a 16x16 icon, a 40x14 caption, no offset and a gap of 4. The
        // pair is 60 wide, so the icon sits at (20, 7) and the caption at (40, 8), sized 42x16.
        i.left = whole(ox + (W - (iw + g + tw)) / 2);
        i.top = icon_middle;
        c.left = i.left + iw + g;
        c.top = caption_middle;
        break;
    case IconLayout::kIconRight:
        c.left = whole(ox + (W - (iw + g + tw)) / 2);
        c.top = caption_middle;
        i.left = c.left + tw + g;
        i.top = icon_middle;
        break;
    case IconLayout::kIconAbove:
        i.left = whole(ox + (W - iw) / 2);
        i.top = whole(oy + (H - ih - g - th) / 2);
        c.left = whole(ox + (W - tw) / 2);
        c.top = i.top + ih + g;
        break;
    case IconLayout::kOverlaid:
        i.left = whole(ox + (W - iw) / 2);
        i.top = icon_middle;
        c.left = whole(ox + (W - tw) / 2);
        c.top = caption_middle;
        break;
    case IconLayout::kIconAtLeftEdge:
        i.left = ox;
        i.top = icon_middle;
        c.left = i.left + iw + g;
        c.top = caption_middle;
        // The caption takes the rest of the button's width after the offset, the icon and the gap;
        // its height keeps the extra 2.
        c.width = W - iw - g - ox;
        break;
    case IconLayout::kIconAfterText:
        c.left = ox;
        c.top = caption_middle;
        c.width = W - iw - g - ox;
        i.left = c.left + c.width + g;
        i.top = icon_middle;
        break;
    case IconLayout::kIconAtTop:
        i.left = whole(ox + (W - iw) / 2);
        i.top = oy;
        c.left = whole(ox + (W - tw) / 2);
        c.top = i.top + ih + g;
        // Only this layout widens the caption by 5 instead of 2; its height still keeps the extra
        // 2.
        c.width = tw + 5;
        break;
    }
    return {i, c};
}

}  // namespace vidmora::toolkit
