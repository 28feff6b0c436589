// The fixture and pixel helpers of the tests that make images (private to tests/; needs the type library).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>

#include "RynHeapTestSupport.h"
#include "RynImage.h"
#include "RynImagePrivate.h"
#include "RynIoSurfacePool.h"

namespace ryn::test {

/**
 * HeapChecked, and also fails a test that leaves images behind. At the end it drops the shared surfaces the test
 * made, so that none outlives the test and the next test's counts start clean.
 */
template <typename Base = ::testing::Test>
class GraphicsChecked : public HeapChecked<Base> {
protected:
    void SetUp() override {
        HeapChecked<Base>::SetUp();
        liveImagesBefore = ryn::image::countLive();
    }
    void TearDown() override {
        RynIoSurfacePool_fini();
        EXPECT_EQ(ryn::image::countLive(), liveImagesBefore) << "images leaked";
        HeapChecked<Base>::TearDown();
    }

private:
    unsigned long liveImagesBefore = 0;
};

using GraphicsTest = GraphicsChecked<>;

/// The BGRA bytes of pixel (x, y), counted from the bottom left, of an image read as GL_BGRA; -1s when it can't be
/// read.
inline std::array<int, 4> bgraPixel(RynImage image, uint64_t x, uint64_t y) {
    const unsigned char *pixels = RynImage_getBuffer(image, GL_BGRA);
    if (!pixels) return {-1, -1, -1, -1};
    const unsigned char *p = pixels + 4 * (y * image->pixelsWide + x);
    return {p[0], p[1], p[2], p[3]};
}

/// Expects each channel within `tolerance`.
inline void expectBgra(const std::array<int, 4> &actual, const std::array<int, 4> &expected, int tolerance = 1) {
    for (int i = 0; i < 4; ++i)
        EXPECT_LE(std::abs(actual[i] - expected[i]), tolerance)
            << "channel " << i << " (BGRA): " << actual[i] << " vs " << expected[i];
}

}  // namespace ryn::test
