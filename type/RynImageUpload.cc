// Images from CPU pixels: the upload, its row layouts, and the cache entry that keeps the caller's buffer.
#include <atomic>
#include <cinttypes>

#include "RynGlTexturePool.h"
#include "RynImagePrivate.h"
#include "RynLog.h"

namespace {

// Set by the first upload without a free callback, so the warning appears once per process.
std::atomic<bool> freeCallbackWarningEmitted{false};

/// How GL is told to step from one row of client pixels to the next.
struct UnpackLayout {
    bool valid = false;
    GLint alignment = 1;
    GLint rowLength = 0;  ///< pixels; 0: the width
};

/// The bytes GL steps between rows of `rowPixels` pixels at `alignment`.
uint64_t glRowStride(uint64_t bytesPerPixel, uint64_t rowPixels, uint64_t alignment) {
    return (rowPixels * bytesPerPixel + alignment - 1) / alignment * alignment;
}

/**
 * The unpack alignment and row length that make GL step exactly `bytesPerRow` bytes between rows of `width` pixels.
 * The customary choice comes first (1 for packed rows, 4 for strides that are multiples of 4, a row length for odd
 * strides, 2 for other even ones); where it would step a different distance (a 3-pixel BGRA row padded to 16 bytes
 * steps 12 at alignment 4), another layout that fits is used instead. None fits a stride shorter than a row.
 */
UnpackLayout unpackLayout(uint64_t bytesPerPixel, uint64_t width, uint64_t bytesPerRow) {
    const uint64_t row = bytesPerPixel * width;
    if (bytesPerRow == 0 || bytesPerRow == row) return {true, 1, 0};
    if (bytesPerRow < row || bytesPerRow / bytesPerPixel > INT32_MAX) return {};

    if (bytesPerRow % 4 == 0) {
        if (glRowStride(bytesPerPixel, width, 4) == bytesPerRow) return {true, 4, 0};
    } else if (bytesPerRow % 2 == 1) {
        if (bytesPerRow % bytesPerPixel == 0) return {true, 1, static_cast<GLint>(bytesPerRow / bytesPerPixel)};
    } else if (glRowStride(bytesPerPixel, width, 2) == bytesPerRow) {
        return {true, 2, 0};
    }

    if (bytesPerRow % bytesPerPixel == 0) return {true, 1, static_cast<GLint>(bytesPerRow / bytesPerPixel)};
    for (uint64_t alignment : {2, 4, 8}) {
        // Only rows within `alignment` bytes of the stride can be padded up to it.
        uint64_t shortest = bytesPerRow > alignment ? (bytesPerRow - alignment) / bytesPerPixel : 0;
        for (uint64_t pixels = std::max(width, shortest); pixels * bytesPerPixel <= bytesPerRow; ++pixels)
            if (glRowStride(bytesPerPixel, pixels, alignment) == bytesPerRow)
                return {true, static_cast<GLint>(alignment), pixels == width ? 0 : static_cast<GLint>(pixels)};
    }
    return {};
}

/// The cache key of an uploaded buffer: the format's name, with suffixes where the buffer isn't what
/// RynImage_getBuffer gives for that format (rows not packed, or not 8 bits per channel), so that it is never handed
/// out as such.
std::string uploadKey(GLenum format, RynImageColorDepth colorDepth, const UnpackLayout &layout, uint64_t bytesPerPixel,
                      uint64_t bytesPerRow) {
    std::string key = ryn::image::constantName(format);
    if (!layout.valid) return key + " unreadableStride=" + std::to_string(bytesPerRow);
    if (layout.alignment != 1) key += " alignment=" + std::to_string(layout.alignment);
    if (layout.rowLength) key += " rowLength=" + std::to_string(layout.rowLength * bytesPerPixel);
    if (colorDepth == RynImageColorDepth_16) key += " colorDepth=16";
    if (colorDepth == RynImageColorDepth_32) key += " colorDepth=32";
    return key;
}

void logStride(uint64_t width, uint64_t height, uint64_t bytesPerRow, uint64_t bytesPerPixel) {
    RynLog("RynImage", __LINE__, __func__, "Not sure how to handle this stride:");
    RynLog("RynImage", __LINE__, __func__, "\t%" PRIu64 "x%" PRIu64, width, height);
    RynLog("RynImage", __LINE__, __func__, "\tbytesPerRow   = %" PRIu64, bytesPerRow);
    RynLog("RynImage", __LINE__, __func__, "\tbytesPerPixel = %" PRIu64, bytesPerPixel);
    RynLog("RynImage", __LINE__, __func__, "\tleftoverBytes = %" PRId64,
           static_cast<int64_t>(bytesPerRow - bytesPerPixel * width));
}

}  // namespace

