// RynImageBlur: the kernels' weights, and the blurs' pixels under the software renderer: energy spread and kept,
// growth past the edges, one direction, masks, discs, radial blurs and rectangle textures.
#include "RynImageBlur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "RynGraphicsTestSupport.h"
#include "RynImageBlurPrivate.h"
#include "RynTestSupport.h"

namespace {

using ryn::test::bgraPixel;
using HeldImage = ryn::test::Held<RynImage>;
using HeldBlur = ryn::test::Held<RynImageBlur>;

class RynImageBlurTest : public ryn::test::GraphicsTest {};

/// A new 32-bit float luminance image (opaque), rows bottom-up.
RynImage luminanceImage(const std::vector<float> &values, uint64_t width, uint64_t height) {
    // The copy goes into a malloc'd buffer because the image is given `free` as its deallocator
    // and takes over the buffer.
    auto *pixels = static_cast<float *>(malloc(values.size() * sizeof(float)));
    std::copy(values.begin(), values.end(), pixels);
    return RynImage_makeFromBuffer(pixels, GL_LUMINANCE, width, height, RynImageColorDepth_32, free);
}

/// A black image with `value` at the pixels listed as (x, y).
RynImage dotsImage(uint64_t width, uint64_t height, std::initializer_list<std::pair<int, int>> dots, float value = 1) {
    // Values are indexed y·width + x, with y = 0 as the bottom row. Dots outside the image are not
    // checked.
    std::vector<float> values(width * height, 0);
    for (auto [x, y] : dots)
        values[y * width + x] = value;
    return luminanceImage(values, width, height);
}

/// One channel of every pixel of an image read as 32-bit floats (channel 0 blue … 3 alpha), rows bottom-up.
std::vector<float> channel(RynImage image, int which) {
    // Reads the image back as four floats per pixel. A null buffer gives an empty vector, which
    // `expectShape` then rejects.
    const auto *pixels = reinterpret_cast<const float *>(RynImage_getBuffer(image, GL_RGBA32F_ARB));
    std::vector<float> values;
    if (!pixels) return values;
    for (uint64_t i = 0; i < image->pixelsWide * image->pixelsHigh; ++i)
        values.push_back(pixels[4 * i + which]);
    return values;
}

// Channel indices follow the BGRA order of the read-back. The luminance images are checked through
// the red channel.
constexpr int red = 2, alpha = 3;

double sum(const std::vector<float> &values) {
    double total = 0;
    for (float value : values)
        total += value;
    return total;
}

/// Expects `values` (width `width`) to be `inside` where `isInside(x, y)` and 0 elsewhere.
template <typename Inside>
void expectShape(const std::vector<float> &values, uint64_t width, float inside, Inside isInside,
                 float tolerance = 1e-4f) {
    ASSERT_FALSE(values.empty());
    for (size_t i = 0; i < values.size(); ++i) {
        // Converts the flat index back to x and y using the row width.
        const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
        EXPECT_NEAR(values[i], isInside(x, y) ? inside : 0, tolerance) << "at (" << x << ", " << y << ")";
    }
}

TEST_F(RynImageBlurTest, WeightsFollowTheKernelShape) {
    // A Gaussian of radius 1 yields the centre weight plus one side of the kernel, ending at the
    // first weight at or below 0.1/255.
    std::vector<double> gaussian = ryn::blur::weights(RynBlurShape_Gaussian, 1);
    ASSERT_EQ(gaussian.size(), 4u);
    EXPECT_NEAR(gaussian[0], 0.5953, 1e-4);
    EXPECT_NEAR(gaussian[1], 0.1961, 1e-4);
    EXPECT_NEAR(gaussian[2], 0.0062, 1e-4);
    EXPECT_NEAR(gaussian[3], 0.0000155, 1e-6);
    EXPECT_LE(gaussian[3], 0.1 / 255) << "the last weight is the first at or below the threshold";
    EXPECT_GT(gaussian[2], 0.1 / 255);
    // The kernel is symmetric, so the centre plus twice the side weights must total 1: the
    // Gaussian weights are normalised.
    EXPECT_NEAR(gaussian[0] + 2 * (gaussian[1] + gaussian[2] + gaussian[3]), 1, 1e-8);

    struct Case {
        RynBlurShape shape;
        double radius;
        std::vector<double> weights;
    };
    // A fractional radius adds a half-weighted tap. Box 2.5 gives three full taps (offsets 0 to 2)
    // and 0.5 at offset 3, while box 2 gives only the three. Box and linear weights are not
    // normalised. Negative, infinite and NaN radii give no weights.
    const Case cases[] = {
        {RynBlurShape_Box, 2.5, {1, 1, 1, 0.5}},
        {RynBlurShape_Box, 2, {1, 1, 1}},
        {RynBlurShape_Disc, 2.5, {1, 1, 1, 0.5}},
        {RynBlurShape_Linear, 1, {1, 1 - 1 / 2.4, 1 - 2 / 2.4}},
        {RynBlurShape_Box, -3, {}},
        {RynBlurShape_Linear, -1, {}},
        {RynBlurShape_Gaussian, INFINITY, {}},
        {RynBlurShape_Box, NAN, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << ", radius " << c.radius);
        std::vector<double> weights = ryn::blur::weights(c.shape, c.radius);
        ASSERT_EQ(weights.size(), c.weights.size());
        for (size_t i = 0; i < weights.size(); ++i)
            EXPECT_NEAR(weights[i], c.weights[i], 1e-12) << i;
    }
    // For linear radius 1, offset 1 weighs 1 − 1/2.4 ≈ 0.58333.
    EXPECT_NEAR(ryn::blur::weights(RynBlurShape_Linear, 1)[1], 0.58333, 1e-5);

    // Counts stop at 16384.
    EXPECT_EQ(ryn::blur::weights(RynBlurShape_Box, 1e12).size(), 16384u);
    EXPECT_EQ(ryn::blur::weights(RynBlurShape_Linear, 1e5).size(), 16384u);
}

TEST_F(RynImageBlurTest, TheWeightsImageIsOneRowOfFloatLuminance) {
    // The box 2.5 weights from above, turned into an image.
    HeldImage weights(RynImageBlur_calculateWeights(RynBlurShape_Box, 2.5));
    ASSERT_NE(weights.get(), nullptr);
    EXPECT_EQ(weights->pixelsWide, 4u);
    EXPECT_EQ(weights->pixelsHigh, 1u);
    EXPECT_EQ(weights->glInternalFormat, static_cast<GLenum>(GL_LUMINANCE32F_ARB));
    // The four weights appear in red once the luminance image is read back as RGBA.
    EXPECT_EQ(channel(weights.get(), red), (std::vector<float>{1, 1, 1, 0.5f}));
    // A radius with no weights yields no image.
    EXPECT_EQ(RynImageBlur_calculateWeights(RynBlurShape_Box, -3), nullptr);
}

TEST_F(RynImageBlurTest, NothingToBlurGivesTheSameImageBack) {
    HeldBlur blur(RynImageBlur_make());
    HeldImage image(dotsImage(5, 5, {{2, 2}}));
    // Records the registered heap block count before the calls, to compare after them.
    const unsigned long blocks = RynHeap_countRegistered();
    // Zero, a radius too small to matter, a negative radius and NaN are all expected to return the
    // very same image pointer from each blur entry point.
    for (double radius : {0.0, 0.00005, -2.0, static_cast<double>(NAN)}) {
        SCOPED_TRACE(radius);
        EXPECT_EQ(RynImageBlur_blur(blur.get(), image.get(), nullptr, RynBlurShape_Gaussian, radius, 1, true),
                  image.get());
        EXPECT_EQ(RynImageBlur_blur(blur.get(), image.get(), nullptr, RynBlurShape_Disc, radius, 1, false),
                  image.get());
        EXPECT_EQ(RynImageBlur_blurDirectionally(blur.get(), image.get(), nullptr, RynBlurShape_Box, true, false,
                                                 radius, 1, 30),
                  image.get());
        EXPECT_EQ(
            RynImageBlur_blurRadially(blur.get(), image.get(), nullptr, RynBlurShape_Linear, RynBlurDispersion_Rotation,
                                      RynBlurDirection_Both, RynPoint2d{0, 0}, radius, 1, false),
            image.get());
        EXPECT_EQ(RynImage_blur(image.get(), radius), image.get());
    }
    // A radius without a finite kernel has no weights to divide by: the image stays as it is.
    EXPECT_EQ(RynImage_blur(image.get(), INFINITY), image.get());
    // A null input image gives a null result rather than an image.
    EXPECT_EQ(RynImageBlur_blur(blur.get(), nullptr, nullptr, RynBlurShape_Box, 3, 1, false), nullptr);
    EXPECT_EQ(RynImage_blur(nullptr, 3), nullptr);
    EXPECT_EQ(RynHeap_countRegistered(), blocks) << "nothing made, nothing retained";
}

TEST_F(RynImageBlurTest, ABoxBlurSpreadsADotEvenlyAndKeepsItsEnergy) {
    HeldBlur blur(RynImageBlur_make());
    HeldImage dot(dotsImage(15, 15, {{7, 7}}));
    // A box of radius 2 has five taps per axis, so the dot spreads over a 5×5 square at 1/25 each,
    // summing to 1.
    HeldImage blurred(RynImageBlur_blur(blur.get(), dot.get(), nullptr, RynBlurShape_Box, 2, 1, false));
    ASSERT_NE(blurred.get(), nullptr);
    EXPECT_EQ(blurred->pixelsWide, 15u);
    EXPECT_EQ(blurred->pixelsHigh, 15u);
    EXPECT_EQ(RynImage_getColorDepth(blurred.get()), RynImageColorDepth_32);
    std::vector<float> values = channel(blurred.get(), red);
    expectShape(values, 15, 1 / 25.f, [](int x, int y) { return std::abs(x - 7) <= 2 && std::abs(y - 7) <= 2; });
    EXPECT_NEAR(sum(values), 1, 1e-4);

    // A half-weighted ring at the fractional radius.
    HeldImage fractional(RynImageBlur_blur(blur.get(), dot.get(), nullptr, RynBlurShape_Box, 2.5, 1, false));
    values = channel(fractional.get(), red);
    // At radius 2.5, each axis has weights 0.5, 1, 1, 1, 1, 1, 0.5, summing to 6, so the centre
    // gets 1/36.
    EXPECT_NEAR(values[7 * 15 + 7], 1 / 36.f, 1e-5);
    // Offset 3 takes the half weight on one axis (0.5/36), and both axes at the corner give
    // 0.25/36. Offset 4 gets nothing.
    EXPECT_NEAR(values[7 * 15 + 10], 0.5f / 36, 1e-5);
    EXPECT_NEAR(values[10 * 15 + 10], 0.25f / 36, 1e-5);
    EXPECT_NEAR(values[7 * 15 + 11], 0, 1e-6);
    EXPECT_NEAR(sum(values), 1, 1e-4);
}

TEST_F(RynImageBlurTest, An8BitDotSpreadsWithinRounding) {
    // An 11×11 opaque black BGRA image with one white pixel in the middle.
    std::vector<uint8_t> bgra(4 * 11 * 11, 0);
    for (size_t i = 3; i < bgra.size(); i += 4)
        bgra[i] = 255;
    for (int c = 0; c < 3; ++c)
        bgra[4 * (5 * 11 + 5) + c] = 255;
    auto *pixels = static_cast<uint8_t *>(malloc(bgra.size()));
    std::copy(bgra.begin(), bgra.end(), pixels);
    HeldImage dot(RynImage_makeFromBuffer(pixels, GL_BGRA, 11, 11, RynImageColorDepth_8, free));
    HeldImage blurred(RynImage_blur(dot.get(), 2));
    ASSERT_NE(blurred.get(), nullptr);
    // An 8-bit input keeps its 8-bit depth after blurring.
    EXPECT_EQ(RynImage_getColorDepth(blurred.get()), RynImageColorDepth_8);
    int total = 0;
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x) {
            std::array<int, 4> pixel = bgraPixel(blurred.get(), x, y);
            // Index 2 is red in BGRA order, and alpha must stay 255 everywhere.
            total += pixel[2];
            EXPECT_EQ(pixel[3], 255);
        }
    // 49 pixels each rounded by at most half a step.
    EXPECT_NEAR(total, 255, 25);
    // A Gaussian peaks at the dot and falls off alike in every direction.
    std::array<int, 4> centre = bgraPixel(blurred.get(), 5, 5), right = bgraPixel(blurred.get(), 6, 5);
    EXPECT_GT(centre[2], right[2]);
    // The four neighbours of the centre must match exactly, which checks that the fall-off is the
    // same horizontally and vertically.
    EXPECT_EQ(right, bgraPixel(blurred.get(), 4, 5));
    EXPECT_EQ(right, bgraPixel(blurred.get(), 5, 6));
    EXPECT_EQ(right, bgraPixel(blurred.get(), 5, 4));
}

