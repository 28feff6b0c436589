// Comparing images by their pixels, and the emptiness test.
#include <cstdlib>

#include "RynImagePrivate.h"
#include "RynLog.h"

namespace {

// Subtracts in int so that 0 against 255 gives 255 instead of wrapping. A difference equal to the
// tolerance still counts as equal: 10 against 13 with tolerance 3 passes.
bool differ(unsigned char a, unsigned char b, unsigned char tolerance) {
    return std::abs(static_cast<int>(a) - static_cast<int>(b)) > tolerance;
}

/// Compares a 4-channel image's blue, green and red with a 1-channel image's one channel (which GL reads back as
/// red, green and blue alike), and the alphas. Both buffers are BGRA.
bool equalToOneChannel(const unsigned char *rgba, const unsigned char *gray, uint64_t pixels, uint64_t width,
                       unsigned char tolerance) {
    for (uint64_t i = 0; i < pixels; ++i) {
        const unsigned char *p = rgba + 4 * i, *q = gray + 4 * i;
        // q[2], the gray image's red, stands for all three of its color channels. The log prints
        // RGBA, so the BGRA indexes appear reversed.
        if (differ(p[0], q[2], tolerance) || differ(p[1], q[2], tolerance) || differ(p[2], q[2], tolerance) ||
            differ(p[3], q[3], tolerance)) {
            if (RynIsDebugEnabled())
                RynLog("RynImage", __LINE__, __func__,
                       "Difference found at pixel coordinate (%ld,%ld): RGBA %d,%d,%d,%d vs %d,%d,%d,%d",
                       static_cast<long>(i % width), static_cast<long>(i / width), p[2], p[1], p[0], p[3], q[2], q[2],
                       q[2], q[3]);
            return false;
        }
    }
    return true;
}

bool equalBytes(const unsigned char *a, const unsigned char *b, uint64_t bytes, uint64_t width,
                unsigned char tolerance) {
    // Compares every byte, alpha included, and stops at the first that differs. Its pixel is i /
    // 4: byte 13 in an image 2 wide is pixel 3, logged at (1,1).
    for (uint64_t i = 0; i < bytes; ++i) {
        if (!differ(a[i], b[i], tolerance)) continue;
        if (RynIsDebugEnabled()) {
            const uint64_t pixel = i / 4;
            const unsigned char *p = a + 4 * pixel, *q = b + 4 * pixel;
            RynLog("RynImage", __LINE__, __func__,
                   "Difference found at pixel coordinate (%ld,%ld): abs(%d - %d) > %d (RGBA %d,%d,%d,%d vs "
                   "%d,%d,%d,%d)",
                   static_cast<long>(pixel % width), static_cast<long>(pixel / width), a[i], b[i], tolerance, p[2],
                   p[1], p[0], p[3], q[2], q[1], q[0], q[3]);
        }
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

bool RynImage_areEqualWithinTolerance(RynImage a, RynImage b, unsigned char tolerance) {
    // Two nulls are equal, one null against an image is not.
    if (!a && !b) return true;
    if (!a || !b) return false;
    if (a->pixelsWide != b->pixelsWide || a->pixelsHigh != b->pixelsHigh) return false;
    // Reached only once the sizes match: one texture name means the same pixels, so no read-back
    // is needed.
    if (a->glTextureName == b->glTextureName) return true;

    // Both are read as BGRA, so even a 1-channel image's buffer holds four bytes per pixel, which
    // is why the gray buffer is indexed at 4 * i.
    const unsigned char *pixelsA = RynImage_getBuffer(a, GL_BGRA);
    const unsigned char *pixelsB = RynImage_getBuffer(b, GL_BGRA);
    // If either read-back fails, the images are reported unequal.
    if (!pixelsA || !pixelsB) return false;
    const unsigned int channelsA = RynGlTexture_getChannelCount(a->glInternalFormat);
    const unsigned int channelsB = RynGlTexture_getChannelCount(b->glInternalFormat);
    const uint64_t pixels = a->pixelsWide * a->pixelsHigh;
    // Only a 4-channel against 1-channel pair compares colors with the single channel. Every other
    // pair, such as 3 against 4 channels, compares all bytes.
    if (channelsA == 4 && channelsB == 1) return equalToOneChannel(pixelsA, pixelsB, pixels, a->pixelsWide, tolerance);
    if (channelsB == 4 && channelsA == 1) return equalToOneChannel(pixelsB, pixelsA, pixels, a->pixelsWide, tolerance);
    return equalBytes(pixelsA, pixelsB, 4 * pixels, a->pixelsWide, tolerance);
}

bool RynImage_areEqual(RynImage a, RynImage b) {
    return RynImage_areEqualWithinTolerance(a, b, 0);
}

bool RynImage_isEmpty(RynImage image) {
    // Null and zero-sized images count as empty without reading any pixels.
    if (!image || !image->pixelsWide || !image->pixelsHigh) return true;
    const unsigned char *pixels = RynImage_getBuffer(image, GL_BGRA);
    // When the pixels can't be read, the image is reported as not empty.
    if (!pixels) return false;
    const uint64_t count = image->pixelsWide * image->pixelsHigh;
    // Empty means every alpha byte (offset 3 in each BGRA pixel) is zero; color bytes are ignored.
    for (uint64_t i = 0; i < count; ++i)
        if (pixels[4 * i + 3]) return false;
    return true;
}

}  // extern "C"
