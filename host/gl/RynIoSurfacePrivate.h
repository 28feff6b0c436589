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
    uint32_t pixelFormat = RynIoSurface_pixelFormatBgra8;

    // Sender (made by this process's pool): the whole segment, mapped read-write.
    unsigned char *mapping = nullptr;
    size_t mappingLength = 0;
    GLuint texture = 0;        // rectangle texture the pool draws into; published into the segment
    double quarantinedAt = 0;  // guarded by the pool's lock

    // Receiver (RynIoSurface_lookup): the segment's descriptor. Pixels are read with pread, so a segment that
    // shrinks later gives a short read instead of a fault. RynIoSurface_writePixels maps it read-only
    // (`writeMapping`, made at its first call, of `writeMappingLength` bytes) only for the kernel to copy from: a
    // fault there fails the write instead of raising a signal, and this process never reads the mapping itself.
    int fd = -1;
    std::atomic<unsigned char *> writeMapping{nullptr};
    size_t writeMappingLength = 0;  // fixed at lookup

    std::atomic<unsigned long> references{1};
};

/// The sender's pixel rows within its mapping, or null for a looked-up surface.
const void *RynIoSurface__mappedPixels(RynIoSurfaceRef surface);

namespace ryn::gl {

/// The reason a segment's header can't be trusted, or null. `segmentSize` is the segment's actual size; with
/// `anyPixelFormat` 16-bit and float RGBA are taken too.
const char *headerProblem(const RynIoSurfaceHeader &header, uint64_t segmentSize, bool anyPixelFormat = false);

/// The bytes of one pixel of `pixelFormat` (4, 8 or 16), 0 for a format this system doesn't know.
uint32_t bytesPerPixelOf(uint32_t pixelFormat);

/// Records a segment this process has just created, to be unlinked on a normal exit or a fatal signal. The first
/// call installs those exit handlers.
void registerSegment(uint32_t id);

/// Forgets the segment; true when this process created it and it was still recorded (then the caller unlinks it).
bool unregisterSegment(uint32_t id);

/// A process as a segment's header records its creator (RynIoSurfaceHeader): all zero when unknown.
struct ProcessIdentity {
    uint32_t pid = 0;
    uint64_t startTime = 0;
    uint64_t pidNamespace = 0;
};

/// This process, as /proc describes it; all zero when /proc can't tell.
ProcessIdentity thisProcessIdentity();

enum class CreatorState {
    running,  ///< the process is there, with the same start time
    ended,    ///< provably gone: no such process, or another one now has its ID
    unknown,  ///< nothing recorded, another PID namespace, or /proc couldn't tell
};

/// Whether a recorded creator still runs.
CreatorState creatorState(const ProcessIdentity &creator);

/// Creates a segment of a fresh random ID for a width × height surface, writes its header, maps it and
/// records its name for unlinking at exit. Returns a sender surface (no texture yet) or null (logged).
RynIoSurface *createSurfaceSegment(uint32_t width, uint32_t height,
                                   uint32_t pixelFormat = RynIoSurface_pixelFormatBgra8);

/// Unlinks the sender surface's segment now (idempotent) and forgets its name.
void unlinkSurfaceSegment(RynIoSurface *surface);

/// Sets `received` in the segment (atomically for a mapped one, by pwrite otherwise).
void setSurfaceReceived(RynIoSurface *surface, uint32_t value);

/// Reads `received` from a sender surface's mapping.
uint32_t surfaceReceived(const RynIoSurface *surface);

}  // namespace ryn::gl
