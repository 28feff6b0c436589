/*
 * Implements shared surfaces over POSIX shared memory. A sender's createSurfaceSegment makes an
 * owner-only segment under a fresh random ID, writes the 64-byte header and keeps a read-write
 * `mapping` with no descriptor. A receiver's lookUp checks the segment's owner, mode, size and
 * header and keeps only its `fd`, reading pixels with pread or handing them on through sendfile or
 * a lazily made read-only `writeMapping`. Most functions branch on whether `mapping` or `fd` is
 * set, and the header's `received` word carries the handshake between the two sides.
 * RynIoSurface_release frees everything once the last reference goes.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "RynGlContext.h"
#include "RynIoSurfacePrivate.h"
#include "RynLog.h"

namespace {

// Bounds both width and height, which also keeps width × bytes a pixel within 32 bits: 65535 × 16
// = 1048560.
const int maximumDimension = 65535;

// Loops because pread may return fewer bytes than asked for, moving the offset along with the
// buffer; EINTR retries, while an error or end of file (0) gives false, so a segment shorter than
// expected never counts as read.
bool readFully(int fd, void *buffer, size_t length, off_t offset) {
    auto *bytes = static_cast<unsigned char *>(buffer);
    while (length > 0) {
        ssize_t n = pread(fd, bytes, length, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

// Never returns 0, which lookUp refuses as an ID; a failed or short getrandom resets `id` and
// tries again.
uint32_t randomId() {
    uint32_t id = 0;
    while (id == 0) {
        if (getrandom(&id, sizeof id, 0) != static_cast<ssize_t>(sizeof id)) id = 0;
    }
    return id;
}

}  // namespace

namespace ryn::gl {

// 0 marks a value that is no surface format, which headerProblem and createSurfaceSegment test
// for.
uint32_t bytesPerPixelOf(uint32_t pixelFormat) {
    switch (pixelFormat) {
        case RynIoSurface_pixelFormatBgra8:
        case RynIoSurface_pixelFormatRgba8Upright:
            return 4;
        case RynIoSurface_pixelFormatRgba16:
            return 8;
        case RynIoSurface_pixelFormatRgba32f:
            return 16;
        default:
            return 0;
    }
}

// Returns null when the header is acceptable, otherwise a reason that lookUp logs after "Refusing
// shared surface N: ". The format check runs before the stride check, so `pixelBytes` is never 0
// at the modulus.
const char *headerProblem(const RynIoSurfaceHeader &header, uint64_t segmentSize, bool anyPixelFormat) {
    if (memcmp(header.magic, RynIoSurface_magic, sizeof header.magic) != 0) return "it has no surface header";
    if (header.version != RynIoSurface_version) return "its version isn't 1";
    if (header.headerSize != RynIoSurface_headerSize) return "its header size isn't 64";
    // 8-bit BGRA always passes; the other formats pass only for lookups that take any format.
    if (header.pixelFormat != RynIoSurface_pixelFormatBgra8 &&
        !(anyPixelFormat && bytesPerPixelOf(header.pixelFormat) != 0))
        return anyPixelFormat ? "its pixel format is none of 8-bit BGRA, 16-bit RGBA, float RGBA and upright 8-bit RGBA"
                              : "its pixel format isn't 8-bit BGRA";
    if (header.width < 1 || header.width > maximumDimension || header.height < 1 || header.height > maximumDimension)
        return "its size is out of range";
    const uint32_t pixelBytes = bytesPerPixelOf(header.pixelFormat);
    // Example: width 100 in BGRA needs a stride of at least 400 that is a multiple of 4, so 512
    // passes and 402 fails.
    if (header.bytesPerRow < static_cast<uint64_t>(header.width) * pixelBytes || header.bytesPerRow % pixelBytes != 0)
        return "its row stride doesn't fit its width";
    // Computed in 64 bits so that stride × height can't wrap; width 100, height 50 and stride 400
    // need 64 + 20000 = 20064 bytes.
    if (header.headerSize + static_cast<uint64_t>(header.bytesPerRow) * header.height > segmentSize)
        return "its pixels run past the end of the segment";
    return nullptr;
}

}  // namespace ryn::gl

// "/ryn-surface-" is 13 characters, so with 8 hex digits and the terminating zero the name takes
// 22 of the 32 bytes.
void RynIoSurface_getSegmentName(uint32_t id, char name[32]) {
    snprintf(name, 32, "/ryn-surface-%08" PRIx32, id);
}

namespace {

RynIoSurfaceRef lookUp(uint32_t id, bool anyPixelFormat) {
    if (id == 0) {
        RynLog(__FILE__, __LINE__, __func__, "Error: 0 is no shared surface ID.");
        return nullptr;
    }
    char name[32];
    RynIoSurface_getSegmentName(id, name);
    // Opened read-write because setSurfaceReceived signals a looked-up surface with pwrite through
    // this descriptor.
    int fd = shm_open(name, O_RDWR, 0);
    if (fd < 0) {
        RynLog(__FILE__, __LINE__, __func__, "Error: Couldn't open shared surface %" PRIu32 ": %s", id,
               strerror(errno));
        return nullptr;
    }

    const char *problem = nullptr;
    struct stat status;
    RynIoSurfaceHeader header;
    // The checks go in order: a regular file, this effective user's with no group or other bits,
    // large enough for the header before that header is read, and only then the header's own
    // fields.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        problem = "it can't be examined";
    else if (status.st_uid != geteuid() || (status.st_mode & 077) != 0)
        problem = "it isn't this user's alone";
    else if (status.st_size < RynIoSurface_headerSize || !readFully(fd, &header, sizeof header, 0))
        problem = "it is too small for its header";
    else
        problem = ryn::gl::headerProblem(header, static_cast<uint64_t>(status.st_size), anyPixelFormat);
    if (problem) {
        RynLog(__FILE__, __LINE__, __func__, "Error: Refusing shared surface %" PRIu32 ": %s.", id, problem);
        close(fd);
        return nullptr;
    }

    // The descriptor stays open for the reference's lifetime, and `writeMappingLength` covers the
    // header plus every row, the extent writeMappingOf maps.
    auto *surface = new RynIoSurface;
    surface->id = id;
    surface->width = header.width;
    surface->height = header.height;
    surface->bytesPerRow = header.bytesPerRow;
    surface->pixelFormat = header.pixelFormat;
    surface->fd = fd;
    surface->writeMappingLength = RynIoSurface_headerSize + static_cast<size_t>(header.bytesPerRow) * header.height;
    return surface;
}

}  // namespace

RynIoSurfaceRef RynIoSurface_lookup(uint32_t id) {
    return lookUp(id, false);
}

RynIoSurfaceRef RynIoSurface_lookupAnyPixelFormat(uint32_t id) {
    return lookUp(id, true);
}

RynIoSurfaceRef RynIoSurface_retain(RynIoSurfaceRef surface) {
    // Relaxed is enough for an increment, since the caller already holds a reference that keeps
    // the surface alive.
    if (surface) surface->references.fetch_add(1, std::memory_order_relaxed);
    return surface;
}

void RynIoSurface_release(RynIoSurfaceRef surface) {
    if (!surface) return;
    // Acquire-release, so that the thread dropping the last reference sees every other thread's
    // writes before it frees the surface.
    unsigned long previous = surface->references.fetch_sub(1, std::memory_order_acq_rel);
    RynAssert(previous > 0);
    if (previous != 1) return;

    // `writeMapping` comes only from writeMappingOf on looked-up surfaces, while `mapping` belongs
    // to created ones, whose segment name is unlinked before the pages are unmapped.
    if (surface->fd >= 0) close(surface->fd);
    if (unsigned char *writeMapping = surface->writeMapping.load(std::memory_order_acquire))
        munmap(writeMapping, surface->writeMappingLength);
    if (surface->mapping) {
        ryn::gl::unlinkSurfaceSegment(surface);
        munmap(surface->mapping, surface->mappingLength);
    }
    if (surface->texture) {
        // The ID is copied into the lambda because the surface is deleted right after the call is
        // made.
        GLuint texture = surface->texture;
        RynGlContext_perform([texture](RynGlContext) { glDeleteTextures(1, &texture); });
    }
    delete surface;
}

// Each getter returns 0 for a null reference.
uint32_t RynIoSurface_getId(RynIoSurfaceRef surface) {
    return surface ? surface->id : 0;
}
uint32_t RynIoSurface_getWidth(RynIoSurfaceRef surface) {
    return surface ? surface->width : 0;
}
uint32_t RynIoSurface_getHeight(RynIoSurfaceRef surface) {
    return surface ? surface->height : 0;
}
uint32_t RynIoSurface_getPixelFormat(RynIoSurfaceRef surface) {
    return surface ? surface->pixelFormat : 0;
}
uint32_t RynIoSurface_getBytesPerPixel(RynIoSurfaceRef surface) {
    return surface ? ryn::gl::bytesPerPixelOf(surface->pixelFormat) : 0;
}

bool RynIoSurface_copyPixels(RynIoSurfaceRef surface, void *destination, size_t destinationBytesPerRow) {
    return surface && RynIoSurface_copyRows(surface, 0, surface->height, destination, destinationBytesPerRow);
}

bool RynIoSurface_copyRows(RynIoSurfaceRef surface, uint32_t firstRow, uint32_t rowCount, void *destination,
                           size_t destinationBytesPerRow) {
    // `firstRow` is checked first so that `height - firstRow` can't wrap: with height 10, firstRow
    // 8 and rowCount 3, 3 > 2 returns false and nothing is copied.
    if (!surface || !destination || firstRow > surface->height || rowCount > surface->height - firstRow) return false;
    const size_t rowBytes = static_cast<size_t>(surface->width) * ryn::gl::bytesPerPixelOf(surface->pixelFormat);
    RynAssert(destinationBytesPerRow >= rowBytes);
    auto *out = static_cast<unsigned char *>(destination);
    const size_t firstByte = RynIoSurface_headerSize + static_cast<size_t>(firstRow) * surface->bytesPerRow;

    // A created surface copies from its own mapping, row by row, leaving the stride's padding out.
    if (surface->mapping) {
        const unsigned char *in = surface->mapping + firstByte;
        for (uint32_t row = 0; row < rowCount; ++row)
            memcpy(out + row * destinationBytesPerRow, in + static_cast<size_t>(row) * surface->bytesPerRow, rowBytes);
        return true;
    }

    bool complete = true;
    // When neither side pads its rows, a single pread fills every row; otherwise each row is read
    // on its own, stopping at the first failure.
    if (destinationBytesPerRow == rowBytes && surface->bytesPerRow == rowBytes) {
        complete = readFully(surface->fd, out, rowBytes * rowCount, static_cast<off_t>(firstByte));
    } else {
        for (uint32_t row = 0; row < rowCount && complete; ++row)
            complete = readFully(surface->fd, out + row * destinationBytesPerRow, rowBytes,
                                 static_cast<off_t>(firstByte) + static_cast<off_t>(row) * surface->bytesPerRow);
    }
    if (!complete)
        RynLog(__FILE__, __LINE__, __func__, "Error: Shared surface %" PRIu32 " ended before its pixels did.",
               surface->id);
    return complete;
}

namespace {

/// Whether `descriptor` is a regular file, which sendfile fills with a copy of the pages made before it returns.
bool isRegularFile(int descriptor) {
    struct stat status;
    return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

/// The looked-up surface's segment mapped read-only (made once, shared by the callers), or null when it can't be.
const unsigned char *writeMappingOf(RynIoSurface *surface) {
    unsigned char *mapping = surface->writeMapping.load(std::memory_order_acquire);
    if (mapping) return mapping;
    // Mapped read-only from the descriptor of the lookup; this process never touches the pages
    // itself, and only the kernel reads them during write.
    void *made = mmap(nullptr, surface->writeMappingLength, PROT_READ, MAP_SHARED, surface->fd, 0);
    if (made == MAP_FAILED) return nullptr;
    // Another thread may have mapped it meanwhile: one mapping stays.
    if (!surface->writeMapping.compare_exchange_strong(mapping, static_cast<unsigned char *>(made),
                                                       std::memory_order_acq_rel)) {
        munmap(made, surface->writeMappingLength);
        return mapping;
    }
    return static_cast<unsigned char *>(made);
}

/// Whether the segment still holds the surface's bytes up to `end`: a device such as /dev/null takes what it is
/// given without reading it, so a segment shrunk since the lookup wouldn't show otherwise.
bool segmentReaches(const RynIoSurface *surface, uint64_t end) {
    struct stat status;
    return fstat(surface->fd, &status) == 0 && static_cast<uint64_t>(status.st_size) >= end;
}

}  // namespace

// `offset` counts packed pixel bytes with padding left out. With width 100 in BGRA (400 bytes a
// row), a stride of 512 and offset 1000, the call writes row 2 from byte 200, taking 200 bytes
// from segment byte 64 + 2 × 512 + 200 = 1288; with a stride of 400 it takes everything left from
// byte 1064.
ssize_t RynIoSurface_writePixels(RynIoSurfaceRef surface, uint64_t offset, int descriptor) {
    if (!surface) {
        errno = EINVAL;
        return -1;
    }
    const uint64_t rowBytes = static_cast<uint64_t>(surface->width) * ryn::gl::bytesPerPixelOf(surface->pixelFormat);
    const uint64_t total = rowBytes * surface->height;
    if (offset >= total) return 0;
    // From `offset` to the end of its row, or to the end when rows have no padding between them.
    const uint64_t row = offset / rowBytes, inRow = offset % rowBytes;
    const bool packed = surface->bytesPerRow == rowBytes;
    const size_t length = static_cast<size_t>(packed ? total - offset : rowBytes - inRow);
    const uint64_t at = RynIoSurface_headerSize + (packed ? offset : row * surface->bytesPerRow + inRow);

    // A created surface writes straight from its own mapping.
    if (surface->mapping) return write(descriptor, surface->mapping + at, length);
    if (isRegularFile(descriptor)) {
        off_t from = static_cast<off_t>(at);
        // Passing `&from` leaves the surface descriptor's file offset unmoved; a return of 0 means
        // the segment ended before its pixels did.
        const ssize_t sent = sendfile(descriptor, surface->fd, &from, length);
        if (sent == 0) errno = ENODATA;
        // Only EINVAL and ENOSYS fall through to reading and writing; any other error is returned
        // as -1.
        if (sent > 0 || (errno != EINVAL && errno != ENOSYS)) return sent > 0 ? sent : -1;
        // The file doesn't take it this way after all: read and write below.
    } else if (const unsigned char *mapped = writeMappingOf(surface)) {
        // A pipe, a socket or a device: the kernel copies from the mapping as it writes (a pipe given the pages
        // themselves, as sendfile would, could hold on to them while the sender reuses the surface). One copy where
        // reading into a buffer first makes two, and none for /dev/null.
        if (!segmentReaches(surface, at + length)) {
            errno = ENODATA;
            return -1;
        }
        const ssize_t written = write(descriptor, mapped + at, length);
        if (written < 0 && errno == EFAULT) errno = ENODATA;  // shrunk while the kernel copied
        return written;
    }
    // The fallback reads at most 256 KiB a call into a buffer each thread keeps for its later
    // calls.
    constexpr size_t pieceBytes = 256 << 10;
    thread_local std::vector<unsigned char> piece;  // this thread's; kept for the next call
    piece.resize(std::min(length, pieceBytes));
    const ssize_t got = pread(surface->fd, piece.data(), piece.size(), static_cast<off_t>(at));
    if (got <= 0) {
        if (got == 0) errno = ENODATA;
        return -1;
    }
    // A short write leaves the rest for the next call, which reads it again.
    return write(descriptor, piece.data(), static_cast<size_t>(got));
}

// Only created surfaces have pixels in memory; a looked-up one gives null.
const void *RynIoSurface__mappedPixels(RynIoSurfaceRef surface) {
    return surface && surface->mapping ? surface->mapping + RynIoSurface_headerSize : nullptr;
}

namespace ryn::gl {

RynIoSurface *createSurfaceSegment(uint32_t width, uint32_t height, uint32_t pixelFormat) {
    if (width < 1 || height < 1 || width > maximumDimension || height > maximumDimension) return nullptr;
    RynAssert(bytesPerPixelOf(pixelFormat) != 0);
    // Rows are packed with no padding; 65535 × 16 bytes still fits in 32 bits.
    const uint32_t bytesPerRow = width * bytesPerPixelOf(pixelFormat);
    const size_t length = RynIoSurface_headerSize + static_cast<size_t>(bytesPerRow) * height;

    char name[32];
    uint32_t id = 0;
    int fd = -1;
    // IDs are random; another process (or user) may hold one already.
    for (int attempt = 0; attempt < 32 && fd < 0; ++attempt) {
        id = randomId();
        RynIoSurface_getSegmentName(id, name);
        fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        RynLog(__FILE__, __LINE__, __func__, "Error: Couldn't create a shared surface: %s", strerror(errno));
        return nullptr;
    }
    // Records the ID so that the name can be unlinked later, here on failure or by
    // unlinkSurfaceSegment.
    registerSegment(id);

    void *mapping = MAP_FAILED;
    int error = 0;
    // fchmod: the process's umask could have taken away the owner's own rights. The pages are taken now, not as
    // the first frame is written into them: a /dev/shm too small for the frame (a container's is 64 MB by default)
    // is a clear error here instead of a SIGBUS in the middle of a frame.
    if (fchmod(fd, 0600) != 0)
        error = errno;
    else if ((error = posix_fallocate(fd, 0, static_cast<off_t>(length))) == 0)
        mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // posix_fallocate returns its error instead of setting errno, so errno is read only when mmap
    // was the step that failed.
    if (mapping == MAP_FAILED && !error) error = errno;
    // The mapping keeps the segment reachable after the descriptor closes, so a created surface
    // keeps no descriptor.
    close(fd);
    if (mapping == MAP_FAILED) {
        RynLog(__FILE__, __LINE__, __func__, "Error: Couldn't size or map shared surface %" PRIu32 ": %s", id,
               strerror(error));
        // The name is unlinked only when unregisterSegment returns true for the ID.
        if (unregisterSegment(id)) shm_unlink(name);
        return nullptr;
    }

    auto *header = static_cast<RynIoSurfaceHeader *>(mapping);  // the segment starts zero-filled
    memcpy(header->magic, RynIoSurface_magic, sizeof header->magic);
    header->version = RynIoSurface_version;
    header->headerSize = RynIoSurface_headerSize;
    header->width = width;
    header->height = height;
    header->bytesPerRow = bytesPerRow;
    header->pixelFormat = pixelFormat;
    // A fresh surface starts waiting, so nothing reads as received before a receiver signals it.
    header->received = RynIoSurface_waiting;
    const ProcessIdentity creator = thisProcessIdentity();  // zeros where /proc can't tell
    header->creatorPid = creator.pid;
    header->creatorStartTime = creator.startTime;
    header->creatorPidNamespace = creator.pidNamespace;

    auto *surface = new RynIoSurface;
    surface->id = id;
    surface->width = width;
    surface->height = height;
    surface->bytesPerRow = bytesPerRow;
    surface->pixelFormat = pixelFormat;
    surface->mapping = static_cast<unsigned char *>(mapping);
    surface->mappingLength = length;
    return surface;
}

// Acts only on created surfaces, and only when unregisterSegment returns true for the ID.
void unlinkSurfaceSegment(RynIoSurface *surface) {
    if (!surface || !surface->mapping) return;
    if (!unregisterSegment(surface->id)) return;
    char name[32];
    RynIoSurface_getSegmentName(surface->id, name);
    shm_unlink(name);
}

// The creator stores the word atomically with release ordering into its mapping; a receiver writes
// it through its descriptor at offset 32, retrying EINTR, and logs a short or failed write.
void setSurfaceReceived(RynIoSurface *surface, uint32_t value) {
    if (surface->mapping) {
        auto *header = reinterpret_cast<RynIoSurfaceHeader *>(surface->mapping);
        __atomic_store_n(&header->received, value, __ATOMIC_RELEASE);
    } else if (surface->fd >= 0) {
        ssize_t written;
        do {
            written = pwrite(surface->fd, &value, sizeof value, offsetof(RynIoSurfaceHeader, received));
        } while (written < 0 && errno == EINTR);
        if (written != static_cast<ssize_t>(sizeof value))
            RynLog(__FILE__, __LINE__, __func__, "Error: Couldn't signal shared surface %" PRIu32 ".", surface->id);
    }
}

// Dereferences `mapping`, so it needs a created surface; RynIoSurface_wasReceived checks for that
// before calling it.
uint32_t surfaceReceived(const RynIoSurface *surface) {
    auto *header = reinterpret_cast<const RynIoSurfaceHeader *>(surface->mapping);
    return __atomic_load_n(&header->received, __ATOMIC_ACQUIRE);
}

}  // namespace ryn::gl
