/**
 * Shared surfaces: frames passed between processes through POSIX shared memory (docs/shared-surfaces.md
 * describes the segments byte for byte).
 *
 * A surface is a segment named after a 32-bit ID ("/ryn-surface-" and 8 lowercase hex digits), created
 * owner-only by the sending process's pool (RynIoSurfacePool.h). It holds a 64-byte header and then the
 * pixels: 8-bit BGRA, or 16-bit RGBA for a receiver that asked for it, rows bottom-up as GL reads them. A receiver
 * looks a surface up by its ID (the ID is all that travels), copies the pixels and signals the sender that it may reuse
 * the surface.
 *
 * All functions may be called from any thread; none makes GL calls.
 */
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/// A surface reference: from the sender's pool, or from RynIoSurface_lookup. Opaque.
typedef struct RynIoSurface *RynIoSurfaceRef;

#define RynIoSurface_magic "RynSurf"  ///< the first 8 bytes of a segment, with the terminating zero
#define RynIoSurface_version 1
#define RynIoSurface_headerSize 64
#define RynIoSurface_pixelFormatBgra8 1
/// 16 bits a channel: red, green, blue, alpha, each an unsigned 16-bit integer in the machine's byte order (8 bytes a
/// pixel). Only receivers that look surfaces up with RynIoSurface_lookupAnyPixelFormat take it.
#define RynIoSurface_pixelFormatRgba16 2
/// 32-bit floats: red, green, blue, alpha, each an IEEE 754 single in the machine's byte order (16 bytes a pixel),
/// values as rendered (not clamped). Only receivers that look surfaces up with RynIoSurface_lookupAnyPixelFormat take
/// it.
#define RynIoSurface_pixelFormatRgba32f 3
/// 8-bit RGBA with plain (not premultiplied) colours, top row first: a picture file's pixels, which a runner writes
/// out as they are (4 bytes a pixel). Only for runners that ask (RynIoSurfacePool.h); only receivers that look
/// surfaces up with RynIoSurface_lookupAnyPixelFormat take it.
#define RynIoSurface_pixelFormatRgba8Upright 4
#define RynIoSurface_waiting 0   ///< `received`: the sender published the pixels; no receiver has copied them
#define RynIoSurface_received 1  ///< `received`: a receiver has copied the pixels; the sender may reuse the surface

/// The header at the start of every segment, in the machine's byte order (little-endian on x86-64).
typedef struct {
    char magic[8];         ///< RynIoSurface_magic
    uint32_t version;      ///< RynIoSurface_version
    uint32_t headerSize;   ///< RynIoSurface_headerSize: where the first pixel row begins
    uint32_t width;        ///< pixels per row, 1 to 65535
    uint32_t height;       ///< rows, 1 to 65535
    uint32_t bytesPerRow;  ///< at least width × the pixel's bytes, a multiple of them
    uint32_t pixelFormat;  ///< RynIoSurface_pixelFormatBgra8, ...Rgba16, ...Rgba32f or ...Rgba8Upright
    uint32_t received;     ///< RynIoSurface_waiting or RynIoSurface_received; written atomically
    /// The creating process, so that a segment left behind by one that has ended can be told from a live one's
    /// (RynIoSurfaceSweep.h). Each is 0 from a sender that doesn't record it; receivers ignore them.
    uint32_t creatorPid;           ///< its process ID
    uint64_t creatorStartTime;     ///< when it started, in clock ticks after boot (/proc/<pid>/stat, field 22)
    uint64_t creatorPidNamespace;  ///< the inode number of its PID namespace (/proc/<pid>/ns/pid)
    uint32_t reserved[2];          ///< zero
} RynIoSurfaceHeader;

/// Writes the segment name of `id` ("/ryn-surface-0000abcd", 22 bytes with the zero) into `name`.
void RynIoSurface_getSegmentName(uint32_t id, char name[32]);

/**
 * Opens the surface `id` for receiving. Before any pixel is read the segment must be owned by this user
 * with no access for others, be large enough for the header, and carry the magic, version, header size
 * and pixel format above, sizes from 1 to 65535, a row stride of at least width × 4 (a multiple of 4),
 * and rows that fit within the segment. Returns a new reference (the caller releases it) or null, with
 * the reason logged.
 */
RynIoSurfaceRef RynIoSurface_lookup(uint32_t id);

