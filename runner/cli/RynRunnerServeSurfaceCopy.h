/**
 * A frame of the preview as it arrives: the shared surface's pixels copied out as they are (docs/shared-surfaces.md:
 * 8-bit BGRA, colours premultiplied by alpha, bottom row first). The preview copies them and hands the conversion to
 * its encoder's thread, so the composition gets its surface back as soon as possible.
 */
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace ryn::cli {

struct SurfacePixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgraBottomUp;  ///< width × 4 bytes a row
};

/// Copies the shared surface `surfaceId`, which must be `width` × `height`, into `pixels` (its buffer reused), then
/// signals the sender that it may reuse the surface. False, with `error` set, when the surface can't be read.
/// Thread-safe.
bool copySurfacePixels(uint32_t surfaceId, int width, int height, SurfacePixels &pixels, std::string &error);

}  // namespace ryn::cli