TEST_F(RynImageBlurTest, ExpandingTheBoundsGrowsTheImageByTheKernelsReachIntoTransparency) {
    HeldBlur blur(RynImageBlur_make());
    HeldImage white(luminanceImage(std::vector<float>(100, 1), 10, 10));
    // The box 2.5 kernel reaches 3 pixels, so expanding the bounds adds 3 on each side: 10 + 6 =
    // 16.
    HeldImage grown(RynImageBlur_blur(blur.get(), white.get(), nullptr, RynBlurShape_Box, 2.5, 1, true));
    ASSERT_NE(grown.get(), nullptr);
    EXPECT_EQ(grown->pixelsWide, 16u);
    EXPECT_EQ(grown->pixelsHigh, 16u);
    // An opaque input still grows transparent edges.
    EXPECT_TRUE(RynGlTexture_formatHasAlphaChannel(grown->glInternalFormat));
    std::vector<float> values = channel(grown.get(), red), alphas = channel(grown.get(), alpha);
    EXPECT_NEAR(values[8 * 16 + 8], 1, 1e-5) << "the middle keeps its colour";
    EXPECT_NEAR(alphas[8 * 16 + 8], 1, 1e-5);
    // The corner is three pixels from the input on both axes: the kernel's half-weighted end reaches it.
    EXPECT_NEAR(alphas[0], (0.5 / 6) * (0.5 / 6), 1e-6);
    EXPECT_GT(alphas[8 * 16 + 1], 0) << "the edge is reached";
    EXPECT_LT(alphas[8 * 16 + 1], 1);
    EXPECT_NEAR(sum(values), 100, 1e-2) << "the blur moves energy; it doesn't lose it";

    // The same blur without expanding keeps the 10×10 size and gains no alpha channel.
    HeldImage same(RynImageBlur_blur(blur.get(), white.get(), nullptr, RynBlurShape_Box, 2.5, 1, false));
    EXPECT_EQ(same->pixelsWide, 10u);
    EXPECT_FALSE(RynGlTexture_formatHasAlphaChannel(same->glInternalFormat));

    HeldImage disc(RynImageBlur_blur(blur.get(), white.get(), nullptr, RynBlurShape_Disc, 2.5, 1, true));
    EXPECT_EQ(disc->pixelsWide, 16u);
    EXPECT_NEAR(channel(disc.get(), alpha)[0], 0, 1e-6) << "a disc of radius 2.5 doesn't reach the corner";
}

