// Images from CPU pixels and back: row strides, the per-format download cache, depths, and who frees the pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "RynImageTestSupport.h"

namespace {

using ryn::test::HeldImage;
using ryn::test::logOf;

// Counts the buffers an image gives back, and frees them.
std::vector<void *> freedPixels;
// Tests images built from caller pixel buffers and read back with RynImage_getBuffer, on the
// shared ImageTest fixture. Callers hand over their pixels together with a free callback.
// countingFree records each pointer it frees in freedPixels, which SetUp empties, so a test can
// see which buffers were freed and when. Pixels are filled from patternByte, so a misplaced byte
// or leaked padding stands out, and logOf captures what a call logs so its warnings and errors can
// be checked. The read-backs cover row strides, per-format caching, half- and full-float depths,
// depth textures, concurrent readers and who frees the pixels.
void countingFree(void *pixels) {
    freedPixels.push_back(pixels);
    free(pixels);
}

class RynImageBufferTest : public ryn::test::ImageTest {
protected:
    void SetUp() override {
        ImageTest::SetUp();
        // The recorder is global, so it is emptied before each test hands over any buffer.
        freedPixels.clear();
    }
};

// The byte of channel `c` of pixel (x, y): distinct across pixels and channels, never 0.
uint8_t patternByte(uint64_t x, uint64_t y, uint64_t c) {
    // Adding 1 after the modulo keeps every byte between 1 and 250, so none is 0. For example,
    // pixel (1,0) channel 2 gives 1 + (37 + 106) % 250 = 144.
    return static_cast<uint8_t>(1 + (x * 37 + y * 91 + c * 53) % 250);
}

// One upload case. Width, height and bytes per pixel fix the packed row size, and bytesPerRow is
// the stride given, where 0 means packed.
struct StrideCase {
    const char *what;
    GLenum format;
    uint64_t bytesPerPixel;
    uint64_t width, height, bytesPerRow;
    bool readable;           // whether the stride describes the rows
    bool ownBufferReturned;  // whether RynImage_getBuffer(format) gives back the caller's buffer
};

TEST_F(RynImageBufferTest, RowStridesUploadTheRowsTheyDescribe) {
    // A stride is readable when it is a whole number of pixels, a row padded to an alignment of 4,
    // or both. An RGB row 5 wide is 15 bytes: 21 is a row length of 7 pixels, 16 is 15 aligned to
    // 4, 18 is 6 pixels, and 20 is 6 pixels aligned to 4, while 17 fits neither. Only packed BGRA
    // gives back the caller's own buffer.
    const StrideCase cases[] = {
        {"BGRA packed, stride 0", GL_BGRA, 4, 3, 2, 0, true, true},
        {"BGRA packed, stride given", GL_BGRA, 4, 3, 2, 12, true, true},
        {"BGRA 3 wide padded to 16 bytes", GL_BGRA, 4, 3, 2, 16, true, false},
        {"BGRA padded by two pixels", GL_BGRA, 4, 3, 3, 20, true, false},
        {"RGB 5 wide, odd stride 21 (row length 7)", GL_RGB, 3, 5, 3, 21, true, false},
        {"RGB 5 wide, stride 16 (alignment 4)", GL_RGB, 3, 5, 3, 16, true, false},
        {"RGB 5 wide, stride 18 (row length 6)", GL_RGB, 3, 5, 3, 18, true, false},
        {"RGB 5 wide, stride 20 (row length 6, alignment 4)", GL_RGB, 3, 5, 2, 20, true, false},
        {"luminance 3 wide, stride 4", GL_LUMINANCE, 1, 3, 4, 4, true, false},
        {"RGB 5 wide, odd stride 17", GL_RGB, 3, 5, 3, 17, false, false},
        {"BGRA stride shorter than a row", GL_BGRA, 4, 3, 2, 8, false, false},
    };
    for (const StrideCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A stride of 0 stands for packed rows, so the fill uses the packed row size instead.
        const uint64_t stride = c.bytesPerRow ? c.bytesPerRow : c.width * c.bytesPerPixel;
        // Padding that must not show; a stride shorter than a row still has its rows' bytes.
        std::vector<uint8_t> pixels(std::max(stride, c.width * c.bytesPerPixel) * c.height, 0xEE);
        for (uint64_t y = 0; y < c.height; ++y)
            for (uint64_t x = 0; x < c.width; ++x)
                for (uint64_t ch = 0; ch < c.bytesPerPixel; ++ch)
                    pixels[y * stride + x * c.bytesPerPixel + ch] = patternByte(x, y, ch);
        // The image takes this heap copy and frees it through countingFree. The local vector stays
        // with the test.
        void *owned = ryn::test::heapCopy(pixels);

        RynImage made = nullptr;
        std::string log = logOf([&] {
            made = RynImage_makeFromBufferWithStride(owned, c.format, c.width, c.height, c.bytesPerRow,
                                                     RynImageColorDepth_8, countingFree);
        });
        HeldImage image(made);
        ASSERT_NE(image.get(), nullptr);
        // The warning appears exactly for the unreadable strides. The image is made anyway, and
        // the log names the stride and the bytes left over, such as 17 - 15 = 2, or 8 - 12 = -4
        // for the short BGRA stride, which is why the difference is cast to a signed value.
        EXPECT_EQ(log.find("Not sure how to handle this stride:") != std::string::npos, !c.readable) << log;
        if (!c.readable) {
            EXPECT_NE(log.find("\tbytesPerRow   = " + std::to_string(c.bytesPerRow)), std::string::npos) << log;
            EXPECT_NE(log.find("\tleftoverBytes = " +
                               std::to_string(static_cast<int64_t>(c.bytesPerRow - c.width * c.bytesPerPixel))),
                      std::string::npos)
                << log;
            // An unreadable stride leaves no pixels to check, but its buffer is still freed with
            // its image and counted at the end.
            continue;
        }

        const unsigned char *read = RynImage_getBuffer(image.get(), c.format);
        ASSERT_NE(read, nullptr);
        // Packed BGRA needs no conversion, so the caller's memory itself comes back. Every padded
        // stride yields a repacked buffer.
        EXPECT_EQ(read == owned, c.ownBufferReturned);
        // The read buffer is indexed as packed rows of width times bytes per pixel, whatever the
        // upload stride was.
        for (uint64_t y = 0; y < c.height; ++y)
            for (uint64_t x = 0; x < c.width; ++x)
                for (uint64_t ch = 0; ch < c.bytesPerPixel; ++ch)
                    ASSERT_EQ(read[(y * c.width + x) * c.bytesPerPixel + ch], patternByte(x, y, ch))
                        << "pixel " << x << "," << y << " channel " << ch;
        EXPECT_EQ(RynImage_getBuffer(image.get(), c.format), read) << "the same format comes from the cache";
    }
    // Every caller's buffer was freed with its image, through the caller's callback, once.
    EXPECT_EQ(freedPixels.size(), sizeof cases / sizeof cases[0]);
}

// Half floats of a few exact values.
const uint16_t half0 = 0x0000, halfQuarter = 0x3400, halfHalf = 0x3800, halfThreeQuarters = 0x3A00, halfOne = 0x3C00;

TEST_F(RynImageBufferTest, DeeperImagesUploadFloatsAndReadBackInEveryLayout) {
    const uint16_t bgraHalves[] = {halfQuarter, halfHalf, halfThreeQuarters, halfOne,
                                   halfOne,     half0,    halfHalf,          halfHalf};
    void *halves = malloc(sizeof bgraHalves);
    memcpy(halves, bgraHalves, sizeof bgraHalves);
    HeldImage deep(RynImage_makeFromBuffer(halves, GL_BGRA, 2, 1, RynImageColorDepth_16, free));
    ASSERT_NE(deep.get(), nullptr);
    // 16-bit depth uploads into a half-float texture.
    EXPECT_EQ(deep->glInternalFormat, static_cast<GLenum>(GL_RGBA16F_ARB));
    EXPECT_EQ(RynImage_getColorDepth(deep.get()), RynImageColorDepth_16);

    // The caller's half floats are not what an 8-bit read gives: it downloads.
    const unsigned char *bytes = RynImage_getBuffer(deep.get(), GL_BGRA);
    ASSERT_NE(bytes, nullptr);
    EXPECT_NE(static_cast<const void *>(bytes), halves);
    // The bytes are the half values scaled to 255, for example a quarter near 64, compared with
    // expectBgra's default tolerance.
    ryn::test::expectBgra({bytes[0], bytes[1], bytes[2], bytes[3]}, {64, 128, 191, 255});
    ryn::test::expectBgra({bytes[4], bytes[5], bytes[6], bytes[7]}, {255, 0, 128, 128});

    // Asking for the texture's own half-float format returns exactly the values that were given,
    // in the order they were given.
    const uint16_t *readHalves = reinterpret_cast<const uint16_t *>(RynImage_getBuffer(deep.get(), GL_RGBA16F_ARB));
    ASSERT_NE(readHalves, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(readHalves, readHalves + 8), std::vector<uint16_t>(bgraHalves, bgraHalves + 8));

    const float bgraFloats[] = {0.125f, 0.5f, 1.5f, 1};
    void *floats = malloc(sizeof bgraFloats);
    memcpy(floats, bgraFloats, sizeof bgraFloats);
    // 32-bit depth uploads as full floats. Blue 0.125 is near 32 in 8 bits, and red 1.5 lies past
    // the 8-bit range.
    HeldImage deeper(RynImage_makeFromBuffer(floats, GL_BGRA, 1, 1, RynImageColorDepth_32, free));
    ASSERT_NE(deeper.get(), nullptr);
    EXPECT_EQ(deeper->glInternalFormat, static_cast<GLenum>(GL_RGBA32F_ARB));
    const float *readFloats = reinterpret_cast<const float *>(RynImage_getBuffer(deeper.get(), GL_RGBA32F_ARB));
    ASSERT_NE(readFloats, nullptr);
    EXPECT_EQ(std::vector<float>(readFloats, readFloats + 4), std::vector<float>(bgraFloats, bgraFloats + 4));
    ryn::test::expectBgra(ryn::test::bgraPixel(deeper.get(), 0, 0), {32, 128, 255, 255});  // 8-bit reads clamp
}

TEST_F(RynImageBufferTest, EveryReadLayoutGivesItsChannelsInItsOrder) {
    HeldImage image(ryn::test::makeBgraImage({10, 20, 30, 40, 50, 60, 70, 80}, 2, 1));
    ASSERT_NE(image.get(), nullptr);
    struct Layout {
        GLenum format;
        std::vector<uint8_t> expected;
    };
    // Pixel one is B 10, G 20, R 30, A 40, so RGB starts 30, 20, 10, and the luminance layouts
    // take the red, 30 and 70.
    const Layout layouts[] = {
        {GL_RGB, {30, 20, 10, 70, 60, 50}},
        {GL_BGR, {10, 20, 30, 50, 60, 70}},
        {GL_RGBA, {30, 20, 10, 40, 70, 60, 50, 80}},
        {GL_LUMINANCE_ALPHA, {30, 40, 70, 80}},  // GL's luminance of a colour texture is its red
        {GL_LUMINANCE, {30, 70}},
    };
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(ryn::image::constantName(layout.format));
        const unsigned char *read = RynImage_getBuffer(image.get(), layout.format);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(read, read + layout.expected.size()), layout.expected);
    }
    // Multiplying by 257 repeats the byte in both halves of a short, so 255 becomes 65535. For
    // GL_R16, index 1 is the second pixel's red.
    const uint16_t *shorts = reinterpret_cast<const uint16_t *>(RynImage_getBuffer(image.get(), GL_RGBA16I_EXT));
    ASSERT_NE(shorts, nullptr);
    EXPECT_EQ(shorts[2], 30 * 257);  // red, as an unsigned normalised short
    const uint16_t *red = reinterpret_cast<const uint16_t *>(RynImage_getBuffer(image.get(), GL_R16));
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red[1], 70 * 257);

    // GL_RED is not a supported read layout: the call returns null and logs the format's name.
    std::string log = logOf([&] { EXPECT_EQ(RynImage_getBuffer(image.get(), GL_RED), nullptr); });
    EXPECT_NE(log.find("Error: Unknown format GL_RED."), std::string::npos) << log;
    EXPECT_EQ(RynImage_getBuffer(nullptr, GL_BGRA), nullptr);
}

