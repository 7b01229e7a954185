/*
 * Turns encoded picture bytes into cairo image surfaces by way of gdk-pixbuf, wrapping them in
 * Image objects of one or more frames. Animated pictures are kept frame by frame, each with its
 * delay. A process-wide table of pictures decoded ahead is filled by RememberDecodedImage and
 * consulted first by LoadImageFromMemory, keyed by the bytes together with the signature and
 * source options. A small GIF block walker counts frames and reads stored delays without decoding.
 * Helpers read sizes and unpremultiplied pixels back from surfaces.
 */
#include "toolkit/core/image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "toolkit/core/pango_handles.h"

namespace vidmora::toolkit {

namespace {

template <typename T>
using GPtr = GObjectPtr<T>;

// Fed to the loader ahead of the caller's bytes when PngSignature::Add is asked for.
constexpr std::uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// The pictures decoded ahead, by their bytes with the signature and source
// choice in front.
struct TransparentHash {
    using is_transparent = void;
    // Hashing a string_view lets the map be searched with a view, without building another
    // std::string.
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
struct DecodedAhead {
    // Guards the map; the any flag is read without it.
    std::mutex mutex;
    std::unordered_map<std::string, ImagePtr, TransparentHash, std::equal_to<>> pictures;
    std::atomic<bool> any{false};  // spares every later decode the look-up until then
};

DecodedAhead& Ahead() {
    static DecodedAhead ahead;
    return ahead;
}

std::string AheadKey(std::span<const std::uint8_t> bytes, PngSignature signature, ImageSource source) {
    // The two option letters in front keep the same bytes decoded with different options apart, so
    // each combination has its own entry.
    std::string key(bytes.size() + 2, '\0');
    key[0] = signature == PngSignature::Add ? 'A' : 'P';
    key[1] = source == ImageSource::Keep ? 'K' : 'C';
    std::memcpy(key.data() + 2, bytes.data(), bytes.size());
    return key;
}

// gdk-pixbuf gives straight RGB(A) bytes; cairo wants premultiplied native
// 32-bit words.
SurfacePtr SurfaceFromPixbuf(const GdkPixbuf* pixbuf) {
    int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    int srcStride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
    // Pixbufs with fewer than three channels, or empty ones, give nullptr.
    if (w <= 0 || h <= 0 || !src || channels < 3) return nullptr;
    SurfacePtr surface = MakeArgbSurface(w, h);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_surface_flush(surface.get());
    unsigned char* dst = cairo_image_surface_get_data(surface.get());
    int dstStride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < h; ++y) {
        const guchar* s = src + static_cast<std::size_t>(y) * srcStride;
        auto* d = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::size_t>(y) * dstStride);
        for (int x = 0; x < w; ++x, s += channels) {
            std::uint32_t a = alpha ? s[3] : 255;
            // Each colour is premultiplied with rounding. For example, red 200 at alpha 128
            // becomes (25600 + 127) / 255 = 100. Pixbufs without alpha are stored fully opaque.
            std::uint32_t r = (s[0] * a + 127) / 255, g = (s[1] * a + 127) / 255,
                          b = (s[2] * a + 127) / 255;
            // Each pixel is written as a native 32-bit word, so the byte order in memory follows
            // the host, as cairo's ARGB32 layout expects.
            d[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
// Every frame of an animation, composed to the full size, with its delay.
// The iterator loops forever, so the frame count comes from the GIF stream.
std::vector<Image::Frame> AnimationFrames(GdkPixbufAnimation* animation, std::size_t frameCount) {
    std::vector<Image::Frame> frames;
    GTimeVal time{0, 0};
    GPtr<GdkPixbufAnimationIter> iter(gdk_pixbuf_animation_get_iter(animation, &time));
    if (!iter) return frames;
    // A count of 0, as for data that is not a GIF, still takes one frame.
    for (std::size_t i = 0; i < std::max<std::size_t>(frameCount, 1); ++i) {
        GdkPixbuf* pixbuf = gdk_pixbuf_animation_iter_get_pixbuf(iter.get());
        if (!pixbuf) break;
        int delay = gdk_pixbuf_animation_iter_get_delay_time(iter.get());
        SurfacePtr surface = SurfaceFromPixbuf(pixbuf);
        if (!surface) break;
        frames.push_back({std::move(surface), delay < 0 ? 0 : delay});
        if (delay < 0) break;  // a still picture, or the last frame shown for ever
        // The delay is in milliseconds and the time value counts microseconds, hence the factor of
        // 1000.
        g_time_val_add(&time, static_cast<glong>(delay) * 1000);
        gdk_pixbuf_animation_iter_advance(iter.get(), &time);
    }
    return frames;
}
G_GNUC_END_IGNORE_DEPRECATIONS

// Skips a chain of GIF data sub-blocks; false when the stream ends first.
bool SkipSubBlocks(std::span<const std::uint8_t> b, std::size_t& pos) {
    while (pos < b.size()) {
        // Each sub-block is a length byte followed by that many bytes. For example, 3, x, y, z, 0
        // moves past four bytes, then meets the terminator and returns true. A length running past
        // the end leaves pos beyond the size and returns false.
        std::size_t len = b[pos++];
        if (len == 0) return true;
        pos += len;
    }
    return false;
}

}  // namespace

std::shared_ptr<Image> Image::FromSurface(SurfacePtr surface) {
    std::vector<Frame> frames;
    frames.push_back({std::move(surface), 0});
    return FromFrames(std::move(frames));
}

std::shared_ptr<Image> Image::FromFrames(std::vector<Frame> frames) {
    // Empty input, or any frame that is missing, failed or not an image surface, gives nullptr.
    // The size is taken from the first frame.
    if (frames.empty()) return nullptr;
    for (const Frame& f : frames) {
        if (!f.surface || cairo_surface_status(f.surface.get()) != CAIRO_STATUS_SUCCESS ||
            cairo_surface_get_type(f.surface.get()) != CAIRO_SURFACE_TYPE_IMAGE)
            return nullptr;
    }
    std::shared_ptr<Image> image(new Image);
    image->width_ = cairo_image_surface_get_width(frames.front().surface.get());
    image->height_ = cairo_image_surface_get_height(frames.front().surface.get());
    image->frames_ = std::move(frames);
    return image;
}

cairo_surface_t* Image::Surface(std::size_t frame) const {
    if (frames_.empty()) return nullptr;
    // An index out of range falls back to the first frame, while FrameDelay answers 0 for it.
    return (frame < frames_.size() ? frames_[frame] : frames_.front()).surface.get();
}

int Image::FrameDelay(std::size_t frame) const {
    return frame < frames_.size() ? frames_[frame].delayMs : 0;
}

namespace {

// Walks a GIF stream's blocks: one entry an image descriptor before the
// trailer, holding the delay its graphic control extension stores (in
// hundredths of a second, -1 when it has none). `anyDelay` tells whether any
// extension stored one. Stops quietly where the stream is cut short.
std::vector<int> StoredGifDelays(std::span<const std::uint8_t> b, bool& anyDelay) {
    std::vector<int> delays;
    anyDelay = false;
    // The 13 bytes skipped are the header and logical screen descriptor.
    if (b.size() < 13 || std::memcmp(b.data(), "GIF8", 4) != 0) return delays;
    std::size_t pos = 13;
    // The table holds 3 bytes for each of 2^(n+1) entries. For example, low bits 7 give 3 << 8 =
    // 768 bytes.
    if (b[10] & 0x80) pos += 3u << ((b[10] & 7) + 1);  // global colour table
    int pending = -1;                                    // the delay for the next image
    while (pos < b.size()) {
        std::uint8_t kind = b[pos++];
        if (kind == 0x3B) break;  // trailer
        if (kind == 0x21) {       // extension: label, then sub-blocks
            if (pos >= b.size()) break;
            std::uint8_t label = b[pos++];
            // Graphic control extension: size 4, flags, delay (little-endian), ...
            if (label == 0xF9 && pos + 4 < b.size() && b[pos] == 4) {
                pending = b[pos + 2] | (b[pos + 3] << 8);
                anyDelay = true;
            }
            if (!SkipSubBlocks(b, pos)) break;
        } else if (kind == 0x2C) {  // image descriptor
            if (pos + 9 > b.size()) break;
            std::uint8_t packed = b[pos + 8];
            pos += 9;
            if (packed & 0x80) pos += 3u << ((packed & 7) + 1);  // local colour table
            ++pos;                                              // LZW minimum code size
            delays.push_back(pending);
            // Each delay belongs only to the next image, so an image without its own extension
            // records -1.
            pending = -1;
            if (!SkipSubBlocks(b, pos)) break;
        } else {
            // Any other block byte ends the walk with the entries found so far.
            break;
        }
    }
    return delays;
}

}  // namespace

std::size_t CountGifFrames(std::span<const std::uint8_t> b) {
    bool anyDelay = false;
    return StoredGifDelays(b, anyDelay).size();
}

std::vector<int> GifFrameDelays(std::span<const std::uint8_t> b) {
    bool anyDelay = false;
    std::vector<int> delays = StoredGifDelays(b, anyDelay);
    // When no extension stored a delay, the answer is empty even though frames were counted.
    if (!anyDelay) delays.clear();
    return delays;
}

ImagePtr LoadImageFromMemory(std::span<const std::uint8_t> bytes, PngSignature signature,
                             ImageSource source) {
    if (bytes.empty()) return nullptr;
    // The table is searched only once something has been remembered. The acquire load pairs with
    // the release store in RememberDecodedImage. A hit returns the shared Image itself, not a
    // copy.
    if (DecodedAhead& ahead = Ahead(); ahead.any.load(std::memory_order_acquire)) {
        const std::string key = AheadKey(bytes, signature, source);
        std::lock_guard lock(ahead.mutex);
        if (auto found = ahead.pictures.find(std::string_view(key)); found != ahead.pictures.end()) return found->second;
    }
    GPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    GError* error = nullptr;
    bool ok = true;
    if (signature == PngSignature::Add)
        ok = gdk_pixbuf_loader_write(loader.get(), kPngSignature, sizeof kPngSignature, &error);
    if (ok) ok = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &error);
    // Closing is needed even after a failed write, or the loader complains.
    bool closed = gdk_pixbuf_loader_close(loader.get(), ok ? &error : nullptr);
    // The error is owned from here so that it is released on every return path.
    ErrorPtr owned_error(error);
    if (!ok || !closed) return nullptr;

    GdkPixbufAnimation* animation = gdk_pixbuf_loader_get_animation(loader.get());
    // Only the Keep source on a picture with more than one frame takes the animated path.
    // Everything else is decoded as one still surface.
    if (source == ImageSource::Keep && animation && !gdk_pixbuf_animation_is_static_image(animation)) {
        std::size_t count = CountGifFrames(bytes);
        return Image::FromFrames(AnimationFrames(animation, count));
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!pixbuf) return nullptr;
    SurfacePtr surface = SurfaceFromPixbuf(pixbuf);
    if (!surface) return nullptr;
    return Image::FromSurface(std::move(surface));
}

void RememberDecodedImage(std::span<const std::uint8_t> bytes, PngSignature signature, ImageSource source,
                          ImagePtr image) {
    if (bytes.empty() || !image) return;
    DecodedAhead& ahead = Ahead();
    std::lock_guard lock(ahead.mutex);
    // A later decode of the same key replaces the earlier one. The flag is raised only after the
    // entry is in place.
    ahead.pictures.insert_or_assign(AheadKey(bytes, signature, source), std::move(image));
    ahead.any.store(true, std::memory_order_release);
}

unsigned ImageWidth(const Image* image) { return image ? static_cast<unsigned>(image->Width()) : 0; }
unsigned ImageHeight(const Image* image) { return image ? static_cast<unsigned>(image->Height()) : 0; }

unsigned ImageWidth(cairo_surface_t* s) {
    // Surfaces that are missing or not image surfaces measure 0, which also makes PixelAt treat
    // every coordinate as out of range.
    if (!s || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) return 0;
    return static_cast<unsigned>(cairo_image_surface_get_width(s));
}
unsigned ImageHeight(cairo_surface_t* s) {
    if (!s || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) return 0;
    return static_cast<unsigned>(cairo_image_surface_get_height(s));
}

Argb PixelAt(cairo_surface_t* s, int x, int y) {
    if (x < 0 || y < 0 || x >= static_cast<int>(ImageWidth(s)) || y >= static_cast<int>(ImageHeight(s)))
        return 0;
    cairo_format_t format = cairo_image_surface_get_format(s);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return 0;
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::uint32_t p = reinterpret_cast<const std::uint32_t*>(
        data + static_cast<std::size_t>(y) * cairo_image_surface_get_stride(s))[x];
    // RGB24 leaves the top byte undefined, so it is forced to fully opaque.
    if (format == CAIRO_FORMAT_RGB24) return p | 0xFF000000u;
    std::uint32_t a = p >> 24;
    if (a == 0) return 0;
    if (a == 255) return p;
    // Premultiplication is undone with rounding and capped at 255. For example, alpha 128 with a
    // stored red of 100 gives (25500 + 64) / 128 = 199.
    auto unmul = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (unmul((p >> 16) & 0xFF) << 16) | (unmul((p >> 8) & 0xFF) << 8) | unmul(p & 0xFF);
}

}  // namespace vidmora::toolkit
