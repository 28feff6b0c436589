// Standalone shared surfaces filled from CPU pixels: a segment as the pool makes one, without its texture.
#include "RynIoSurfaceFromPixels.h"

#include <cinttypes>
#include <cstring>

#include "RynIoSurfacePrivate.h"
#include "RynLog.h"

extern "C" {

RynIoSurfaceRef RynIoSurface_makeFromPixels(uint32_t width, uint32_t height, const void *pixels, size_t bytesPerRow) {
    return RynIoSurface_makeFromPixelsInFormat(width, height, RynIoSurface_pixelFormatBgra8, pixels, bytesPerRow);
}

RynIoSurfaceRef RynIoSurface_makeFromPixelsInFormat(uint32_t width, uint32_t height, uint32_t pixelFormat,
                                                    const void *pixels, size_t bytesPerRow) {
    const uint32_t pixelBytes = ryn::gl::bytesPerPixelOf(pixelFormat);
    if (!pixelBytes) {
        RynLog(__FILE__, __LINE__, __func__, "Error: %" PRIu32 " is no shared-surface pixel format.", pixelFormat);
        return nullptr;
    }
    if (!pixels || bytesPerRow < static_cast<size_t>(width) * pixelBytes) {
        RynLog(__FILE__, __LINE__, __func__, "Error: No pixels, or rows shorter than %" PRIu32 " pixels.", width);
        return nullptr;
    }
    // Checks the sizes, creates the segment owner-only under a fresh ID, writes the header and records the name for
    // unlinking at exit.
    RynIoSurface *surface = ryn::gl::createSurfaceSegment(width, height, pixelFormat);
    if (!surface) return nullptr;
    const size_t rowBytes = static_cast<size_t>(width) * pixelBytes;
    const auto *in = static_cast<const unsigned char *>(pixels);
    unsigned char *out = surface->mapping + RynIoSurface_headerSize;
    for (uint32_t row = 0; row < height; ++row)
        memcpy(out + static_cast<size_t>(row) * surface->bytesPerRow, in + static_cast<size_t>(row) * bytesPerRow,
               rowBytes);
    // The pixels are complete before anyone can learn the ID: only the caller has it yet.
    ryn::gl::setSurfaceReceived(surface, RynIoSurface_waiting);
    return surface;
}

bool RynIoSurface_wasReceived(RynIoSurfaceRef surface) {
    return surface && surface->mapping && ryn::gl::surfaceReceived(surface) == RynIoSurface_received;
}

}  // extern "C"
