// Decoded pictures: PNG, JPEG and GIF from byte blocks (gdk-pixbuf), held as
// cairo ARGB32 surfaces. An animated GIF decoded with its source kept carries
// every frame, composed to the full picture size, with its delay.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "toolkit/core/cairo_handles.h"
#include "toolkit/core/geometry.h"

namespace vidmora::toolkit {

class Image {
public:
    struct Frame {
        SurfacePtr surface;
        int delayMs = 0;  // how long the frame shows; 0 for a still picture
    };

    // Takes a surface as a one-frame picture (null when the surface is null
    // or broken).
    static std::shared_ptr<Image> FromSurface(SurfacePtr surface);
    static std::shared_ptr<Image> FromFrames(std::vector<Frame> frames);

    int Width() const { return width_; }
    int Height() const { return height_; }
    std::size_t FrameCount() const { return frames_.size(); }
    // The first frame when the index is out of range.
    cairo_surface_t* Surface(std::size_t frame = 0) const;
    int FrameDelay(std::size_t frame) const;

private:
    Image() = default;
    std::vector<Frame> frames_;
    int width_ = 0;
    int height_ = 0;
};

// Shared because a host window may borrow another host's background picture.
using ImagePtr = std::shared_ptr<Image>;

enum class PngSignature { Present, Add };
enum class ImageSource { Copy, Keep };

// Decodes a PNG, JPEG or GIF byte block; null for an empty block or one that
// does not decode. PngSignature::Add puts the 8 signature bytes in front (the
// program stores its own pictures without them). ImageSource::Copy keeps the
// first frame only; ImageSource::Keep keeps every frame of an animation with
// its delay, for animated images.
ImagePtr LoadImageFromMemory(std::span<const std::uint8_t> bytes,
                             PngSignature signature = PngSignature::Present,
                             ImageSource source = ImageSource::Copy);

// Pictures decoded ahead of need, on any thread (a program's start-up art,
// decoded on a worker while its UI thread opens the display):
// LoadImageFromMemory answers the remembered picture for the very same
// bytes, signature and source instead of decoding them again. Pictures are
// only ever read, so one may serve several controls. Thread-safe.
void RememberDecodedImage(std::span<const std::uint8_t> bytes, PngSignature signature, ImageSource source,
                          ImagePtr image);

// Pixel size; 0 for a null image or surface.
unsigned ImageWidth(const Image* image);
unsigned ImageHeight(const Image* image);
unsigned ImageWidth(cairo_surface_t* surface);
unsigned ImageHeight(cairo_surface_t* surface);

// The pixel as straight (not premultiplied) ARGB; 0 outside the surface.
Argb PixelAt(cairo_surface_t* surface, int x, int y);

// The number of frames of a GIF stream (image descriptors before the
// trailer); 0 when the bytes are not a GIF or are cut short before the first
// frame.
std::size_t CountGifFrames(std::span<const std::uint8_t> bytes);

// The frame delays a GIF stream stores, as written: gdk-pixbuf turns a
// stored 0 into 100 ms on decoding, but an image box must tell a 0 apart (it
// either keeps it or fixes it to 10 hundredths, as its owner asks). One
// delay a frame, in hundredths of a second, from the graphic control
// extension before each image; -1 for a frame that has none. Empty when the
// bytes are not a GIF or store no delay at all.
std::vector<int> GifFrameDelays(std::span<const std::uint8_t> bytes);

}  // namespace vidmora::toolkit