/// Like RynIoSurface_lookup, but also takes a surface of 16-bit RGBA (RynIoSurface_pixelFormatRgba16), 32-bit float
/// RGBA (RynIoSurface_pixelFormatRgba32f), whose rows must be at least width × 8 or × 16 bytes (a multiple of that),
/// or upright 8-bit RGBA (RynIoSurface_pixelFormatRgba8Upright). For receivers that handle every format.
RynIoSurfaceRef RynIoSurface_lookupAnyPixelFormat(uint32_t id);

/// Count + 1; returns the surface.
RynIoSurfaceRef RynIoSurface_retain(RynIoSurfaceRef surface);
/// Count − 1; at 0 a looked-up surface is closed (the segment itself stays the sender's).
void RynIoSurface_release(RynIoSurfaceRef surface);

uint32_t RynIoSurface_getId(RynIoSurfaceRef surface);
uint32_t RynIoSurface_getWidth(RynIoSurfaceRef surface);
uint32_t RynIoSurface_getHeight(RynIoSurfaceRef surface);
/// RynIoSurface_pixelFormatBgra8, ...Rgba16, ...Rgba32f or ...Rgba8Upright (0 for null).
uint32_t RynIoSurface_getPixelFormat(RynIoSurfaceRef surface);
/// 4 for 8-bit BGRA or RGBA, 8 for 16-bit RGBA, 16 for float RGBA (0 for null).
uint32_t RynIoSurface_getBytesPerPixel(RynIoSurfaceRef surface);

/**
 * Copies the pixels into `destination`: `height` rows of width × RynIoSurface_getBytesPerPixel bytes,
 * `destinationBytesPerRow` apart, bottom row first as stored. False (logged) if the segment ended early, which a
 * segment shrunk after the lookup does; the copy never reads beyond the segment.
 */
bool RynIoSurface_copyPixels(RynIoSurfaceRef surface, void *destination, size_t destinationBytesPerRow);
/// The same for `rowCount` rows from `firstRow` (counted from the bottom, as stored) into `destination`'s first rows;
/// false without copying when they aren't all within the surface's height.
bool RynIoSurface_copyRows(RynIoSurfaceRef surface, uint32_t firstRow, uint32_t rowCount, void *destination,
                           size_t destinationBytesPerRow);

/**
 * Writes the pixels (rows as stored, width × the pixel's bytes each, padding left out) from byte `offset` of them on
 * to `descriptor`. Returns the bytes this call wrote (at least 1 while any are left), 0 once `offset` is at their
 * end, or -1 with errno set (EINTR: call again from where it got to; ENODATA: the segment ended before its pixels
 * did). To a regular file the kernel copies them (sendfile) without this process reading them; to anything else (a
 * pipe, a socket, /dev/null) it copies them as it writes from a read-only mapping of the segment, which this process
 * never reads itself (a segment shrunk meanwhile fails the write instead of raising a signal); where the segment
 * can't be mapped they are read and written, at most 256 KiB a call.
 */
ssize_t RynIoSurface_writePixels(RynIoSurfaceRef surface, uint64_t offset, int descriptor);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(RynIoSurfaceHeader) == RynIoSurface_headerSize, "the segment header is 64 bytes");
static_assert(offsetof(RynIoSurfaceHeader, magic) == 0, "segment header layout");
static_assert(offsetof(RynIoSurfaceHeader, version) == 8, "segment header layout");
static_assert(offsetof(RynIoSurfaceHeader, headerSize) == 12, "segment header layout");
static_assert(offsetof(RynIoSurfaceHeader, width) == 16, "segment header layout");
static_assert(offsetof(RynIoSurfaceHeader, height) == 20, "segment header layout");
static_assert(offsetof(RynIoSurfaceHeader, bytesPerRow) == 24, "segment header layout");
static_assert(offsetof(RynIoSurfaceHeader, pixelFormat) == 28, "segment header layout");
static_assert(offsetof(RynIoSurfaceHeader, received) == 32, "segment header layout");
static_assert(offsetof(RynIoSurfaceHeader, creatorPid) == 36, "segment header layout");
static_assert(offsetof(RynIoSurfaceHeader, creatorStartTime) == 40, "segment header layout");
static_assert(offsetof(RynIoSurfaceHeader, creatorPidNamespace) == 48, "segment header layout");
static_assert(offsetof(RynIoSurfaceHeader, reserved) == 56, "segment header layout");
#endif
