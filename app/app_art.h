// The main window's pictures, built into the program from art/app/*.svg.
// A button's looks sit side by side in one strip (normal, hover, pressed,
// disabled); the program cuts a strip into its cells once, when a control
// is given its pictures.
//
// Thread contract: any thread (the cut cells are cached, and a strip is cut
// once whoever asks); StartArt belongs to the UI thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <thread>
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

// The pictures the main window shows first, cut and decoded on a worker from
// the program's start on, while the UI thread opens the display and reads
// the fonts: the panels then find them decoded (toolkit's
// RememberDecodedImage), or wait for a strip the worker is cutting. What
// the window shows is the same either way. Destruction waits for the worker.
class StartArt {
public:
    StartArt();
    ~StartArt();
    StartArt(const StartArt&) = delete;
    StartArt& operator=(const StartArt&) = delete;

private:
    std::jthread worker_;
};

}  // namespace vidmora::app
