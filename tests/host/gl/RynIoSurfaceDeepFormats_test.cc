// Shared surfaces of 16-bit and float RGBA and of upright 8-bit RGBA: made from pixels and published by the pool when
// the process is asked for them, taken by receivers of every format, and refused cleanly by receivers of the 8-bit
// format alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "GlTestSupport.h"
#include "RynIoSurfaceFromPixels.h"
#include "RynIoSurfacePool.h"

namespace {

/// The segment's header as any process sees it.
RynIoSurfaceHeader headerOf(uint32_t id) {
    char name[32];
    RynIoSurface_getSegmentName(id, name);
    RynIoSurfaceHeader header = {};
    // The segment name is appended as it stands, and the header is read through the file the
    // shared memory object has under /dev/shm, without mapping it.
    int fd = open((std::string("/dev/shm") + name).c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    // The header is read with pread from offset 0, and a short read fails the expectation.
    EXPECT_EQ(pread(fd, &header, sizeof header, 0), static_cast<ssize_t>(sizeof header));
    close(fd);
    return header;
}

/// 16-bit RGBA values no 8-bit format can hold (none is a multiple of 257).
std::vector<uint16_t> deepPixels(uint32_t width, uint32_t height) {
    std::vector<uint16_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint16_t>(1000 + i * 131);
    return pixels;
}

TEST(RynIoSurfaceDeepFormatsTest, An8BitReceiverRefusesItAndOneOfEitherFormatCopiesEveryBit) {
    const uint32_t width = 5, height = 3;
    const std::vector<uint16_t> pixels = deepPixels(width, height);
    // A row of 5 pixels with four 16-bit channels each is 5 × 8 = 40 bytes.
    RynIoSurfaceRef made =
        RynIoSurface_makeFromPixelsInFormat(width, height, RynIoSurface_pixelFormatRgba16, pixels.data(), width * 8);
    ASSERT_TRUE(made);
    const uint32_t id = RynIoSurface_getId(made);
    RynIoSurfaceHeader header = headerOf(id);
    // The header stores 2 for 16-bit RGBA; the other tests find 1 for 8-bit BGRA, 3 for float and
    // 4 for upright 8-bit.
    EXPECT_EQ(header.pixelFormat, 2u);
    EXPECT_EQ(header.bytesPerRow, width * 8);

    EXPECT_EQ(RynIoSurface_lookup(id), nullptr) << "a receiver of 8-bit BGRA refuses it";
    EXPECT_FALSE(RynIoSurface_wasReceived(made)) << "and doesn't signal";

    // Unlike RynIoSurface_lookup, this takes a surface of any format, and its pixels are copied as
    // the bytes the maker gave.
    RynIoSurfaceRef received = RynIoSurface_lookupAnyPixelFormat(id);
    ASSERT_TRUE(received);
    EXPECT_EQ(RynIoSurface_getPixelFormat(received), static_cast<uint32_t>(RynIoSurface_pixelFormatRgba16));
    EXPECT_EQ(RynIoSurface_getBytesPerPixel(received), 8u);
    std::vector<uint16_t> copy(pixels.size());
    ASSERT_TRUE(RynIoSurface_copyPixels(received, copy.data(), width * 8));
    EXPECT_EQ(copy, pixels);
    // Signalling from the receiving side is what makes wasReceived on the maker's handle true
    // below.
    RynIoSurfacePool_signal(received);
    RynIoSurface_release(received);
    EXPECT_TRUE(RynIoSurface_wasReceived(made));
    RynIoSurface_release(made);
}

TEST(RynIoSurfaceDeepFormatsTest, TheEightBitFormatStaysWhatReceiversOfEitherFormatGet) {
    const uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // With no format given, the surface is 8-bit, 4 bytes a pixel, and the 8 bytes of two pixels
    // come back unchanged.
    RynIoSurfaceRef made = RynIoSurface_makeFromPixels(2, 1, pixels, 8);
    ASSERT_TRUE(made);
    RynIoSurfaceRef received = RynIoSurface_lookupAnyPixelFormat(RynIoSurface_getId(made));
    ASSERT_TRUE(received);
    EXPECT_EQ(RynIoSurface_getBytesPerPixel(received), 4u);
    uint8_t copy[8] = {};
    ASSERT_TRUE(RynIoSurface_copyPixels(received, copy, 8));
    EXPECT_EQ(0, memcmp(copy, pixels, 8));
    RynIoSurface_release(received);
    RynIoSurface_release(made);
    EXPECT_FALSE(RynIoSurface_makeFromPixelsInFormat(2, 1, 3, pixels, 8)) << "no such format";
    // Two 16-bit RGBA pixels need 16 bytes a row, and only 8 are given.
    EXPECT_FALSE(RynIoSurface_makeFromPixelsInFormat(2, 1, RynIoSurface_pixelFormatRgba16, pixels, 8))
        << "rows too short for 16-bit pixels";
}

TEST(RynIoSurfaceDeepFormatsTest, ThePoolPublishesTheTexturesSixteenBitsWhenAskedAndEightOtherwise) {
    const uint16_t width = 4, height = 2;
    const std::vector<uint16_t> pixels = deepPixels(width, height);
    uint32_t deepId = 0, shallowId = 0;
    // The published format is set before RynIoSurfacePool_use, which makes a surface of that
    // format; it stays in force until set again.
    RynIoSurfacePool__setPublishedPixelFormat(RynIoSurface_pixelFormatRgba16);
    RynGlContext_perform([&](RynGlContext context) {
        GLuint texture = 0;
        // The texture handed back is where the surface's pixels are drawn; here they are uploaded
        // straight into it.
        RynIoSurfaceRef surface = RynIoSurfacePool_use(context, width, height, &texture);
        ASSERT_TRUE(surface);
        glBindTexture(GL_TEXTURE_RECTANGLE, texture);
        // Rows of 4 × 8 = 32 bytes are a multiple of 4, so the upload adds no padding.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_SHORT, pixels.data());
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        deepId = RynIoSurfacePool_getId(surface);
        RynIoSurfacePool_disuse(surface, true);
    });
    RynIoSurfacePool__setPublishedPixelFormat(RynIoSurface_pixelFormatBgra8);
    RynGlContext_perform([&](RynGlContext context) {
        // Same size but 8-bit: without the check below, the 16-bit surface just disused could have
        // been handed out again.
        RynIoSurfaceRef surface = RynIoSurfacePool_use(context, width, height, nullptr);
        ASSERT_TRUE(surface);
        shallowId = RynIoSurfacePool_getId(surface);
        RynIoSurfacePool_disuse(surface, true);
    });
    EXPECT_NE(deepId, shallowId) << "a surface of one format isn't reused for the other";
    EXPECT_EQ(headerOf(shallowId).pixelFormat, 1u);
    EXPECT_EQ(headerOf(deepId).pixelFormat, 2u);

    EXPECT_EQ(RynIoSurface_lookup(deepId), nullptr);
    RynIoSurfaceRef received = RynIoSurface_lookupAnyPixelFormat(deepId);
    ASSERT_TRUE(received);
    std::vector<uint16_t> copy(pixels.size());
    ASSERT_TRUE(RynIoSurface_copyPixels(received, copy.data(), width * 8));
    EXPECT_EQ(copy, pixels) << "every bit of the texture, rows bottom-up as stored";
    RynIoSurfacePool_signal(received);
    RynIoSurface_release(received);
    RynIoSurfacePool_fini();
}

// The values run from 0 × 0.75 − 2 = −2 up to 23 × 0.75 − 2 = 15.25, so an 8-bit or clamped format
// would lose them.
TEST(RynIoSurfaceDeepFormatsTest, AFloatSurfaceKeepsValuesBeyondZeroToOne) {
    const uint16_t width = 3, height = 2;
    std::vector<float> pixels(width * height * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<float>(i) * 0.75f - 2.0f;  // negative, fractional and above 1
    RynIoSurfacePool__setPublishedPixelFormat(RynIoSurface_pixelFormatRgba32f);
    uint32_t id = 0;
    RynGlContext_perform([&](RynGlContext context) {
        GLuint texture = 0;
        RynIoSurfaceRef surface = RynIoSurfacePool_use(context, width, height, &texture);
        ASSERT_TRUE(surface);
        glBindTexture(GL_TEXTURE_RECTANGLE, texture);
        glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        id = RynIoSurfacePool_getId(surface);
        RynIoSurfacePool_disuse(surface, true);
    });
    // Put back to 8-bit at once, so later uses of the pool are not of the float format.
    RynIoSurfacePool__setPublishedPixelFormat(RynIoSurface_pixelFormatBgra8);
    EXPECT_EQ(headerOf(id).pixelFormat, 3u);
    // Four 32-bit floats a pixel: 3 × 16 = 48 bytes a row.
    EXPECT_EQ(headerOf(id).bytesPerRow, width * 16u);
    EXPECT_EQ(RynIoSurface_lookup(id), nullptr);
    RynIoSurfaceRef received = RynIoSurface_lookupAnyPixelFormat(id);
    ASSERT_TRUE(received);
    EXPECT_EQ(RynIoSurface_getBytesPerPixel(received), 16u);
    std::vector<float> copy(pixels.size());
    ASSERT_TRUE(RynIoSurface_copyPixels(received, copy.data(), width * 16));
    EXPECT_EQ(copy, pixels);
    RynIoSurfacePool_signal(received);
    RynIoSurface_release(received);
    RynIoSurfacePool_fini();
}

TEST(RynIoSurfaceDeepFormatsTest, AnUprightSurfaceHoldsTheTopRowFirstWithPlainColours) {
    // Bottom row: opaque red, half-transparent grey (premultiplied 0.25 of 0.5); top row: transparent, opaque blue.
    const float pixels[] = {1, 0, 0, 1, 0.25f, 0.25f, 0.25f, 0.5f, 0, 0, 0, 0, 0, 0, 1, 1};
    const uint16_t width = 2, height = 2;
    RynIoSurfacePool__setPublishedPixelFormat(RynIoSurface_pixelFormatRgba8Upright);
    uint32_t id = 0;
    RynGlContext_perform([&](RynGlContext context) {
        RynIoSurfaceRef surface = RynIoSurfacePool_use(context, width, height, nullptr);
        ASSERT_TRUE(surface);
        GLuint image = 0;
        glGenTextures(1, &image);
        glBindTexture(GL_TEXTURE_2D, image);
        // Left with its default filter, which asks for mipmaps it hasn't: the readback reads it all the same.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, width, height, 0, GL_RGBA, GL_FLOAT, pixels);
        glBindTexture(GL_TEXTURE_2D, 0);
        id = RynIoSurfacePool_getId(surface);
        // The pool reads the image texture into the surface, not the surface's own texture,
        // converting it to upright 8-bit with plain colours on the way.
        RynIoSurfacePool_disusePublishingTexture(surface, GL_TEXTURE_2D, image);
        glDeleteTextures(1, &image);
    });
    RynIoSurfacePool__setPublishedPixelFormat(RynIoSurface_pixelFormatBgra8);
    EXPECT_EQ(headerOf(id).pixelFormat, 4u);
    // Two pixels of 4 bytes a row, with no padding.
    EXPECT_EQ(headerOf(id).bytesPerRow, width * 4u);
    EXPECT_EQ(RynIoSurface_lookup(id), nullptr) << "a receiver of 8-bit BGRA alone refuses it";
    RynIoSurfaceRef received = RynIoSurface_lookupAnyPixelFormat(id);
    ASSERT_TRUE(received);
    EXPECT_EQ(RynIoSurface_getBytesPerPixel(received), 4u);
    std::vector<uint8_t> copy(16);
    ASSERT_TRUE(RynIoSurface_copyPixels(received, copy.data(), width * 4));
    // 0.25 of 0.5 is 64 of 128 premultiplied: (64 × 255 + 64) / 128 = 128 plain.
    EXPECT_EQ(copy, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 255, 255, 255, 0, 0, 255, 128, 128, 128, 128}));
    RynIoSurfacePool_signal(received);
    RynIoSurface_release(received);
    RynIoSurfacePool_fini();
}

}  // namespace
