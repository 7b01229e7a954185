// What the control classes of this folder share for their properties: the
// bytes pictures are kept as, and the get/set accessor that repaints.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "text/text.h"
#include "toolkit/core/control.h"
#include "toolkit/core/font.h"
#include "toolkit/core/image.h"

namespace vidmora::toolkit {

// A picture file as given (PNG, JPEG, GIF), decoded when drawn.
using ImageBytes = std::vector<std::uint8_t>;

// A picture kept as its bytes and decoded once, when it is set: decoding
// costs more than drawing, and buttons repaint on every hover change.
class StoredImage {
public:
    void Set(ImageBytes bytes) {
        bytes_ = std::move(bytes);
        image_ = bytes_.empty() ? nullptr : LoadImageFromMemory(bytes_);
    }
    void Clear() { Set({}); }
    const ImageBytes& bytes() const { return bytes_; }
    bool empty() const { return bytes_.empty(); }
    // Null for no bytes or bytes that do not decode.
    const ImagePtr& image() const { return image_; }

private:
    ImageBytes bytes_;
    ImagePtr image_;
};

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

// The font a control is made with: DefaultFont, unless a face, size or
// style was given (the others then come from DefaultFont, 12 pixels, regular).
Font FontFromOptions(const std::optional<Text>& face, std::optional<float> size, std::optional<int> style);
// The same font with one thing changed.
Font FontWithFace(const Font& font, const Text& face);
Font FontWithSize(const Font& font, float size);
Font FontWithStyle(const Font& font, int style);

// Whether controls made under the parent are rounded by default: unless
// the host window draws a square frame.
bool HostIsRounded(const ParentRef& parent);

}  // namespace vidmora::toolkit
