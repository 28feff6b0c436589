/**
 * The preview's pictures in memory: a frame as JPEG for the live stream (libjpeg-turbo), straight from the shared
 * surface's pixels, and as PNG for the page's save button (libpng). Nothing touches a file.
 *
 * Each call stands alone; calls may come from any thread.
 */
#pragma once

#include <string>

#include "RynRunnerPixels.h"
#include "RynRunnerServeSurfaceCopy.h"

namespace ryn::cli {

/// `pixels` as a baseline JPEG of `quality` (1 to 100), top row first, into `jpeg` (replaced). A JPEG has no alpha:
/// the premultiplied colours show the picture over black. False, with `error` set, when the encoder fails.
bool encodeJpeg(const SurfacePixels &pixels, int quality, std::string &jpeg, std::string &error);

/// `frame` as an 8-bit RGBA PNG into `png` (replaced). False, with `error` set, when the encoder fails.
bool encodePngInMemory(const RgbaFrame &frame, std::string &png, std::string &error);

}  // namespace ryn::cli
