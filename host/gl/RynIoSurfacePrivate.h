// Private to host/gl: the shared-surface record and the segment bookkeeping behind RynIoSurface.h.
#pragma once

#include <atomic>
#include <cstdint>

#include "RynGl.h"
#include "RynIoSurface.h"

/**
 * One shared surface, as the sender's pool or a receiver holds it. The sizes are fixed at creation or
 * validated at lookup and never re-read from the segment.
 */
struct RynIoSurface {
    uint32_t id = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytesPerRow = 0;

    // Sender (made by this process's pool): the whole segment, mapped read-write.
    unsigned char *mapping = nullptr;
    size_t mappingLength = 0;
    GLuint texture = 0;        // rectangle texture the pool draws into; published into the segment
    double quarantinedAt = 0;  // guarded by the pool's lock

    // Receiver (RynIoSurface_lookup): the segment's descriptor. Pixels are read with pread, never
    // mapped, so a segment that shrinks later gives a short read instead of a fault.
    int fd = -1;

    std::atomic<unsigned long> references{1};
};

/// The sender's pixel rows within its mapping, or null for a looked-up surface.
const void *RynIoSurface__mappedPixels(RynIoSurfaceRef surface);

namespace ryn::gl {

/// Creates a segment of a fresh random ID for a width × height surface, writes its header, maps it and
/// records its name for unlinking at exit. Returns a sender surface (no texture yet) or null (logged).
RynIoSurface *createSurfaceSegment(uint32_t width, uint32_t height);

/// Unlinks the sender surface's segment now (idempotent) and forgets its name.
void unlinkSurfaceSegment(RynIoSurface *surface);

/// Sets `received` in the segment (atomically for a mapped one, by pwrite otherwise).
void setSurfaceReceived(RynIoSurface *surface, uint32_t value);

/// Reads `received` from a sender surface's mapping.
uint32_t surfaceReceived(const RynIoSurface *surface);

}  // namespace ryn::gl
