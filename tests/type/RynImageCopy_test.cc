// Images drawn from other images and from colours: copies (flipped, at forced sizes, with forced alpha), rectangle
// copies, and the colour JSON form.
#include <gtest/gtest.h>

#include <vector>

#include "RynImageTestSupport.h"

namespace {

using ryn::test::bgraPixel;
using ryn::test::expectBgra;
using ryn::test::HeldImage;
using ryn::test::logOf;
using ryn::test::makeBgraImage;

// Tests images drawn from other images: plain and flipped copies, copies at forced sizes or with
// forced alpha, rectangle-texture copies and copies back, and colour images made from a colour or
// from its JSON form. pattern() gives a 4 by 3 BGRA source in which every pixel differs, so reads
// through bgraPixel show whether a copy kept, moved or flipped pixels. A copy is a new texture
// that keeps the source's depth. A null source, or a source whose target the copier does not know,
// gives null.
class RynImageCopyTest : public ryn::test::ImageTest {};

// 4x3 opaque pixels, each different: blue x, green y.
std::vector<uint8_t> pattern() {
    // Blue steps by 60 across and green by 100 down, with red fixed at 7 and alpha at 255, so
    // pixel (3,2) is 220, 230, 7, 255.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            pixels.insert(pixels.end(),
                          {static_cast<uint8_t>(40 + 60 * x), static_cast<uint8_t>(30 + 100 * y), 7, 255});
    return pixels;
}

TEST_F(RynImageCopyTest, ACopyHasTheSamePixelsOrThemUpsideDown) {
    HeldImage source(makeBgraImage(pattern(), 4, 3));
    // Zero sizes and false flags keep the source's size, target and format.
    HeldImage copy(RynImage_makeCopy(source.get(), false, 0, 0, false));
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_NE(copy->glTextureName, source->glTextureName);
    EXPECT_EQ(copy->glTextureTarget, static_cast<GLenum>(GL_TEXTURE_2D));
    EXPECT_EQ(copy->glInternalFormat, static_cast<GLenum>(GL_RGBA));
    EXPECT_TRUE(RynImage_areEqual(copy.get(), source.get()));

    HeldImage flipped(RynImage_makeCopy(source.get(), true, 0, 0, false));
    ASSERT_NE(flipped.get(), nullptr);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            expectBgra(bgraPixel(flipped.get(), x, y), bgraPixel(source.get(), x, 2 - y), 0);
    EXPECT_EQ(RynImage_makeCopy(nullptr, false, 0, 0, false), nullptr);
}

TEST_F(RynImageCopyTest, ForcedSizesAndAlphaAndTheDepthCarryOver) {
    HeldImage opaque(RynImage_makeColorImage(RynColor{0.2f, 0.6f, 1, 1}, 4, 4));
    ASSERT_NE(opaque.get(), nullptr);
    // An opaque colour gives an RGB texture, with no alpha channel.
    EXPECT_EQ(opaque->glInternalFormat, static_cast<GLenum>(GL_RGB));

    struct Case {
        uint64_t wide, high;
        bool forceAlpha;
        uint64_t expectedWide, expectedHigh;
        GLenum internalFormat;
    };
    // A zero width or height keeps the source's 4, so 0 by 9 becomes 4 by 9. Forcing alpha turns
    // the RGB copy into RGBA.
    for (const Case &c : {Case{7, 5, false, 7, 5, GL_RGB}, Case{0, 9, false, 4, 9, GL_RGB},
                          Case{2, 0, true, 2, 4, GL_RGBA}, Case{0, 0, true, 4, 4, GL_RGBA}}) {
        SCOPED_TRACE(std::to_string(c.wide) + "x" + std::to_string(c.high) + (c.forceAlpha ? " with alpha" : ""));
        HeldImage copy(RynImage_makeCopy(opaque.get(), false, c.wide, c.high, c.forceAlpha));
        ASSERT_NE(copy.get(), nullptr);
        EXPECT_EQ(copy->pixelsWide, c.expectedWide);
        EXPECT_EQ(copy->pixelsHigh, c.expectedHigh);
        EXPECT_EQ(copy->glInternalFormat, c.internalFormat);
        for (uint64_t y = 0; y < c.expectedHigh; ++y)
            for (uint64_t x = 0; x < c.expectedWide; ++x)
                expectBgra(bgraPixel(copy.get(), x, y), {255, 153, 51, 255});
    }

    const uint16_t halves[] = {0x3800, 0x3400, 0x3C00, 0x3800};  // BGRA 0.5, 0.25, 1, 0.5
    void *pixels = malloc(sizeof halves);
    memcpy(pixels, halves, sizeof halves);
    HeldImage deep(RynImage_makeFromBuffer(pixels, GL_BGRA, 1, 1, RynImageColorDepth_16, free));
    // A 1 by 1 half-float image copied to 3 by 2 stays half float.
    HeldImage deepCopy(RynImage_makeCopy(deep.get(), false, 3, 2, false));
    ASSERT_NE(deepCopy.get(), nullptr);
    EXPECT_EQ(deepCopy->glInternalFormat, static_cast<GLenum>(GL_RGBA16F_ARB));
    const uint16_t *read = reinterpret_cast<const uint16_t *>(RynImage_getBuffer(deepCopy.get(), GL_RGBA16F_ARB));
    ASSERT_NE(read, nullptr);
    // Elements 20 to 23 are the last of the six pixels at four halves each, and they equal the
    // source pixel.
    EXPECT_EQ(std::vector<uint16_t>(read + 20, read + 24), std::vector<uint16_t>(halves, halves + 4));
}

