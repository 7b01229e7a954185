// Image lists and the icon conversion they use: cutting strips into cells,
// decoding pictures, replacing and removing, and where icons get their
// transparency from.
#include "toolkit/controls/image_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/toolkit/canvas.h"
#include "tests/toolkit/control_pictures.h"

namespace vidmora::toolkit::testing {
namespace {

// A strip of cells of the given width, each a solid colour of the list.
SurfacePtr Strip(int cell_width, int height, const std::vector<Argb>& colours) {
    // The strip is one cell wide per colour, so three colours at cell width 4 and height 3 give a
    // 12 x 3 surface.
    SurfacePtr s = MakeArgbSurface(cell_width * static_cast<int>(colours.size()), height);
    ContextPtr cr = MakeGraphics(s.get());
    // Cell i covers x from i * cell_width up to the next cell, filled with colours[i].
    for (std::size_t i = 0; i < colours.size(); ++i)
        ClearRect(cr.get(), MakeRectF(static_cast<int>(i) * cell_width, 0, cell_width, height), colours[i]);
    return s;
}

// The icon is square with size * size pixels, all of one colour; the mask is passed through
// unchanged, and the default empty mask means no mask.
Icon SolidIcon(int size, std::uint32_t colour, std::vector<std::uint8_t> mask = {}) {
    return Icon{size, size, std::vector<std::uint32_t>(static_cast<std::size_t>(size * size), colour),
                std::move(mask)};
}

TEST(ImageList, CreatedEmptyWithItsIconSize) {
    ImageList list;
    // A zero width is refused, so the list is still not created and AddBitmap returns -1.
    EXPECT_FALSE(list.CreateImageList(0, 23));
    EXPECT_EQ(list.AddBitmap(Strip(4, 4, {0xFFFF0000}).get()), -1) << "no list yet";
    ASSERT_TRUE(list.CreateImageList(23, 23));
    EXPECT_EQ(list.IconWidth(), 23);
    EXPECT_EQ(list.IconHeight(), 23);
    EXPECT_EQ(list.Count(), 0);
    // A new list starts with opaque white as its background colour.
    EXPECT_EQ(list.BackgroundColour(), 0xFFFFFFFFu);
    list.Destroy();
    EXPECT_FALSE(list.created());
}

TEST(ImageList, StripsAreCutIntoIconCells) {
    ImageList list;
    ASSERT_TRUE(list.CreateImageList(4, 3));
    // The 12 x 3 strip is cut into three 4 x 3 cells, and AddBitmap returns the index of the first
    // cell it added.
    EXPECT_EQ(list.AddBitmap(Strip(4, 3, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF}).get()), 0);
    // Narrower and taller than a cell: one image, cut to the icon size.
    EXPECT_EQ(list.AddBitmap(Strip(2, 9, {0xFFFFFFFF}).get()), 3);
    // Three cells from the first strip plus one from the second; the second AddBitmap returned 3,
    // the count before it.
    ASSERT_EQ(list.Count(), 4);
    Argb expected[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ImageWidth(list.Image(i)), 4u);
        EXPECT_EQ(ImageHeight(list.Image(i)), 3u);
        // Pixel (1, 2) lies inside every source, including the 2-wide one, so each image shows its
        // own colour there.
        EXPECT_EQ(PixelAt(list.Image(i), 1, 2), expected[i]) << "image " << i;
    }
    EXPECT_EQ(PixelAt(list.Image(3), 3, 0), 0u) << "missing parts stay transparent";
    // Indices past the end and negative indices both give null.
    EXPECT_EQ(list.Image(4), nullptr);
    EXPECT_EQ(list.Image(-1), nullptr);
}