TEST_F(RynImageBlurTest, ADirectionalBlurSpreadsOnlyAlongItsAngle) {
    HeldBlur blur(RynImageBlur_make());
    // A single dot in the middle of a 15×15 image.
    HeldImage dot(dotsImage(15, 15, {{7, 7}}));
    struct Case {
        double angle;
        bool symmetric;
        bool (*inside)(int x, int y);
        float value;
    };
    // A symmetric box of radius 3 has 7 taps, giving 1/7 each along the angle. A one-sided box has
    // 4 taps (offsets 0 to 3), giving 1/4 each. An angle of 180 degrees matches 0 because the
    // symmetric kernel is the same both ways.
    const Case cases[] = {
        {0, true, [](int x, int y) { return y == 7 && std::abs(x - 7) <= 3; }, 1 / 7.f},
        {90, true, [](int x, int y) { return x == 7 && std::abs(y - 7) <= 3; }, 1 / 7.f},
        {180, true, [](int x, int y) { return y == 7 && std::abs(x - 7) <= 3; }, 1 / 7.f},
        // One-sided: each pixel gathers from behind it, so the dot smears forward.
        {0, false, [](int x, int y) { return y == 7 && x >= 7 && x <= 10; }, 1 / 4.f},
        {90, false, [](int x, int y) { return x == 7 && y >= 7 && y <= 10; }, 1 / 4.f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " degrees, symmetric " << c.symmetric);
        HeldImage blurred(RynImageBlur_blurDirectionally(blur.get(), dot.get(), nullptr, RynBlurShape_Box, c.symmetric,
                                                         false, 3, 1, c.angle));
        ASSERT_NE(blurred.get(), nullptr);
        expectShape(channel(blurred.get(), red), 15, c.value, c.inside);
    }
}

