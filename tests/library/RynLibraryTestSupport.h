// Helpers for the library tests (private to tests/library).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "RynHeap.h"
#include "RynImage.h"
#include "RynImagePrivate.h"
#include "RynIoSurfacePool.h"
#include "RynShader.h"

namespace ryn::test {

/// Holds one retain on a heap value (an image or a shader; null stays null) for its scope.
template <typename T>
class Held {
public:
    explicit Held(T value = nullptr) : value(value) { RynRetain(value); }
    ~Held() { RynRelease(value); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    T get() const { return value; }
    T operator->() const { return value; }

private:
    T value;
};

/// The BGRA bytes of pixel (x, y), counted from the bottom left, of an image read as GL_BGRA.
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

/// The text that a call writes to the log.
template <typename Work>
std::string logOf(Work &&work) {
    testing::internal::CaptureStderr();
    work();
    return testing::internal::GetCapturedStderr();
}

/// Fails a test that leaves images or heap blocks behind; drops the shared surfaces it made.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        heapBlocksBefore = RynHeap_countRegistered();
        liveImagesBefore = ryn::image::countLive();
    }
    void TearDown() override {
        RynIoSurfacePool_fini();
        EXPECT_EQ(ryn::image::countLive(), liveImagesBefore) << "images leaked";
        EXPECT_EQ(RynHeap_countRegistered(), heapBlocksBefore) << "heap blocks leaked";
    }

private:
    unsigned long heapBlocksBefore = 0, liveImagesBefore = 0;
};

}  // namespace ryn::test
