/*
 * Embeds the file the build names as the frame-button strip and returns its bytes as a span.
 */
#include "toolkit/core/embedded_art.h"

#include "toolkit/core/embed_data.h"

VIDMORA_EMBED(vidmora_frame_strip, VIDMORA_FRAME_BUTTONS_DATA)

namespace vidmora::toolkit {

std::span<const std::uint8_t> EmbeddedFrameButtonStrip() { return VIDMORA_EMBEDDED(vidmora_frame_strip); }

}  // namespace vidmora::toolkit
