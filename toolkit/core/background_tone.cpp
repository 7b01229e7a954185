#include "toolkit/core/background_tone.h"

#include "toolkit/core/host_window.h"
#include "toolkit/core/image.h"
#include "toolkit/core/text_drawing.h"

namespace vidmora::toolkit {

bool IsBackgroundDark(const HostWindow* host, const RectF& r) {
    if (!host) return false;
    const Image* image = host->background_image();
    return IsBackgroundDark(image ? image->Surface() : nullptr, static_cast<ColorRef>(host->background_colour()), r);
}

}  // namespace vidmora::toolkit
