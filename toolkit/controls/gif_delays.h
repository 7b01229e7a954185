// The frame delays a GIF stream stores, as written: gdk-pixbuf turns a
// stored 0 into 100 ms on decoding, but an image box must tell a 0 apart
// (it either keeps it or fixes it to 10 hundredths, as its owner asks).
//
// Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vidmora::toolkit {

// One delay a frame, in hundredths of a second, from the graphic control
// extension before each image; -1 for a frame that has none. Empty when the
// bytes are not a GIF or store no delay at all.
std::vector<int> GifFrameDelays(std::span<const std::uint8_t> bytes);

}  // namespace vidmora::toolkit