TEST_F(RynImageBufferTest, DepthImagesAreReadOnlyAsSixteenBitDepth) {
    const uint16_t depths[] = {0, 16384, 32768, 65535};
    GLuint texture = 0;
    // A pooled depth texture is filled with known 16-bit depths and then unbound, so the context's
    // binding is left at 0.
    RynGlContext_perform([&](RynGlContext context) {
        texture = RynGlTexturePool_use(context, RynGlTexturePool_Allocate, GL_TEXTURE_2D, GL_DEPTH_COMPONENT, 2, 2,
                                       GL_DEPTH_COMPONENT, nullptr);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, 2, 2, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, depths);
        glBindTexture(GL_TEXTURE_2D, 0);
    });
    ASSERT_NE(texture, 0u);
    HeldImage image(RynImage_make(texture, GL_DEPTH_COMPONENT, 2, 2));
    EXPECT_EQ(RynImage_getColorDepth(image.get()), RynImageColorDepth_16);

    // A read of a depth image in any other format is refused with an error naming the one format
    // allowed.
    std::string log = logOf([&] { EXPECT_EQ(RynImage_getBuffer(image.get(), GL_BGRA), nullptr); });
    EXPECT_NE(log.find("Error: Image has format GL_DEPTH_COMPONENT, which must be fetched as GL_DEPTH_COMPONENT16."),
              std::string::npos)
        << log;
    const uint16_t *read = reinterpret_cast<const uint16_t *>(RynImage_getBuffer(image.get(), GL_DEPTH_COMPONENT16));
    ASSERT_NE(read, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(read[i], depths[i], 1) << "depth " << i;
}

