/**
 * From a shared surface's pixels to the frames the runner writes: the surface holds 8-bit BGRA with colours
 * premultiplied by alpha, bottom row first (as GL reads them); PNG files and raw output are 8-bit RGBA with plain
 * (unpremultiplied) colours, top row first, so that they display upright.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace ryn::cli {

/// One frame: width × height pixels of 8-bit RGBA, top row first, rows width × 4 bytes apart.
struct RgbaFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

/// Converts `height` rows of premultiplied BGRA (bottom row first, `width` × 4 bytes apart) into `frame`, whose
/// buffer it resizes; the caller keeps both.
void convertSurfacePixels(const uint8_t *bgraBottomUp, int width, int height, RgbaFrame &frame);

/// Reads the shared surface `surfaceId` (validated as docs/shared-surfaces.md asks), which must be
/// `width` × `height`, into `frame`, then signals the sender that it may reuse the surface. `scratch` is working
/// memory kept between frames. False, with `error` set, when the surface can't be read.
bool readSurfaceFrame(uint32_t surfaceId, int width, int height, std::vector<uint8_t> &scratch, RgbaFrame &frame,
                      std::string &error);

/// Tells the sender of the shared surface `surfaceId` that the runner is done with it, without reading it.
void signalSurface(uint32_t surfaceId);

}  // namespace ryn::cli