TEST_F(RynImageBlurTest, TheMaskScalesTheBlur) {
    HeldBlur blur(RynImageBlur_make());
    // Dots in the lower and the upper half; the mask is black below row 15, white from it.
    HeldImage dots(dotsImage(15, 30, {{7, 7}, {7, 22}}));
    std::vector<float> halves(15 * 30, 0);
    std::fill(halves.begin() + 15 * 15, halves.end(), 1.f);
    HeldImage mask(luminanceImage(halves, 15, 30));
    // The mask is white from row 15 up, so only the upper dot (at y = 22) is blurred.
    HeldImage blurred(RynImageBlur_blur(blur.get(), dots.get(), mask.get(), RynBlurShape_Box, 2, 1, false));
    ASSERT_NE(blurred.get(), nullptr);
    std::vector<float> values = channel(blurred.get(), red);
    ASSERT_FALSE(values.empty());
    EXPECT_NEAR(values[7 * 15 + 7], 1, 1e-5) << "black in the mask keeps the lower dot sharp";
    // Clearing the sharp lower dot lets `expectShape` demand zero everywhere outside the upper
    // square, which proves the lower dot did not spread.
    values[7 * 15 + 7] = 0;
    expectShape(values, 15, 1 / 25.f, [](int x, int y) { return std::abs(x - 7) <= 2 && std::abs(y - 22) <= 2; });

    // Grey halves the reach: samples half a pixel apart, reaching one pixel instead of two.
    HeldImage dot(dotsImage(15, 15, {{7, 7}}));
    HeldImage grey(luminanceImage(std::vector<float>(15 * 15, 0.5f), 15, 15));
    HeldImage halfway(
        RynImageBlur_blurDirectionally(blur.get(), dot.get(), grey.get(), RynBlurShape_Box, true, false, 2, 1, 0));
    ASSERT_NE(halfway.get(), nullptr);
    std::vector<float> row = channel(halfway.get(), red);
    // Keeps x = 5 to 9 of row 7.
    row = std::vector<float>(row.begin() + 7 * 15 + 5, row.begin() + 7 * 15 + 10);
    // Pixel 7 samples x = 6, 6.5, 7, 7.5 and 8, reading 0, 0.5, 1, 0.5, 0, which averages to 0.4.
    // Pixel 6 reads 0, 0, 0, 0.5, 1, giving 0.3.
    const std::vector<float> expected = {0, 0.3f, 0.4f, 0.3f, 0};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(row[i], expected[i], 2e-3) << "x = " << i + 5;
}

