// The main window's pictures, built into the program from art/app/*.svg.
// A button's looks sit side by side in one strip (normal, hover, pressed,
// disabled); the program cuts a strip into its cells once, when a control
// is given its pictures.
//
// Thread contract: UI thread only (the cut cells are cached).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "toolkit/controls/image_button.h"

namespace vidmora::app {

using PictureBytes = std::vector<std::uint8_t>;

// The PNG of the picture named after its SVG file (without ".svg"); empty
// when there is no such picture.
std::span<const std::uint8_t> EmbeddedPicture(std::string_view name);

// The picture's cells of `cellWidth` pixels, from the left, as PNGs.
const std::vector<PictureBytes>& PictureCells(std::string_view name, int cellWidth);

// A button's looks from a strip: normal, hover, pressed and disabled, as
// many as the strip has. A strip of normal and hover alone gives the normal
// look as the pressed one too.
toolkit::ButtonImages ButtonPictures(std::string_view name, int cellWidth);

}  // namespace vidmora::app
