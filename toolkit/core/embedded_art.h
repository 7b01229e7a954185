// Pictures built into the program: rendered from art/*.svg at build time and
// linked in as data blocks.
#pragma once

#include <cstdint>
#include <span>

namespace vidmora::toolkit {

// The frame-button strip (729 x 20) as a PNG stream without its 8-byte
// signature.
std::span<const std::uint8_t> EmbeddedFrameButtonStrip();

}  // namespace vidmora::toolkit