extern "C" {

RynImage RynImage_makeFromBuffer(const void *pixels, GLenum format, uint64_t pixelsWide, uint64_t pixelsHigh,
                                 RynImageColorDepth colorDepth, RynImage_PixelsFreeCallback freeCallback) {
    return RynImage_makeFromBufferWithStride(pixels, format, pixelsWide, pixelsHigh, 0, colorDepth, freeCallback);
}

RynImage RynImage_makeFromBufferWithStride(const void *pixels, GLenum format, uint64_t pixelsWide, uint64_t pixelsHigh,
                                           uint64_t bytesPerRow, RynImageColorDepth colorDepth,
                                           RynImage_PixelsFreeCallback freeCallback) {
    if (!pixels) return nullptr;
    if (!freeCallback) {
        if (!freeCallbackWarningEmitted.exchange(true)) {
            RynLog("RynImage", __LINE__, __func__,
                   "RynImage_makeFromBuffer() and RynImage_makeFromBufferWithStride() now take ownership of "
                   "`pixels`, and therefore `freeCallback` is required.  Since there's no `freeCallback`, I'm giving "
                   "up and outputting an empty image.  Please update the plugin listed in the backtrace below.");
            RynLog_backtrace();
        }
        return nullptr;
    }
    // From here on the pixels are ours: every way out without an image frees them.
    void *ownedPixels = const_cast<void *>(pixels);
    auto giveUp = [&]() -> RynImage {
        freeCallback(ownedPixels);
        return nullptr;
    };
    if (!pixelsWide || !pixelsHigh) return giveUp();
    if (pixelsWide > ryn::image::largestPooledSize || pixelsHigh > ryn::image::largestPooledSize) {
        RynLog("RynImage", __LINE__, __func__, "Error: %" PRIu64 "x%" PRIu64 " is larger than a texture can be here.",
               pixelsWide, pixelsHigh);
        return giveUp();
    }

    const GLenum internalFormat = RynImageColorDepth_getGlInternalFormat(format, colorDepth);
    uint64_t bytesPerPixel = RynGlTexture_getChannelCount(format);
    GLenum type = RynGlTexture_getType(format);
    if (colorDepth == RynImageColorDepth_16) {
        bytesPerPixel *= 2;
        type = GL_HALF_FLOAT;
    } else if (colorDepth == RynImageColorDepth_32) {
        bytesPerPixel *= 4;
        type = GL_FLOAT;
    }
    const UnpackLayout layout = unpackLayout(bytesPerPixel, pixelsWide, bytesPerRow);
    const GLsizei width = static_cast<GLsizei>(pixelsWide), height = static_cast<GLsizei>(pixelsHigh);

    GLuint texture = 0;
    RynGlContext_perform([&](RynGlContext context) {
        texture = RynGlTexturePool_use(context, RynGlTexturePool_Allocate, GL_TEXTURE_2D, internalFormat,
                                       static_cast<uint16_t>(width), static_cast<uint16_t>(height), format, nullptr);
        if (!texture) return;
        if (!layout.valid) {
            // The rows can't be read as described: the image's pixels stay undefined.
            logStride(pixelsWide, pixelsHigh, bytesPerRow, bytesPerPixel);
            return;
        }
        // A pixel-unpack buffer left bound would turn `pixels` into an offset into it.
        GLint unpackBuffer = 0;
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        if (layout.alignment != 4) glPixelStorei(GL_UNPACK_ALIGNMENT, layout.alignment);
        if (layout.rowLength) glPixelStorei(GL_UNPACK_ROW_LENGTH, layout.rowLength);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_CLIENT_STORAGE_APPLE, GL_TRUE);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, format, type, pixels);
        glPixelStorei(GL_UNPACK_CLIENT_STORAGE_APPLE, GL_FALSE);
        glBindTexture(GL_TEXTURE_2D, 0);
        if (layout.alignment != 4) glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        if (layout.rowLength) glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
        _RGL();
        glFlushRenderAPPLE();
    });
    if (!texture) return giveUp();

    RynImage image = RynImage_make(texture, internalFormat, pixelsWide, pixelsHigh);
    RynAssert(image);
    // The image keeps the caller's buffer: a read in the same layout returns it, and it is freed with the image.
    const std::string key = uploadKey(format, colorDepth, layout, bytesPerPixel, bytesPerRow);
    ryn::image::withCpuCache(
        image, [&](RynImageCpuCache &cache) { ryn::image::addCpuBuffer(cache, key, ownedPixels, freeCallback); });
    return image;
}

}  // extern "C"
