// Helpers for the image tests (private to tests/type).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "RynGlTexturePool.h"
#include "RynHeap.h"
#include "RynImage.h"
#include "RynImagePrivate.h"

namespace ryn::test {

/// Holds one retain on an image (null stays null) for its scope.
class HeldImage {
public:
    explicit HeldImage(RynImage image = nullptr) : image(image) { RynImage_retain(image); }
    ~HeldImage() { RynImage_release(image); }
    HeldImage(const HeldImage &) = delete;
    HeldImage &operator=(const HeldImage &) = delete;
    RynImage get() const { return image; }
    RynImage operator->() const { return image; }

private:
    RynImage image;
};

/// A heap copy of `bytes` that an image can take over with `free`.
inline void *heapCopy(const std::vector<uint8_t> &bytes) {
    void *copy = malloc(bytes.size());
    memcpy(copy, bytes.data(), bytes.size());
    return copy;
}

/// A new 8-bit image of tightly packed BGRA pixels, rows bottom-up.
inline RynImage makeBgraImage(const std::vector<uint8_t> &bgra, uint64_t width, uint64_t height) {
    return RynImage_makeFromBuffer(heapCopy(bgra), GL_BGRA, width, height, RynImageColorDepth_8, free);
}

/// Tightly packed BGRA pixels of one colour.
inline std::vector<uint8_t> solidBgra(std::array<uint8_t, 4> bgra, uint64_t width, uint64_t height) {
    std::vector<uint8_t> pixels;
    for (uint64_t i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), bgra.begin(), bgra.end());
    return pixels;
}

/// The BGRA bytes of the pixel (x, y), counted from the bottom left, of an image read as GL_BGRA.
inline std::array<uint8_t, 4> bgraPixel(RynImage image, uint64_t x, uint64_t y) {
    const unsigned char *pixels = RynImage_getBuffer(image, GL_BGRA);
    std::array<uint8_t, 4> pixel{};
    if (pixels) memcpy(pixel.data(), pixels + 4 * (y * image->pixelsWide + x), 4);
    return pixel;
}

/// Expects each channel within `tolerance`.
inline void expectBgra(const std::array<uint8_t, 4> &actual, const std::array<uint8_t, 4> &expected,
                       int tolerance = 1) {
    for (int i = 0; i < 4; ++i)
        EXPECT_LE(std::abs(actual[i] - expected[i]), tolerance)
            << "channel " << i << " (BGRA): " << int(actual[i]) << " vs " << int(expected[i]);
}

/// Takes a malloc'd text, frees it and returns its contents ("(null)" for null).
inline std::string takeText(char *text) {
    std::string copy = text ? text : "(null)";
    free(text);
    return copy;
}

/// The text that a call writes to the log.
template <typename Work>
std::string logOf(Work &&work) {
    testing::internal::CaptureStderr();
    work();
    return testing::internal::GetCapturedStderr();
}

/// Fails a test that leaves images, heap blocks or retained textures behind.
class ImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        heapBlocksBefore = RynHeap_countRegistered();
        liveImagesBefore = ryn::image::countLive();
    }
    void TearDown() override {
        EXPECT_EQ(ryn::image::countLive(), liveImagesBefore) << "images leaked";
        EXPECT_EQ(RynHeap_countRegistered(), heapBlocksBefore) << "heap blocks leaked";
    }

private:
    unsigned long heapBlocksBefore = 0, liveImagesBefore = 0;
};

}  // namespace ryn::test
