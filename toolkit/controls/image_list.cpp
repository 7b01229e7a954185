/*
 * Keeps a list of icon-sized ARGB surfaces. CreateImageList discards any earlier list and fixes
 * the icon size. Every Add and Replace copies an icon-sized cell of the given picture through
 * Cell, so the list owns its surfaces and does not keep the caller's bitmap. Indices address
 * images_ directly, and Draw paints a stored cell at full icon size.
 */
#include "toolkit/controls/image_list.h"

#include <algorithm>

#include "toolkit/core/drawing.h"
#include "toolkit/core/image.h"

namespace vidmora::toolkit {

bool ImageList::CreateImageList(int width, int height, unsigned flags) {
    // Destroying first means a re-creation with a bad size leaves an empty, uncreated list.
    Destroy();
    if (width <= 0 || height <= 0) return false;
    width_ = width;
    height_ = height;
    flags_ = flags;
    background_ = 0xFFFFFFFF;
    created_ = true;
    return true;
}

void ImageList::Destroy() {
    images_.clear();
    created_ = false;
    width_ = height_ = 0;
    flags_ = 0;
}

SurfacePtr ImageList::Cell(cairo_surface_t* picture, int left) const {
    // The SOURCE operator copies pixels and alpha instead of blending. Offsetting by -left puts
    // column left at the cell's origin: left 32 with width 16 copies columns 32 to 47.
    SurfacePtr cell = MakeArgbSurface(width_, height_);
    // A surface that failed to create gives null, which callers treat as failure.
    if (cairo_surface_status(cell.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    ContextPtr cr(cairo_create(cell.get()));
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr.get(), picture, -left, 0);
    cairo_rectangle(cr.get(), 0, 0, width_, height_);
    cairo_fill(cr.get());
    cairo_surface_flush(cell.get());
    return cell;
}

int ImageList::AddBitmap(cairo_surface_t* bitmap) {
    int w = static_cast<int>(ImageWidth(bitmap));
    if (!created_ || w == 0 || ImageHeight(bitmap) == 0) return -1;
    int first = Count();
    // A picture narrower than one icon still makes one image.
    int cells = std::max(1, w / width_);
    for (int i = 0; i < cells; ++i) {
        SurfacePtr cell = Cell(bitmap, i * width_);
        // Stops at the first failed cell; cells already added stay.
        if (!cell) break;
        images_.push_back(std::move(cell));
    }
    // The first new index is returned only when at least one cell went in.
    return Count() > first ? first : -1;
}

int ImageList::AddIcon(const Icon& icon) {
    SurfacePtr picture = IconToImage(icon);
    if (!created_ || !picture) return -1;
    SurfacePtr cell = Cell(picture.get(), 0);
    if (!cell) return -1;
    images_.push_back(std::move(cell));
    return Count() - 1;
}

int ImageList::AddPicture(std::span<const std::uint8_t> bytes) {
    ImagePtr picture = LoadImageFromMemory(bytes);
    return picture ? AddBitmap(picture->Surface()) : -1;
}

int ImageList::ReplaceIcon(int index, const Icon& icon) {
    // -1 appends, and the new index comes back.
    if (index == -1) return AddIcon(icon);
    SurfacePtr picture = IconToImage(icon);
    if (!picture || index < 0 || index >= Count()) return -1;
    SurfacePtr cell = Cell(picture.get(), 0);
    if (!cell) return -1;
    images_[static_cast<std::size_t>(index)] = std::move(cell);
    return index;
}

bool ImageList::ReplaceBitmap(int index, cairo_surface_t* bitmap) {
    // Only the picture's left-most cell is used.
    if (index < 0 || index >= Count() || ImageWidth(bitmap) == 0) return false;
    SurfacePtr cell = Cell(bitmap, 0);
    if (!cell) return false;
    images_[static_cast<std::size_t>(index)] = std::move(cell);
    return true;
}

bool ImageList::Remove(int index) {
    // Clears every image and reports whether the list was created.
    if (index == -1) {
        RemoveAll();
        return created_;
    }
    if (index < 0 || index >= Count()) return false;
    images_.erase(images_.begin() + index);
    return true;
}

cairo_surface_t* ImageList::Image(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return images_[static_cast<std::size_t>(index)].get();
}

void ImageList::Draw(cairo_t* cr, int index, float x, float y, int alpha) const {
    cairo_surface_t* image = Image(index);
    if (!image) return;
    // The whole cell is drawn, the same size, at (x, y).
    DrawImagePart(cr, image, MakeRectF(0, 0, width_, height_), RectF{x, y, static_cast<float>(width_), static_cast<float>(height_)},
                  alpha);
}

}  // namespace vidmora::toolkit
