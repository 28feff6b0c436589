/**
 * Standalone shared surfaces made from pixels in memory, without GL: how a process that has an image on the CPU (the
 * runner with a channel image, say) hands it to a composition in the documented segment format
 * (docs/shared-surfaces.md). The surface isn't part of any pool: it lives until its last reference is released, and
 * then its segment is unlinked. The creator fields of the header are recorded, so the sweep can remove a segment whose
 * creator was killed.
 *
 * All functions may be called from any thread.
 */
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "RynIoSurface.h"

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Creates a segment of a fresh random ID (O_CREAT | O_EXCL, mode 0600) of `width` × `height` (1 to 65535 each) and
 * copies `pixels` into it: 8-bit BGRA, premultiplied, rows bottom-up, `bytesPerRow` apart (at least width × 4).
 * `received` starts at 0. Returns a new reference the caller releases (the last release unlinks the segment), or
 * null (logged) when a size is out of range, the stride is short or the segment can't be made.
 */
RynIoSurfaceRef RynIoSurface_makeFromPixels(uint32_t width, uint32_t height, const void *pixels, size_t bytesPerRow);

/**
 * Like RynIoSurface_makeFromPixels, in `pixelFormat`: RynIoSurface_pixelFormatBgra8 as above, or
 * RynIoSurface_pixelFormatRgba16 from 16-bit RGBA pixels (8 bytes each, `bytesPerRow` at least width × 8), which only
 * receivers that take either format accept. Null (logged) for another format.
 */
RynIoSurfaceRef RynIoSurface_makeFromPixelsInFormat(uint32_t width, uint32_t height, uint32_t pixelFormat,
                                                    const void *pixels, size_t bytesPerRow);

/// Whether a receiver has signalled that it copied the pixels (`received` is 1). False for a surface that wasn't
/// made by this process.
bool RynIoSurface_wasReceived(RynIoSurfaceRef surface);

#ifdef __cplusplus
}
#endif
