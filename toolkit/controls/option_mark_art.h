// The option buttons' selection marks, built into the program: a strip of
// four 17 x 17 cells (unselected, unselected hot, selected, selected hot),
// decoded once, when the first option button is made.
//
// Threads: decoded and read on the UI thread only.
#pragma once

#include <cstdint>
#include <span>

#include "toolkit/core/image.h"

namespace vidmora::toolkit {

constexpr int kOptionMarkSize = 17;

// The strip as stored: a PNG stream without its 8-byte signature.
std::span<const std::uint8_t> StoredOptionMarks();
// The decoded strip (68 x 17); null when it did not decode.
const ImagePtr& OptionMarks();

}  // namespace vidmora::toolkit
