// The buttons' cells cut from a picture strip: each decodes to the very
// pixels of its part of the strip (the cut writes its own PNGs, and their
// colours must survive the trip from premultiplied and back).
#include <gtest/gtest.h>

#include <cstdlib>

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

}  // namespace
}  // namespace vidmora::app
