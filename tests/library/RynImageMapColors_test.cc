// RynImage_mapColors: pixels recoloured by brightness through a strip of colours, mixed by amount; the cases that
// leave the image alone.
#include "RynImageMapColors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "RynGraphicsTestSupport.h"
#include "RynTestSupport.h"

namespace {

using ryn::test::bgraPixel;
using ryn::test::expectBgra;
using HeldImage = ryn::test::Held<RynImage>;

// Checks RynImage_mapColors, which takes each pixel's brightness to a position along a list of
// colours and mixes the pixel toward the colour there by an amount from 0 to 1. The tests build
// one-row images with rowImage, hold colour lists with Colors, and read results back as BGRA bytes
// with a small tolerance. They cover an amount of zero, full and half mixing, translucent pixels,
// 32-bit float depth, and the inputs for which no new image is made.
class RynImageMapColorsTest : public ryn::test::GraphicsTest {};

/// A new image of BGRA pixels in one row, 8-bit or (the bytes ÷ 255) 32-bit float.
RynImage rowImage(const std::vector<std::array<uint8_t, 4>> &pixels, RynImageColorDepth depth = RynImageColorDepth_8) {
    // The float path stores each byte divided by 255, so both depths describe the same colours and
    // the 32-bit test can expect the same bytes back.
    if (depth == RynImageColorDepth_32) {
        auto *floats = static_cast<float *>(malloc(4 * sizeof(float) * pixels.size()));
        for (size_t i = 0; i < pixels.size(); ++i)
            for (int c = 0; c < 4; ++c)
                floats[4 * i + c] = pixels[i][c] / 255.f;
        // The malloc'd buffer is passed along with free as its release function.
        return RynImage_makeFromBuffer(floats, GL_BGRA, pixels.size(), 1, RynImageColorDepth_32, free);
    }
    auto *bytes = static_cast<uint8_t *>(malloc(4 * pixels.size()));
    for (size_t i = 0; i < pixels.size(); ++i)
        std::copy(pixels[i].begin(), pixels[i].end(), bytes + 4 * i);
    return RynImage_makeFromBuffer(bytes, GL_BGRA, pixels.size(), 1, RynImageColorDepth_8, free);
}

/// Holds a new colour list for its scope.
class Colors {
public:
    // The list is retained here and released in the destructor, so it lives exactly as long as
    // this object.
    explicit Colors(std::initializer_list<RynColor> colors) : list(RynListCreate_RynColor()) {
        RynList_RynColor_retain(list);
        for (const RynColor &color : colors)
            RynListAppendValue_RynColor(list, color);
    }
    ~Colors() { RynList_RynColor_release(list); }
    RynList_RynColor get() const { return list; }

private:
    RynList_RynColor list;
};

// Colours are given as red, green, blue, alpha, so red reads back in BGRA as {0, 0, 255, 255}.
const RynColor red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};

TEST_F(RynImageMapColorsTest, AmountZeroKeepsAnOpaqueImage) {
    HeldImage image(rowImage({{10, 200, 30, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}, {90, 60, 30, 255}}));
    Colors colors({red, green, blue});
    // With an amount of 0 the pixels must match the input within one step per channel, whatever
    // the colours.
    HeldImage mapped(RynImage_mapColors(image.get(), colors.get(), 0));
    ASSERT_NE(mapped.get(), nullptr);
    EXPECT_TRUE(RynImage_areEqualWithinTolerance(mapped.get(), image.get(), 1));
}

// With three colours the strip places red at brightness 0, green at 0.5 and blue at 1.
TEST_F(RynImageMapColorsTest, AmountOneMapsBrightnessOntoTheStrip) {
    // Black, white, and a grey of brightness 0.5.
    HeldImage image(rowImage({{0, 0, 0, 255}, {255, 255, 255, 255}, {128, 128, 128, 255}}));
    Colors colors({red, green, blue});
    HeldImage mapped(RynImage_mapColors(image.get(), colors.get(), 1));
    ASSERT_NE(mapped.get(), nullptr);
    EXPECT_EQ(mapped->pixelsWide, 3u);
    expectBgra(bgraPixel(mapped.get(), 0, 0), {0, 0, 255, 255});
    expectBgra(bgraPixel(mapped.get(), 1, 0), {255, 0, 0, 255});
    // Grey 128 is brightness 128/255 ≈ 0.502, just past green, so a small share of blue mixes in;
    // tolerance 3 allows for it.
    expectBgra(bgraPixel(mapped.get(), 2, 0), {0, 255, 0, 255}, 3);

    // Halfway mixes the pixel with its colour.
    HeldImage half(RynImage_mapColors(image.get(), colors.get(), 0.5));
    // White mixed halfway with blue: B (255+255)/2 = 255, G and R (255+0)/2 = 127.5, which rounds
    // to 128.
    expectBgra(bgraPixel(half.get(), 1, 0), {255, 128, 128, 255});
}

TEST_F(RynImageMapColorsTest, TranslucentPixelsArePremultipliedOnceMore) {
    // Premultiplied white at half alpha, mapped through one colour.
    HeldImage image(rowImage({{128, 128, 128, 128}}));
    Colors single({RynColor{1, 0.5f, 0, 1}});
    HeldImage kept(RynImage_mapColors(image.get(), single.get(), 0));
    // At amount 0 every channel, alpha included, comes out near 128 × 128/255 ≈ 64.
    expectBgra(bgraPixel(kept.get(), 0, 0), {64, 64, 64, 64});
    HeldImage mapped(RynImage_mapColors(image.get(), single.get(), 1));
    // The colour (1, 0.5, 0) in BGRA is {0, 128, 255}; scaled by the pixel's alpha of about 0.5
    // this gives {0, 64, 128}, with alpha 128.
    expectBgra(bgraPixel(mapped.get(), 0, 0), {0, 64, 128, 128});
}

TEST_F(RynImageMapColorsTest, TheOutputKeepsTheInputsDepth) {
    // Black and white in float form; with two colours, black maps to red and white to blue.
    HeldImage image(rowImage({{0, 0, 0, 255}, {255, 255, 255, 255}}, RynImageColorDepth_32));
    ASSERT_EQ(RynImage_getColorDepth(image.get()), RynImageColorDepth_32);
    Colors colors({red, blue});
    HeldImage mapped(RynImage_mapColors(image.get(), colors.get(), 1));
    EXPECT_EQ(RynImage_getColorDepth(mapped.get()), RynImageColorDepth_32);
    expectBgra(bgraPixel(mapped.get(), 0, 0), {0, 0, 255, 255});
    expectBgra(bgraPixel(mapped.get(), 1, 0), {255, 0, 0, 255});
}

TEST_F(RynImageMapColorsTest, WithoutColoursOrImageNothingIsMapped) {
    HeldImage image(rowImage({{1, 2, 3, 255}}));
    Colors none({}), colors({red});
    // The heap count taken here must not change, so none of the calls below registers a new block.
    const unsigned long blocks = RynHeap_countRegistered();
    // An empty or null list returns the input image itself, not a copy.
    EXPECT_EQ(RynImage_mapColors(image.get(), none.get(), 1), image.get()) << "an empty list has no strip";
    EXPECT_EQ(RynImage_mapColors(image.get(), nullptr, 1), image.get());
    EXPECT_EQ(RynImage_mapColors(nullptr, colors.get(), 1), nullptr);
    EXPECT_EQ(RynHeap_countRegistered(), blocks);
}

}  // namespace
