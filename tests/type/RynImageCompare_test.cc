// Comparing images by their pixels (with a tolerance, across formats) and telling empty images.
#include <gtest/gtest.h>

#include <vector>

#include "RynImageTestSupport.h"
#include "RynLog.h"

namespace {

using ryn::test::HeldImage;
using ryn::test::makeBgraImage;
using ryn::test::solidBgra;

// Tests image comparison by pixels and the empty check, using BGRA images from makeBgraImage and
// one-channel images built from caller buffers. Equality compares channels within a tolerance,
// which is 0 for RynImage_areEqual. Different sizes, a null on one side, or any channel past the
// tolerance make two images unequal, while two nulls are equal. Images over the same texture are
// equal without reading any pixels. With debug logging on, a difference is logged with its pixel
// and both colours.
class RynImageCompareTest : public ryn::test::ImageTest {};

TEST_F(RynImageCompareTest, EqualityWithinATolerance) {
    std::vector<uint8_t> pixels = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 128, 0, 0, 0, 0};
    std::vector<uint8_t> offByOne = pixels;
    // Byte 9 is the green of the third pixel, raised by one.
    offByOne[9] += 1;
    std::vector<uint8_t> offByThree = pixels;
    // Byte 3 is the first pixel's alpha, lowered from 255 to 252.
    offByThree[3] -= 3;
    HeldImage a(makeBgraImage(pixels, 2, 2));
    HeldImage same(makeBgraImage(pixels, 2, 2));
    HeldImage one(makeBgraImage(offByOne, 2, 2));
    HeldImage three(makeBgraImage(offByThree, 2, 2));
    HeldImage otherShape(makeBgraImage(pixels, 4, 1));

    EXPECT_TRUE(RynImage_areEqual(a.get(), same.get()));
    EXPECT_FALSE(RynImage_areEqual(a.get(), one.get()));
    EXPECT_TRUE(RynImage_areEqualWithinTolerance(a.get(), one.get(), 1));
    // A difference of 3 fails at tolerance 2 and passes at 3, so the bound is inclusive.
    EXPECT_FALSE(RynImage_areEqualWithinTolerance(a.get(), three.get(), 2));
    EXPECT_TRUE(RynImage_areEqualWithinTolerance(three.get(), a.get(), 3));
    EXPECT_FALSE(RynImage_areEqual(a.get(), otherShape.get())) << "same bytes, other size";
    EXPECT_TRUE(RynImage_areEqual(nullptr, nullptr));
    EXPECT_FALSE(RynImage_areEqual(a.get(), nullptr));
    EXPECT_FALSE(RynImage_areEqual(nullptr, a.get()));
}

TEST_F(RynImageCompareTest, AnImageEqualsItselfWithoutReadingPixels) {
    GLuint texture = 0;
    RynGlContext_perform([&](RynGlContext context) {
        // Storage, no contents: reading it would give undefined pixels.
        texture =
            RynGlTexturePool_use(context, RynGlTexturePool_Allocate, GL_TEXTURE_2D, GL_RGBA, 3, 3, GL_BGRA, nullptr);
    });
    HeldImage image(RynImage_make(texture, GL_RGBA, 3, 3));
    HeldImage sameTexture(RynImage_make(texture, GL_RGBA, 3, 3));
    EXPECT_TRUE(RynImage_areEqual(image.get(), image.get()));
    EXPECT_TRUE(RynImage_areEqual(image.get(), sameTexture.get()));
    // cpuBuffers stays null, so equality was settled by the shared texture alone.
    EXPECT_EQ(image->cpuBuffers, nullptr) << "no pixels were read";
}

TEST_F(RynImageCompareTest, AColorImageEqualsAOneChannelImageOfTheSameGreys) {
    const std::vector<uint8_t> greys = {0, 64, 200, 255};
    std::vector<uint8_t> bgra;
    for (uint8_t grey : greys)
        bgra.insert(bgra.end(), {grey, grey, grey, 255});
    HeldImage color(makeBgraImage(bgra, 2, 2));
    HeldImage gray(RynImage_makeFromBuffer(ryn::test::heapCopy(greys), GL_LUMINANCE, 2, 2, RynImageColorDepth_8, free));
    ASSERT_NE(gray.get(), nullptr);
    EXPECT_EQ(gray->glInternalFormat, static_cast<GLenum>(GL_LUMINANCE8));
    // The one-channel image compares as grey, its byte standing for red, green and blue, in either
    // argument order.
    EXPECT_TRUE(RynImage_areEqual(color.get(), gray.get()));
    EXPECT_TRUE(RynImage_areEqual(gray.get(), color.get()));

    bgra[4 * 2 + 1] = 190;  // the third pixel's green no longer matches its grey of 200
    HeldImage tinted(makeBgraImage(bgra, 2, 2));
    EXPECT_FALSE(RynImage_areEqual(tinted.get(), gray.get()));
    // Green 190 against grey 200 differs by 10, so tolerance 9 fails and 10 passes.
    EXPECT_FALSE(RynImage_areEqualWithinTolerance(gray.get(), tinted.get(), 9));
    EXPECT_TRUE(RynImage_areEqualWithinTolerance(gray.get(), tinted.get(), 10));
}

TEST_F(RynImageCompareTest, DifferencesAreLoggedWithTheirPixelWhenDebugging) {
    HeldImage a(makeBgraImage(solidBgra({1, 2, 3, 4}, 3, 2), 3, 2));
    std::vector<uint8_t> changed = solidBgra({1, 2, 3, 4}, 3, 2);
    changed[4 * 4 + 2] = 9;  // red of pixel (1, 1)
    HeldImage b(makeBgraImage(changed, 3, 2));
    // Debug logging is on only around the comparison, so the other tests log as before.
    RynLog_setDebugEnabled(true);
    std::string log = ryn::test::logOf([&] { EXPECT_FALSE(RynImage_areEqual(a.get(), b.get())); });
    RynLog_setDebugEnabled(false);
    // The log gives channels as RGBA, so the BGRA bytes 1, 2, 3, 4 appear as 3, 2, 1, 4, and the
    // changed red reads 9.
    EXPECT_NE(log.find("Difference found at pixel coordinate (1,1): abs(3 - 9) > 0 (RGBA 3,2,1,4 vs 9,2,1,4)"),
              std::string::npos)
        << log;
}

TEST_F(RynImageCompareTest, EmptyMeansEveryAlphaIsZero) {
    HeldImage clear(makeBgraImage(solidBgra({9, 9, 9, 0}, 4, 4), 4, 4));
    std::vector<uint8_t> oneVisible = solidBgra({0, 0, 0, 0}, 4, 4);
    // Byte 63 is the alpha of the sixteenth and last pixel, set to 1.
    oneVisible[4 * 15 + 3] = 1;
    HeldImage almost(makeBgraImage(oneVisible, 4, 4));
    HeldImage gray(
        RynImage_makeFromBuffer(ryn::test::heapCopy({0, 0}), GL_LUMINANCE, 2, 1, RynImageColorDepth_8, free));
    EXPECT_TRUE(RynImage_isEmpty(clear.get()));
    EXPECT_FALSE(RynImage_isEmpty(almost.get()));
    EXPECT_FALSE(RynImage_isEmpty(gray.get())) << "black but opaque";
    EXPECT_TRUE(RynImage_isEmpty(nullptr));
}

}  // namespace
