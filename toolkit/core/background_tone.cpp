#include "toolkit/core/background_tone.h"

#include "toolkit/core/host_window.h"
#include "toolkit/core/text_drawing.h"

namespace vidmora::toolkit {

bool IsBackgroundDark(const HostWindow* host, const RectF& r) {
    if (!host) return false;
    return IsBackgroundDark(host->background_image(), static_cast<ColorRef>(host->background_colour()), r);
}

}  // namespace vidmora::toolkit
