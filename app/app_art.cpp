#include "app/app_art.h"

#include <cairo.h>

#include <map>
#include <string>

#include "toolkit/core/cairo_handles.h"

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

cairo_status_t WritePng(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<PictureBytes*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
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
        PictureBytes bytes;
        cairo_surface_write_to_png_stream(cell.get(), WritePng, &bytes);
        cells.push_back(std::move(bytes));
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
    static std::map<std::pair<std::string, int>, std::vector<PictureBytes>> cache;
    auto key = std::make_pair(std::string(name), cellWidth);
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    return cache.emplace(key, CutCells(EmbeddedPicture(name), cellWidth)).first->second;
}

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
