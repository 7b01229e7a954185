// What the control classes of this folder share for their properties: the
// bytes pictures are kept as, and the get/set accessor that repaints.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "toolkit/core/control.h"

namespace vidmora::toolkit {

// A picture file as given (PNG, JPEG, GIF), decoded when drawn.
using ImageBytes = std::vector<std::uint8_t>;

// Every property setter shows the new look at once: stores the value,
// repaints the control, and returns the value held.
template <class T>
T SetAndRepaint(Control& control, T& field, const std::optional<T>& set) {
    if (set) {
        field = *set;
        control.Paint();
    }
    return field;
}

// The same for properties that only store.
template <class T>
T SetOnly(T& field, const std::optional<T>& set) {
    if (set) field = *set;
    return field;
}

}  // namespace vidmora::toolkit