TEST_F(RynImageBufferTest, ConcurrentReadsOfOneFormatReadTheGpuOnceAndShareTheBuffer) {
    HeldImage image(ryn::test::makeBgraImage(ryn::test::solidBgra({1, 2, 3, 4}, 64, 64), 64, 64));
    std::vector<const unsigned char *> results(8);
    std::vector<std::thread> threads;
    // Eight threads ask for the same format at once. One shared pointer for all of them shows that
    // a single buffer was downloaded and cached.
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = RynImage_getBuffer(image.get(), GL_RGBA); });
    for (std::thread &thread : threads)
        thread.join();
    ASSERT_NE(results[0], nullptr);
    for (const unsigned char *result : results)
        EXPECT_EQ(result, results[0]);
}

TEST_F(RynImageBufferTest, WhoFreesThePixels) {
    // Without a callback nothing is taken, and the warning comes once per process.
    std::vector<uint8_t> pixels = ryn::test::solidBgra({1, 2, 3, 4}, 2, 2);
    // Without a callback the call returns null and takes nothing. The warning shows only in this
    // first capture, and the identical second call logs nothing.
    std::string first = logOf([&] {
        EXPECT_EQ(RynImage_makeFromBuffer(pixels.data(), GL_BGRA, 2, 2, RynImageColorDepth_8, nullptr), nullptr);
    });
    EXPECT_NE(first.find("now take ownership of `pixels`, and therefore `freeCallback` is required."),
              std::string::npos)
        << first;
    std::string second = logOf([&] {
        EXPECT_EQ(RynImage_makeFromBuffer(pixels.data(), GL_BGRA, 2, 2, RynImageColorDepth_8, nullptr), nullptr);
    });
    EXPECT_EQ(second, "");

    // With one, pixels given with an unusable size are freed at once; those of an image when the image goes.
    void *zeroWide = ryn::test::heapCopy(pixels);
    // A width of 0 is refused, and its buffer goes straight to the callback.
    EXPECT_EQ(RynImage_makeFromBuffer(zeroWide, GL_BGRA, 0, 2, RynImageColorDepth_8, countingFree), nullptr);
    void *tooWide = ryn::test::heapCopy(pixels);
    logOf([&] {
        // A width of 70000 is also refused. It logs, and logOf collects that output.
        EXPECT_EQ(RynImage_makeFromBuffer(tooWide, GL_BGRA, 70000, 1, RynImageColorDepth_8, countingFree), nullptr);
    });
    // The order in freedPixels shows that each refused buffer was freed during its own call.
    EXPECT_EQ(freedPixels, (std::vector<void *>{zeroWide, tooWide}));

    void *kept = ryn::test::heapCopy(pixels);
    RynImage image = RynImage_makeFromBuffer(kept, GL_BGRA, 2, 2, RynImageColorDepth_8, countingFree);
    // Only the two refused buffers have been freed so far. Releasing this retain ends the image,
    // and only then does its buffer reach the callback.
    RynImage_retain(image);
    EXPECT_EQ(freedPixels.size(), 2u);
    RynImage_release(image);
    EXPECT_EQ(freedPixels.back(), kept);
    // A null buffer is refused even when a callback is given.
    EXPECT_EQ(RynImage_makeFromBuffer(nullptr, GL_BGRA, 2, 2, RynImageColorDepth_8, countingFree), nullptr);
}

}  // namespace
