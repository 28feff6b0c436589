/*
 * Copies a shared surface's frame out into a buffer the caller reuses, and gives the surface back
 * to its sender. It looks the surface up by id, refuses it when its size isn't the expected one,
 * and copies rows of width × 4 bytes. Whatever the outcome, once the surface was found it is
 * signalled and released, in that order.
 */
#include "RynRunnerServeSurfaceCopy.h"

#include "RynIoSurface.h"
#include "RynIoSurfacePool.h"

namespace ryn::cli {

bool copySurfacePixels(uint32_t surfaceId, int width, int height, SurfacePixels &pixels, std::string &error) {
    RynIoSurfaceRef surface = RynIoSurface_lookup(surfaceId);
    if (!surface) {
        error = "couldn't open the shared surface " + std::to_string(surfaceId) + " that holds the frame";
        return false;
    }
    // Width and height are checked positive first, so the casts to uint32_t can't turn a negative
    // size into a huge one that happens to match.
    bool ok = width > 0 && height > 0 && RynIoSurface_getWidth(surface) == static_cast<uint32_t>(width) &&
              RynIoSurface_getHeight(surface) == static_cast<uint32_t>(height);
    if (!ok) {
        error = "the shared surface holds a " + std::to_string(RynIoSurface_getWidth(surface)) + "x" +
                std::to_string(RynIoSurface_getHeight(surface)) + " frame, not " + std::to_string(width) + "x" +
                std::to_string(height);
    } else {
        // A 640 × 480 frame gives 2,560 bytes a row and 1,228,800 bytes in all; resize keeps the
        // buffer's storage when it is already big enough.
        const size_t rowBytes = static_cast<size_t>(width) * 4;
        pixels.bgraBottomUp.resize(rowBytes * static_cast<size_t>(height));
        ok = RynIoSurface_copyPixels(surface, pixels.bgraBottomUp.data(), rowBytes);
        if (!ok) error = "the shared surface " + std::to_string(surfaceId) + " ended before its pixels did";
        pixels.width = width;
        pixels.height = height;
    }
    // Copied (or refused): either way the sender may have the surface back.
    RynIoSurfacePool_signal(surface);
    RynIoSurface_release(surface);
    return ok;
}

}  // namespace ryn::cli