TEST_F(RynImageCopyTest, RectangleCopiesKeepPixelsFormatAndSizeAndCopyBack) {
    HeldImage source(makeBgraImage(pattern(), 4, 3));
    HeldImage rectangle(RynImage_makeGlTextureRectangleCopy(source.get()));
    ASSERT_NE(rectangle.get(), nullptr);
    EXPECT_EQ(rectangle->glTextureTarget, static_cast<GLenum>(GL_TEXTURE_RECTANGLE));
    EXPECT_EQ(rectangle->glInternalFormat, source->glInternalFormat);
    EXPECT_EQ(rectangle->pixelsWide, 4u);
    EXPECT_EQ(rectangle->pixelsHigh, 3u);
    EXPECT_TRUE(RynImage_areEqual(rectangle.get(), source.get()));

    // Copying the rectangle copy again, or copying it back to 2D with a flip, keeps its pixels.
    // back's (3,0) is the source's (3,2).
    HeldImage again(RynImage_makeGlTextureRectangleCopy(rectangle.get()));
    EXPECT_TRUE(RynImage_areEqual(again.get(), source.get()));
    HeldImage back(RynImage_makeCopy(rectangle.get(), true, 0, 0, false));
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(back->glTextureTarget, static_cast<GLenum>(GL_TEXTURE_2D));
    expectBgra(bgraPixel(back.get(), 3, 0), bgraPixel(source.get(), 3, 2), 0);
    EXPECT_EQ(RynImage_makeGlTextureRectangleCopy(nullptr), nullptr);

    // A luminance image draws as RGB: the copy names the format it was drawn in (and goes back to the pool as such).
    HeldImage gray(
        RynImage_makeFromBuffer(ryn::test::heapCopy({10, 200}), GL_LUMINANCE, 2, 1, RynImageColorDepth_8, free));
    HeldImage grayRectangle(RynImage_makeGlTextureRectangleCopy(gray.get()));
    ASSERT_NE(grayRectangle.get(), nullptr);
    // The luminance source draws as RGB, so its rectangle copy is named GL_RGB, and each grey
    // fills all three channels with alpha 255.
    EXPECT_EQ(grayRectangle->glInternalFormat, static_cast<GLenum>(GL_RGB));
    expectBgra(bgraPixel(grayRectangle.get(), 0, 0), {10, 10, 10, 255}, 0);
    expectBgra(bgraPixel(grayRectangle.get(), 1, 0), {200, 200, 200, 255}, 0);
}

TEST_F(RynImageCopyTest, AnImageOfAnotherTargetIsntCopied) {
    // The description is filled in by hand for a 3D target. Its free callback does nothing, so
    // letting the image go frees no texture.
    ryn::image::Description description;
    description.name = 77;
    description.internalFormat = GL_RGBA;
    description.target = GL_TEXTURE_3D;
    description.pixelsWide = description.pixelsHigh = 2;
    description.freeCallback = [](RynGlTextureDescription, void *) {};
    HeldImage volume(ryn::image::make(description));
    // The copier refuses the 3D target, returns null and logs the target's name.
    std::string log = logOf([&] { EXPECT_EQ(RynImage_makeCopy(volume.get(), false, 0, 0, false), nullptr); });
    EXPECT_NE(log.find("Error: Unknown glTextureTarget GL_TEXTURE_3D"), std::string::npos) << log;
}

TEST_F(RynImageCopyTest, TheColourJsonFormIsAColourImageOfItsOwnSize) {
    HeldImage image(
        RynImage_makeFromString("{\"pixelsWide\": 4, \"pixelsHigh\": 2, \"scaleFactor\": 3, "
                                "\"color\": {\"r\": 1, \"g\": 0.5, \"b\": 0, \"a\": 1}}"));
    ASSERT_NE(image.get(), nullptr);
    // The JSON's own size is used and its scaleFactor is ignored. Colour (1, 0.5, 0, 1) reads as B
    // 0, G near 128, R 255.
    EXPECT_EQ(image->pixelsWide, 4u);
    EXPECT_EQ(image->pixelsHigh, 2u);
    EXPECT_EQ(image->scaleFactor, 1.f) << "the colour form takes no scale factor";
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            expectBgra(bgraPixel(image.get(), x, y), {0, 128, 255, 255});

    json_object *json = json_tokener_parse("{\"pixelsWide\": 4, \"pixelsHigh\": 2, \"color\": [0, 0, 1, 1]}");
    // Requested dimensions of 9 by 9 are passed in, yet the colour form keeps its own 4 by 2. The
    // image is still checked after the JSON is released.
    HeldImage requested(RynImage_makeFromJsonWithDimensions(json, 9, 9));
    json_object_put(json);
    ASSERT_NE(requested.get(), nullptr);
    EXPECT_EQ(requested->pixelsWide, 4u) << "nor the requested size";
    // A width of 0 in the colour form yields no image.
    EXPECT_EQ(RynImage_makeFromString("{\"pixelsWide\": 0, \"pixelsHigh\": 2, \"color\": [0, 0, 1, 1]}"), nullptr);
}

}  // namespace