TEST(ImageList, PicturesAreDecodedAndBadBytesRefused) {
    ImageList list;
    ASSERT_TRUE(list.CreateImageList(2, 2));
    SurfacePtr two = Strip(2, 2, {0xFF102030, 0xFF405060});
    // The PNG holds a 4 x 2 strip, which decodes and is cut into two 2 x 2 images starting at
    // index 0.
    EXPECT_EQ(list.AddPicture(PngBytesOf(two.get())), 0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(PixelAt(list.Image(1), 0, 0), 0xFF405060u);
    std::vector<std::uint8_t> garbage = {1, 2, 3, 4, 5};
    // Bytes that do not decode give -1 and leave the list as it was.
    EXPECT_EQ(list.AddPicture(garbage), -1);
    EXPECT_EQ(list.Count(), 2);
}

TEST(ImageList, ReplaceAndRemoveByIndex) {
    ImageList list;
    ASSERT_TRUE(list.CreateImageList(2, 2));
    list.AddBitmap(Strip(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF}).get());
    // Index 1 exists among the three images; index 3 equals the count and is refused.
    EXPECT_TRUE(list.ReplaceBitmap(1, Strip(2, 2, {0xFFFFFFFF}).get()));
    EXPECT_FALSE(list.ReplaceBitmap(3, Strip(2, 2, {0xFFFFFFFF}).get()));
    EXPECT_EQ(list.ReplaceIcon(0, SolidIcon(2, 0xFF123456)), 0);
    // With -1 the icon goes at the end, so the returned index is the count before it, 3.
    EXPECT_EQ(list.ReplaceIcon(-1, SolidIcon(2, 0xFF654321)), 3) << "-1 appends";
    // 7 is past the end and is not taken as an append.
    EXPECT_EQ(list.ReplaceIcon(7, SolidIcon(2, 0xFF654321)), -1);
    Argb after_replace[] = {0xFF123456, 0xFFFFFFFF, 0xFF0000FF, 0xFF654321};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(PixelAt(list.Image(i), 0, 0), after_replace[i]) << i;
    // Removing index 1 moves the later images down, so blue goes from index 2 to index 1.
    EXPECT_TRUE(list.Remove(1));
    EXPECT_EQ(PixelAt(list.Image(1), 0, 0), 0xFF0000FFu);
    EXPECT_FALSE(list.Remove(5));
    // -1 removes every image, leaving a count of 0.
    EXPECT_TRUE(list.Remove(-1));
    EXPECT_EQ(list.Count(), 0);
}

TEST(ImageList, DrawPutsTheImageAtThePoint) {
    ImageList list;
    ASSERT_TRUE(list.CreateImageList(3, 3));
    list.AddBitmap(Strip(3, 3, {0xFF00FF00}).get());
    Canvas canvas(10, 10);
    // A 3 x 3 image drawn at (4, 5) covers edges 4 to 7 across and 5 to 8 down.
    list.Draw(canvas.g(), 0, 4, 5);
    list.Draw(canvas.g(), 9, 0, 0);  // no such image: nothing
    EXPECT_EQ(canvas.Covered(), (EdgeRect{4, 5, 7, 8}));
    EXPECT_EQ(canvas.At(5, 6), 0xFF00FF00u);
}

// Each case uses a 2 x 2 icon of one colour; mask byte 0 belongs to pixel (0, 0) and byte 1 to
// pixel (1, 0).
TEST(IconToImage, AlphaComesFromTheColourBitmapOrElseTheMask) {
    struct Case {
        const char* name;
        std::uint32_t colour;
        std::vector<std::uint8_t> mask;
        Argb first;   // pixel (0, 0)
        Argb second;  // pixel (1, 0)
    } cases[] = {
        {"own alpha kept, mask ignored", 0x80FF0000, {1, 0, 0, 0}, 0x80FF0000, 0x80FF0000},
        {"no alpha: opaque except the mask", 0x0000FF00, {1, 0, 0, 0}, 0, 0xFF00FF00},
        {"no alpha and no mask: opaque", 0x000000FF, {}, 0xFF0000FF, 0xFF0000FF},
    };
    for (const Case& c : cases) {
        SurfacePtr image = IconToImage(SolidIcon(2, c.colour, c.mask));
        ASSERT_TRUE(image) << c.name;
        // NearColour allows a small difference, so pixels with partial alpha such as 0x80 need not
        // come back bit for bit.
        EXPECT_TRUE(NearColour(PixelAt(image.get(), 0, 0), c.first)) << c.name;
        EXPECT_TRUE(NearColour(PixelAt(image.get(), 1, 0), c.second)) << c.name;
    }
    // An empty icon gives no image.
    EXPECT_FALSE(IconToImage(Icon{}));
    // A 4 x 4 icon needs 16 pixels, and only 3 are given.
    EXPECT_FALSE(IconToImage(Icon{4, 4, std::vector<std::uint32_t>(3, 0xFFFFFFFF), {}})) << "too few pixels";
}

}  // namespace
}  // namespace vidmora::toolkit::testing
