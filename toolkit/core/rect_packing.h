// Rectangles carried in one message parameter.
//
// Redraw requests travel as posted window messages; rather than allocating a
// record that a destroyed window would never free, the rectangle is packed
// into the 64-bit lparam as four signed 16-bit pixel values, rounded outwards
// (recomposing a fraction of a pixel more is harmless).
#pragma once

#include <cmath>
#include <cstdint>

#include "toolkit/core/geometry.h"
#include "toolkit/core/handles.h"

namespace vidmora::toolkit {

inline Word PackRect(const RectF& r) {
    auto clamp16 = [](double v) -> std::uint64_t {
        if (v < -32768) v = -32768;
        if (v > 32767) v = 32767;
        return static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
    };
    double l = std::floor(r.left), t = std::floor(r.top);
    double w = std::ceil(r.left + r.width) - l, h = std::ceil(r.top + r.height) - t;
    std::uint64_t v = clamp16(l) | (clamp16(t) << 16) | (clamp16(w) << 32) | (clamp16(h) << 48);
    return static_cast<Word>(v);
}

inline RectF UnpackRect(Word packed) {
    auto v = static_cast<std::uint64_t>(packed);
    auto part = [v](int shift) {
        return static_cast<float>(static_cast<std::int16_t>((v >> shift) & 0xFFFF));
    };
    return {part(0), part(16), part(32), part(48)};
}

}  // namespace vidmora::toolkit
