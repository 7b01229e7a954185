// A list of same-sized pictures, the icons of a list view's rows and
// columns. The list view takes its row height from the icon height, so a
// list of tall icons also makes taller rows.
//
// A picture added to the list is cut into cells of the icon width (a strip
// of several icons adds them all); each cell keeps the icon size, the part of
// the picture outside it cut off and missing parts left transparent.
// Indices are 0-based.
//
// Thread contract: an image list is used on one thread, the UI thread of the
// windows that draw it.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <span>
#include <vector>

#include "toolkit/controls/icon_to_image.h"
#include "toolkit/core/cairo_handles.h"
#include "toolkit/core/colour.h"
#include "toolkit/core/geometry.h"

namespace vidmora::toolkit {

class ImageList {
public:
    // 32-bit colour, the only kind the toolkit draws.
    static constexpr unsigned kColour32 = 0x20;

    ImageList() = default;
    ImageList(ImageList&&) = default;
    ImageList& operator=(ImageList&&) = default;

    // Makes an empty list of width x height icons; false for a size without pixels.
    bool CreateImageList(int width, int height, unsigned flags = kColour32);
    void Destroy();
    void RemoveAll() { images_.clear(); }
    bool created() const { return created_; }
    int IconWidth() const { return width_; }
    int IconHeight() const { return height_; }
    int Count() const { return static_cast<int>(images_.size()); }
    // White, as lists are made.
    Argb BackgroundColour() const { return background_; }

    // Each returns the index of the first image added, or -1.
    int AddBitmap(cairo_surface_t* bitmap);
    int AddIcon(const Icon& icon);
    // Decodes a picture (PNG, JPEG, GIF) and adds it as a bitmap.
    int AddPicture(std::span<const std::uint8_t> bytes);
    // Index -1 appends the icon; returns the index it went to, or -1.
    int ReplaceIcon(int index, const Icon& icon);
    bool ReplaceBitmap(int index, cairo_surface_t* bitmap);
    // Index -1 removes every image.
    bool Remove(int index);

    // The image at the index, icon-sized; null outside the list.
    cairo_surface_t* Image(int index) const;
    // Draws the image with its top-left at (x, y).
    void Draw(cairo_t* cr, int index, float x, float y, int alpha = 255) const;

private:
    // The icon-sized cell of a picture that starts at the column.
    SurfacePtr Cell(cairo_surface_t* picture, int left) const;

    bool created_ = false;
    int width_ = 0;
    int height_ = 0;
    unsigned flags_ = 0;
    Argb background_ = 0xFFFFFFFF;
    std::vector<SurfacePtr> images_;
};

}  // namespace vidmora::toolkit
