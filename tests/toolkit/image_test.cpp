/*
 * Tests decoding images from memory and the choices that shape it: straight-alpha PNG pixels, an
 * optional PNG signature that can be prepended before decoding, refusal of empty, garbage and
 * cut-off blocks, and a memo of images decoded ahead. The memo is keyed by bytes, signature mode
 * and source mode together. Pictures are built in memory with SamplePicture and encoded by
 * PngBytesOf, or read as test picture files. The GIF tests check that ImageSource::Keep keeps
 * every frame with its delay, while the default load keeps one. The last test runs ToolkitStartup
 * and checks the frame button strip, which is stored without its signature.
 */
#include "toolkit/core/image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/toolkit/canvas.h"
#include "tests/toolkit/control_pictures.h"
#include "toolkit/core/resources.h"

namespace vidmora::toolkit {
namespace {

using Bytes = std::vector<std::uint8_t>;


// A 3 x 2 picture: the top row red, green, blue at full alpha; the bottom row
// white at alpha 128.
SurfacePtr SamplePicture() {
    SurfacePtr s = MakeArgbSurface(3, 2);
    ContextPtr cr = MakeGraphics(s.get());
    ClearRect(cr.get(), {0, 0, 1, 1}, 0xFFFF0000);
    ClearRect(cr.get(), {1, 0, 1, 1}, 0xFF00FF00);
    ClearRect(cr.get(), {2, 0, 1, 1}, 0xFF0000FF);
    // The bottom row spans all three columns at alpha 0x80.
    ClearRect(cr.get(), {0, 1, 3, 1}, 0x80FFFFFF);
    return s;
}

Bytes JpegBytes(int w, int h, guint32 rgba) {
    std::string jpeg = testing::JpegOf(w, h, rgba, 95);
    return Bytes(jpeg.begin(), jpeg.end());
}

TEST(Images, PngDecodesWithStraightAlphaPixels) {
    SurfacePtr sample = SamplePicture();
    Bytes png = testing::PngBytesOf(sample.get());
    ImagePtr image = LoadImageFromMemory(png);
    ASSERT_TRUE(image);
    EXPECT_EQ(ImageWidth(image.get()), 3u);
    EXPECT_EQ(ImageHeight(image.get()), 2u);
    EXPECT_EQ(image->FrameCount(), 1u);
    EXPECT_EQ(PixelAt(image->Surface(), 0, 0), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(image->Surface(), 2, 0), 0xFF0000FFu);
    // The half-alpha white is compared loosely, since the decoded straight-alpha value can differ
    // slightly from 0x80FFFFFF.
    EXPECT_TRUE(testing::NearColour(PixelAt(image->Surface(), 1, 1), 0x80FFFFFF));
    // x = 3 is one past the width of 3, and PixelAt gives 0 there.
    EXPECT_EQ(PixelAt(image->Surface(), 3, 0), 0u) << "outside the picture";
}

TEST(Images, SignatureIsAddedOnlyWhenAsked) {
    SurfacePtr sample = SamplePicture();
    Bytes png = testing::PngBytesOf(sample.get());
    // The first 8 bytes of a PNG are its signature, so stripped holds the rest of the file.
    Bytes stripped(png.begin() + 8, png.end());
    EXPECT_TRUE(LoadImageFromMemory(stripped, PngSignature::Add));
    EXPECT_FALSE(LoadImageFromMemory(stripped, PngSignature::Present));
    // Add prepends the signature even when one is already there, and the doubled prefix no longer
    // parses.
    EXPECT_FALSE(LoadImageFromMemory(png, PngSignature::Add)) << "a doubled signature is no PNG";
}

TEST(Images, BadBlocksGiveNothing) {
    EXPECT_FALSE(LoadImageFromMemory({}));
    Bytes garbage = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_FALSE(LoadImageFromMemory(garbage));
    SurfacePtr sample = SamplePicture();
    Bytes png = testing::PngBytesOf(sample.get());
    // Half a PNG is cut off, so the load fails.
    png.resize(png.size() / 2);
    EXPECT_FALSE(LoadImageFromMemory(png)) << "a cut-off PNG";
    // A null image has width 0.
    EXPECT_EQ(ImageWidth(static_cast<const Image*>(nullptr)), 0u);
}

TEST(Images, PictureDecodedAheadServesOnlyItsOwnBytesSignatureAndSource) {
    // Bytes no other test decodes, and a stand-in picture the memo must
    // answer for them.
    SurfacePtr odd = MakeArgbSurface(5, 1);
    ClearRect(MakeGraphics(odd.get()).get(), {0, 0, 5, 1}, 0xFF123456);
    const Bytes png = testing::PngBytesOf(odd.get());
    const Bytes stripped(png.begin() + 8, png.end());
    // A 7 x 7 image can never come from decoding the 5 x 1 bytes, so getting it back shows the
    // memo answered.
    ImagePtr standIn = Image::FromSurface(MakeArgbSurface(7, 7));
    // Each entry matches only when the bytes, the signature mode and the source mode are all the
    // same as at load time.
    RememberDecodedImage(png, PngSignature::Present, ImageSource::Copy, standIn);
    RememberDecodedImage(stripped, PngSignature::Add, ImageSource::Keep, standIn);

    struct Case {
        const Bytes* bytes;
        PngSignature signature;
        ImageSource source;
        bool remembered;
    } cases[] = {
        {&png, PngSignature::Present, ImageSource::Copy, true},
        {&png, PngSignature::Present, ImageSource::Keep, false},
        {&stripped, PngSignature::Add, ImageSource::Keep, true},
        {&stripped, PngSignature::Add, ImageSource::Copy, false},
    };
    for (const Case& c : cases) {
        // The trace names the case by its index in the table.
        SCOPED_TRACE(static_cast<int>(&c - cases));
        ImagePtr image = LoadImageFromMemory(*c.bytes, c.signature, c.source);
        ASSERT_TRUE(image);
        EXPECT_EQ(image == standIn, c.remembered);
        // A load the memo does not answer decodes the real bytes, whose last pixel at x = 4 has
        // the fill colour.
        if (!c.remembered) EXPECT_EQ(PixelAt(image->Surface(), 4, 0), 0xFF123456u);
    }
    Bytes cut = png;
    cut.pop_back();
    // With one byte dropped the key no longer matches, so the remembered image is not returned.
    EXPECT_NE(LoadImageFromMemory(cut), standIn) << "other bytes, if only by one";
}

TEST(Images, JpegDecodes) {
    // The colour is given as RGBA, so 0x2080C0FF is expected back as ARGB 0xFF2080C0, within a
    // tolerance of 4 for JPEG loss.
    Bytes jpeg = JpegBytes(16, 8, 0x2080C0FF);
    ImagePtr image = LoadImageFromMemory(jpeg);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Width(), 16);
    EXPECT_EQ(image->Height(), 8);
    EXPECT_TRUE(testing::NearColour(PixelAt(image->Surface(), 8, 4), 0xFF2080C0, 4));
}

TEST(Images, AnimatedGifKeepsEveryFrameWithItsDelayWhenTheSourceIsKept) {
    Bytes gif = testing::ReadTestPicture("three_frames.gif");
    ASSERT_FALSE(gif.empty());
    // CountGifFrames counts the frames in the raw bytes without decoding an image.
    EXPECT_EQ(CountGifFrames(gif), 3u);
    // ImageSource::Keep keeps every frame; each frame's centre pixel and delay are checked in
    // order below.
    ImagePtr kept = LoadImageFromMemory(gif, PngSignature::Present, ImageSource::Keep);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->FrameCount(), 3u);
    EXPECT_EQ(kept->Width(), 4);
    EXPECT_EQ(kept->Height(), 3);
    Argb expected[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    int delays[] = {100, 200, 300};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(PixelAt(kept->Surface(i), 1, 1), expected[i]) << "frame " << i;
        EXPECT_EQ(kept->FrameDelay(i), delays[i]) << "frame " << i;
    }
    // With the default arguments only one frame is kept, and it shows the first frame's red.
    ImagePtr copied = LoadImageFromMemory(gif);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->FrameCount(), 1u);
    EXPECT_EQ(PixelAt(copied->Surface(), 0, 0), 0xFFFF0000u);
}

