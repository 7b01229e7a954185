#include "app/app_art.h"

#include <cairo.h>
#include <png.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "toolkit/core/cairo_handles.h"
#include "toolkit/core/image.h"

// One row per picture, written by the build's generated assembler file; a
// row of zeros ends it.
struct AppArtRow {
    const char* name;
    const std::uint8_t* begin;
    const std::uint8_t* end;
};
extern "C" const AppArtRow vidmora_app_art_table[];

namespace vidmora::app {
namespace {

struct ReadCursor {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
    auto* c = static_cast<ReadCursor*>(closure);
    if (c->bytes.size() - c->at < length) return CAIRO_STATUS_READ_ERROR;
    std::copy_n(c->bytes.data() + c->at, length, data);
    c->at += length;
    return CAIRO_STATUS_SUCCESS;
}

void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<PictureBytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void FlushNothing(png_structp) {}

// A cell as PNG bytes for the button to decode. The cell lives only in
// memory and is decoded once, so it is written with the fastest compression
// and no filtering: cairo's own writer compresses hard, which cost more than
// everything else the buttons do at start.
PictureBytes EncodeCell(cairo_surface_t* cell) {
    PictureBytes bytes;
    const int width = cairo_image_surface_get_width(cell);
    const int height = cairo_image_surface_get_height(cell);
    const int stride = cairo_image_surface_get_stride(cell);
    cairo_surface_flush(cell);
    const unsigned char* data = cairo_image_surface_get_data(cell);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || !data) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // libpng reports a failure by jumping back here; nothing below owns a
    // resource the jump would leak but the row, which is a vector.
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 4);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &bytes, AppendPngBytes, FlushNothing);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // Cairo keeps premultiplied native words; PNG wants straight RGBA.
        const auto* words = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t w = words[x];
            const unsigned a = w >> 24;
            png_byte* out = &row[static_cast<std::size_t>(x) * 4];
            for (int c = 0; c < 3; ++c) {
                const unsigned v = (w >> (16 - 8 * c)) & 0xFF;
                out[c] = static_cast<png_byte>(a == 0 ? 0 : (v * 255 + a / 2) / a);
            }
            out[3] = static_cast<png_byte>(a);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

std::vector<PictureBytes> CutCells(std::span<const std::uint8_t> png, int cellWidth) {
    std::vector<PictureBytes> cells;
    ReadCursor cursor{png};
    toolkit::SurfacePtr strip(cairo_image_surface_create_from_png_stream(ReadPng, &cursor));
    if (cairo_surface_status(strip.get()) != CAIRO_STATUS_SUCCESS || cellWidth <= 0) return cells;
    const int width = cairo_image_surface_get_width(strip.get());
    const int height = cairo_image_surface_get_height(strip.get());
    for (int left = 0; left + cellWidth <= width; left += cellWidth) {
        toolkit::SurfacePtr cell(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cellWidth, height));
        cairo_t* cr = cairo_create(cell.get());
        cairo_set_source_surface(cr, strip.get(), -left, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cells.push_back(EncodeCell(cell.get()));
    }
    return cells;
}

}  // namespace

std::span<const std::uint8_t> EmbeddedPicture(std::string_view name) {
    for (const AppArtRow* row = vidmora_app_art_table; row->name; ++row)
        if (name == row->name) return {row->begin, row->end};
    return {};
}

const std::vector<PictureBytes>& PictureCells(std::string_view name, int cellWidth) {
    // A strip is cut once, by whichever thread asks first; the other waits
    // for that cut rather than making its own. Entries are never removed.
    struct Entry {
        std::once_flag cut;
        std::vector<PictureBytes> cells;
    };
    static std::mutex mutex;
    static std::map<std::pair<std::string, int>, std::unique_ptr<Entry>> cache;
    Entry* entry = nullptr;
    {
        std::lock_guard lock(mutex);
        std::unique_ptr<Entry>& slot = cache[std::make_pair(std::string(name), cellWidth)];
        if (!slot) slot = std::make_unique<Entry>();
        entry = slot.get();
    }
    std::call_once(entry->cut, [&] { entry->cells = CutCells(EmbeddedPicture(name), cellWidth); });
    return entry->cells;
}

StartArt::StartArt()
    : worker_([] {
          // In the order the panels are built: the source view, the play
          // bar, the title strip.
          constexpr std::pair<const char*, int> kStrips[] = {
              {"banner_previous", 20}, {"banner_next", 20},    {"search_button", 100},   {"next_page", 90},
              {"previous_page", 90},   {"play", 54},           {"stop", 38},             {"list", 27},
              {"fullscreen", 27},      {"speaker", 23},        {"mode_bandwidth", 136},  {"quality_standard", 80},
              {"quality_high", 80},    {"quality_super", 80},  {"source_view", 120},     {"play_link", 77},
              {"open_torrent", 77},    {"window_minimise", 39}, {"window_maximise", 39}, {"window_close", 39},
          };
          constexpr const char* kBoxes[] = {"search_bar_back", "pager_back", "link_box_frame"};
          using toolkit::ImageSource;
          using toolkit::PngSignature;
          auto decode = [](std::span<const std::uint8_t> bytes, ImageSource source) {
              toolkit::RememberDecodedImage(bytes, PngSignature::Present, source,
                                            toolkit::LoadImageFromMemory(bytes, PngSignature::Present, source));
          };
          for (const char* name : kBoxes) decode(EmbeddedPicture(name), ImageSource::Keep);
          decode(EmbeddedPicture("play_bar_back"), ImageSource::Copy);
          for (const auto& [name, cellWidth] : kStrips)
              for (const PictureBytes& cell : PictureCells(name, cellWidth)) decode(cell, ImageSource::Copy);
      }) {}

StartArt::~StartArt() = default;

toolkit::ButtonImages ButtonPictures(std::string_view name, int cellWidth) {
    const std::vector<PictureBytes>& cells = PictureCells(name, cellWidth);
    toolkit::ButtonImages images;
    if (cells.size() > 0) images.normal = cells[0];
    if (cells.size() > 1) images.hover = cells[1];
    images.pressed = cells.size() > 2 ? cells[2] : images.normal;
    if (cells.size() > 3) images.disabled = cells[3];
    images.mode = toolkit::ButtonImageMode::kStretched;
    return images;
}

}  // namespace vidmora::app
