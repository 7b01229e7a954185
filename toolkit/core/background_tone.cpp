#include "toolkit/core/background_tone.h"

#include "toolkit/core/host_window.h"
#include "toolkit/core/image.h"
#include "toolkit/core/text_drawing.h"

namespace vidmora::toolkit {

bool IsBackgroundDark(const HostWindow* host, const RectF& r) {
    if (!host) return false;
    const Image* image = host->compositor().background_image();
    // A host without a colour reads as white (all bits set), as it always has.
    ColorRef colour = host->compositor().background_colour().value_or(~ColorRef{0});
    return IsBackgroundDark(image ? image->Surface() : nullptr, colour, r);
}

}  // namespace vidmora::toolkit
