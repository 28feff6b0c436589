// An image handed over with the 8-bit copy drawn beside it: an 8-bit surface takes the copy's bytes as they are
// (upright ones turned over band by band, with plain colours), a deeper surface the image itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "GlTestSupport.h"
#include "RynIoSurfacePool.h"

namespace {

/// A GL_TEXTURE_2D of `width` × `height` of the pixels given (rows bottom-up), in `internalFormat`.
GLuint makeTexture(GLint internalFormat, GLenum type, int width, int height, const void *pixels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GL_RGBA, type, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

/// What a receiver finds in surface `id`: `bytesPerPixel` × width × height bytes, rows as stored.
std::vector<uint8_t> received(uint32_t id, int width, int height, int bytesPerPixel) {
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * bytesPerPixel);
    RynIoSurfaceRef surface = RynIoSurface_lookupAnyPixelFormat(id);
    EXPECT_TRUE(surface);
    if (!surface) return bytes;
    EXPECT_TRUE(RynIoSurface_copyPixels(surface, bytes.data(), static_cast<size_t>(width) * bytesPerPixel));
    RynIoSurfacePool_signal(surface);
    RynIoSurface_release(surface);
    return bytes;
}

TEST(RynIoSurfaceEightBitCopyTest, EightBitSurfacesTakeTheCopyAsItIsAndDeeperOnesTheImage) {
    // Tall enough for the readback's bands of 256 KiB (1024 rows of 64 pixels) to number two, the second short.
    const int width = 64, height = 1030;
    // The image is black; the copy says where each pixel is: red the column, green the row's low bits, blue its high
    // bits, alpha 255 but for one half-transparent pixel in the top row.
    const std::vector<uint16_t> image(static_cast<size_t>(width) * height * 4, 0);
    std::vector<uint8_t> copy(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t *pixel = &copy[(static_cast<size_t>(y) * width + x) * 4];
            pixel[0] = static_cast<uint8_t>(x);
            pixel[1] = static_cast<uint8_t>(y & 0xff);
            pixel[2] = static_cast<uint8_t>(y >> 8);
            pixel[3] = 255;
        }
    uint8_t *translucent = &copy[(static_cast<size_t>(height - 1) * width + 5) * 4];
    translucent[0] = 32;  // premultiplied
    translucent[3] = 128;

    struct Case {
        const char *name;
        uint32_t format;
    };
    for (const Case &c :
         {Case{"upright", RynIoSurface_pixelFormatRgba8Upright}, Case{"BGRA", RynIoSurface_pixelFormatBgra8},
          Case{"16-bit", RynIoSurface_pixelFormatRgba16}}) {
        SCOPED_TRACE(c.name);
        RynIoSurfacePool__setPublishedPixelFormat(c.format);
        uint32_t id = 0;
        RynGlContext_perform([&](RynGlContext context) {
            RynIoSurfaceRef surface = RynIoSurfacePool_use(context, width, height, nullptr);
            ASSERT_TRUE(surface);
            const GLuint deep = makeTexture(GL_RGBA16, GL_UNSIGNED_SHORT, width, height, image.data());
            const GLuint shallow = makeTexture(GL_RGBA8, GL_UNSIGNED_BYTE, width, height, copy.data());
            id = RynIoSurfacePool_getId(surface);
            RynIoSurfacePool_disusePublishingTextures(surface, GL_TEXTURE_2D, deep, shallow);
            glDeleteTextures(1, &deep);
            glDeleteTextures(1, &shallow);
        });
        if (c.format == RynIoSurface_pixelFormatRgba16) {
            const std::vector<uint8_t> bytes = received(id, width, height, 8);
            EXPECT_EQ(bytes, std::vector<uint8_t>(bytes.size(), 0)) << "the image, not the copy";
            continue;
        }
        const std::vector<uint8_t> bytes = received(id, width, height, 4);
        const bool upright = c.format == RynIoSurface_pixelFormatRgba8Upright;
        for (int y = 0; y < height; ++y) {
            // An upright surface holds the top row first.
            const int from = upright ? height - 1 - y : y;
            for (int x = 0; x < width; ++x) {
                const uint8_t *want = &copy[(static_cast<size_t>(from) * width + x) * 4];
                const uint8_t *got = &bytes[(static_cast<size_t>(y) * width + x) * 4];
                std::vector<uint8_t> expected = upright ? std::vector<uint8_t>{want[0], want[1], want[2], want[3]}
                                                        : std::vector<uint8_t>{want[2], want[1], want[0], want[3]};
                if (upright && want[3] < 255)  // plain colours
                    for (int i = 0; i < 3; ++i)
                        expected[i] = static_cast<uint8_t>((want[i] * 255 + want[3] / 2) / want[3]);
                ASSERT_EQ(std::vector<uint8_t>(got, got + 4), expected) << "pixel " << x << ", row " << y;
            }
        }
    }
    RynIoSurfacePool__setPublishedPixelFormat(RynIoSurface_pixelFormatBgra8);
    RynIoSurfacePool_fini();
}

}  // namespace