TEST_F(RynImageBlurTest, ADiscBlurSpreadsADotOverADisc) {
    HeldBlur blur(RynImageBlur_make());
    HeldImage dot(dotsImage(21, 21, {{10, 10}}));
    // A disc of radius 4 around the dot at (10,10).
    HeldImage blurred(RynImageBlur_blur(blur.get(), dot.get(), nullptr, RynBlurShape_Disc, 4, 1, false));
    ASSERT_NE(blurred.get(), nullptr);
    std::vector<float> values = channel(blurred.get(), red);
    EXPECT_NEAR(sum(values), 1, 1e-3);
    const float centre = values[10 * 21 + 10];
    EXPECT_GT(centre, 0);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x) {
            const double distance = std::hypot(x - 10, y - 10);
            const float value = values[y * 21 + x];
            // Pixels with distance between 3.4 and 4.6 lie on the disc's rim and may be partly
            // covered, so they are not checked.
            if (distance <= 3.4) {
                EXPECT_NEAR(value, centre, 1e-5) << "inside at (" << x << ", " << y << ")";
            } else if (distance >= 4.6) {
                EXPECT_NEAR(value, 0, 1e-6) << "outside at (" << x << ", " << y << ")";
            }
        }
}

TEST_F(RynImageBlurTest, RadialBlursSpreadAlongAndAroundTheCentre) {
    HeldBlur blur(RynImageBlur_make());
    // A dot 6 pixels right of the middle of a 21 × 21 image, whose middle is (0, 0) in the system's coordinates.
    HeldImage dot(dotsImage(21, 21, {{16, 10}}));

    // A zoom of radius 20 around (0,0), which is the image's middle.
    HeldImage zoomed(RynImageBlur_blurRadially(blur.get(), dot.get(), nullptr, RynBlurShape_Box, RynBlurDispersion_Zoom,
                                               RynBlurDirection_Both, RynPoint2d{0, 0}, 20, 1, false));
    ASSERT_NE(zoomed.get(), nullptr);
    std::vector<float> values = channel(zoomed.get(), red);
    // The dot at (16,10) sits on row 10, the ray through the centre, so a zoom smears it along
    // that row.
    EXPECT_GT(values[10 * 21 + 15], 0) << "spread inwards along the ray through the centre";
    EXPECT_GT(values[10 * 21 + 17], 0) << "and outwards";
    EXPECT_NEAR(values[12 * 21 + 16], 0, 1e-6) << "not around the centre";
    EXPECT_NEAR(values[8 * 21 + 16], 0, 1e-6);
    EXPECT_NEAR(values[10 * 21 + 10], 0, 1e-6) << "the centre doesn't move";

    HeldImage turned(RynImageBlur_blurRadially(blur.get(), dot.get(), nullptr, RynBlurShape_Box,
                                               RynBlurDispersion_Rotation, RynBlurDirection_Both, RynPoint2d{0, 0}, 20,
                                               1, false));
    ASSERT_NE(turned.get(), nullptr);
    values = channel(turned.get(), red);
    // A rotation moves the dot along the circle through it, which at (16,10) runs vertically, so
    // rows 9 and 11 receive equal shares.
    EXPECT_GT(values[11 * 21 + 16], 0) << "spread around the centre";
    EXPECT_NEAR(values[11 * 21 + 16], values[9 * 21 + 16], 1e-3) << "to both sides";
    EXPECT_NEAR(values[10 * 21 + 19], 0, 1e-6) << "not outwards";
    EXPECT_NEAR(values[10 * 21 + 13], 0, 1e-6) << "not inwards";
}

