// Helpers for the image tests (private to tests/type).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "RynGlTexturePool.h"
#include "RynGraphicsTestSupport.h"
#include "RynImage.h"
#include "RynTestSupport.h"

namespace ryn::test {

using HeldImage = Held<RynImage>;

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

/// Fails a test that leaves images, heap blocks or shared surfaces behind.
class ImageTest : public GraphicsTest {};

}  // namespace ryn::test
