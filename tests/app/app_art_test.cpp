// The buttons' cells cut from a picture strip: each decodes to the very
// pixels of its part of the strip (the cut writes its own PNGs, and their
// colours must survive the trip from premultiplied and back).
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <utility>

#include "app/app_art.h"
#include "toolkit/core/image.h"

namespace vidmora::app {
namespace {

TEST(AppArt, EachCellDecodesToItsPartOfTheStrip) {
    // Strips with soft (half transparent) edges, of both cell widths.
    struct Case {
        const char* name;
        int cellWidth;
        std::size_t cells;
    } cases[] = {{"play", 54, 4}, {"window_close", 39, 3}, {"banner_next", 20, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toolkit::ImagePtr strip = toolkit::LoadImageFromMemory(EmbeddedPicture(c.name));
        ASSERT_TRUE(strip);
        const std::vector<PictureBytes>& cells = PictureCells(c.name, c.cellWidth);
        ASSERT_EQ(cells.size(), c.cells);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            toolkit::ImagePtr cell = toolkit::LoadImageFromMemory(cells[i]);
            ASSERT_TRUE(cell) << "cell " << i;
            ASSERT_EQ(cell->Width(), c.cellWidth);
            ASSERT_EQ(cell->Height(), strip->Height());
            int worst = 0;
            for (int y = 0; y < cell->Height(); ++y) {
                for (int x = 0; x < c.cellWidth; ++x) {
                    const toolkit::Argb a = toolkit::PixelAt(cell->Surface(), x, y);
                    const toolkit::Argb b =
                        toolkit::PixelAt(strip->Surface(), static_cast<int>(i) * c.cellWidth + x, y);
                    // Straight colour under a faint alpha is lost in any
                    // premultiplied copy; what shows is alpha times colour.
                    for (int shift : {24, 16, 8, 0}) {
                        const int alphaA = (a >> 24) & 0xFF, alphaB = (b >> 24) & 0xFF;
                        const int va = (a >> shift) & 0xFF, vb = (b >> shift) & 0xFF;
                        const int shownA = shift == 24 ? va : va * alphaA / 255;
                        const int shownB = shift == 24 ? vb : vb * alphaB / 255;
                        worst = std::max(worst, std::abs(shownA - shownB));
                    }
                }
            }
            EXPECT_LE(worst, 2) << "cell " << i;
        }
    }
}

// The start-up worker cuts and decodes the strips while the UI thread asks
// for the same ones: both get one cut, and every remembered picture is its
// own cell's.
TEST(AppArt, StartArtBesideTheUiThreadGivesTheSameCellsAndTheirOwnPictures) {
    constexpr std::pair<const char*, int> kStrips[] = {
        {"search_button", 100}, {"play", 54}, {"quality_high", 80}, {"window_close", 39}};
    std::vector<const std::vector<PictureBytes>*> asked;
    {
        StartArt art;
        for (const auto& [name, cellWidth] : kStrips) asked.push_back(&PictureCells(name, cellWidth));
    }
    for (std::size_t s = 0; s < std::size(kStrips); ++s) {
        SCOPED_TRACE(kStrips[s].first);
        EXPECT_EQ(asked[s], &PictureCells(kStrips[s].first, kStrips[s].second)) << "cut twice";
        for (const PictureBytes& cell : *asked[s]) {
            toolkit::ImagePtr remembered = toolkit::LoadImageFromMemory(cell);
            toolkit::ImagePtr fresh =
                toolkit::LoadImageFromMemory(cell, toolkit::PngSignature::Present, toolkit::ImageSource::Keep);
            ASSERT_TRUE(remembered && fresh);
            EXPECT_EQ(remembered, toolkit::LoadImageFromMemory(cell)) << "not decoded ahead";
            ASSERT_EQ(remembered->Width(), fresh->Width());
            for (int y = 0; y < fresh->Height(); ++y)
                for (int x = 0; x < fresh->Width(); ++x)
                    ASSERT_EQ(toolkit::PixelAt(remembered->Surface(), x, y), toolkit::PixelAt(fresh->Surface(), x, y));
        }
    }
}

}  // namespace
}  // namespace vidmora::app