TEST_F(RynImageBlurTest, RectangleTexturesBlurLike2dOnes) {
    HeldBlur blur(RynImageBlur_make());
    HeldImage dot(dotsImage(15, 15, {{7, 7}}));
    HeldImage rectangle(RynImage_makeGlTextureRectangleCopy(dot.get()));
    ASSERT_NE(rectangle.get(), nullptr);
    ASSERT_EQ(rectangle->glTextureTarget, static_cast<GLenum>(GL_TEXTURE_RECTANGLE));
    // The same blur object handles a rectangle input, then a 2D one, then a rectangle again. Each
    // time the result is a 2D texture with the same 5×5 box.
    for (RynImage input : {rectangle.get(), dot.get(), rectangle.get()}) {
        HeldImage blurred(RynImageBlur_blur(blur.get(), input, nullptr, RynBlurShape_Box, 2, 1, false));
        ASSERT_NE(blurred.get(), nullptr);
        EXPECT_EQ(blurred->glTextureTarget, static_cast<GLenum>(GL_TEXTURE_2D));
        expectShape(channel(blurred.get(), red), 15, 1 / 25.f,
                    [](int x, int y) { return std::abs(x - 7) <= 2 && std::abs(y - 7) <= 2; });
    }
}

TEST_F(RynImageBlurTest, LowQualityStillBlursAndTheWrapModeCarriesOver) {
    HeldBlur blur(RynImageBlur_make());
    HeldImage dot(dotsImage(41, 41, {{20, 20}}));
    // The wrap mode is set on the input so it can be checked on the output.
    RynImage_setWrapMode(dot.get(), RynImageWrapMode_Repeat);
    // Passes 0.5 where the other tests pass 1.
    HeldImage blurred(RynImageBlur_blur(blur.get(), dot.get(), nullptr, RynBlurShape_Gaussian, 5, 0.5, false));
    ASSERT_NE(blurred.get(), nullptr);
    // Strided, jittered samples don't add up exactly, but still spread the dot well beyond its pixel.
    std::vector<float> values = channel(blurred.get(), red);
    // The tolerances are loose: energy within 0.5 of 1, and the centre below 0.2.
    EXPECT_NEAR(sum(values), 1, 0.5);
    EXPECT_LT(values[20 * 41 + 20], 0.2);
    // At least one pixel four steps from the dot along an axis must have received something.
    EXPECT_GT(values[20 * 41 + 24] + values[24 * 41 + 20] + values[20 * 41 + 16] + values[16 * 41 + 20], 0);
    EXPECT_EQ(RynImage_getWrapMode(blurred.get()), RynImageWrapMode_Repeat);
}

TEST_F(RynImageBlurTest, ModuleDetailsKeepTheirStoredText) {
    // The module details string is compared character for character.
    EXPECT_STREQ(RynImageBlur__moduleDetails,
                 "{ \"title\" : \"RynImageBlur\", \"dependencies\" : [ \"RynImageRenderer\", \"RynInteger\", "
                 "\"RynReal\", ] }");
}

}  // namespace