TEST(Images, StillGifIsOneFrameEitherWay) {
    Bytes gif = testing::ReadTestPicture("still.gif");
    EXPECT_EQ(CountGifFrames(gif), 1u);
    ImagePtr image = LoadImageFromMemory(gif, PngSignature::Present, ImageSource::Keep);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->FrameCount(), 1u);
    EXPECT_EQ(PixelAt(image->Surface(), 4, 1), 0xFF336699u);
    // The first 12 bytes hold no complete frame, so the count is 0.
    Bytes cut(gif.begin(), gif.begin() + 12);
    EXPECT_EQ(CountGifFrames(cut), 0u);
}

TEST(Startup, FrameButtonStripIsStoredWithoutSignatureAndDecodesTo729By20) {
    // The frame button strip is ready after ToolkitStartup, and StoredFrameButtonStrip returns the
    // bytes as stored.
    ToolkitStartup();
    std::span<const std::uint8_t> stored = StoredFrameButtonStrip();
    ASSERT_GT(stored.size(), 8u);
    // 0x89 is the first PNG signature byte, so the stored bytes start without it and loading them
    // with Present fails.
    EXPECT_NE(stored[0], 0x89) << "the signature is not stored";
    EXPECT_FALSE(LoadImageFromMemory(stored, PngSignature::Present));
    const ImagePtr& strip = FrameButtonStrip();
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->Width(), kFrameStripWidth);
    EXPECT_EQ(strip->Height(), kFrameStripHeight);
    // The close button's hover cell is drawn on a red ground.
    ArgbParts hover = SplitArgb(PixelAt(strip->Surface(), 42, 4));
    EXPECT_GT(hover.alpha, 200);
    EXPECT_GT(hover.red, 180);
    EXPECT_LT(hover.green, 60);
}

}  // namespace
}  // namespace vidmora::toolkit
