// A shared surface as a receiver finds it: the input becomes the whole segment (header and pixels), owner-only as a
// sender makes it, or with other modes, or cut short after it was looked up. The receiver of the GL layer and the
// runner's frame reader must refuse what isn't valid and never read outside the segment.
#include <fcntl.h>
#include <stdint.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "RynFuzzInput.h"
#include "RynIoSurface.h"
#include "RynLog.h"
#include "RynRunnerPixels.h"

namespace {

/// A surface ID of this process's own, away from the random IDs real senders pick from.
uint32_t fuzzSurfaceId() {
    static const uint32_t id = 0xf0000000u | (static_cast<uint32_t>(getpid()) & 0x0fffffffu);
    return id;
}

/// Creates the segment with `contents` and `mode`; false when it can't.
bool writeSegment(const std::string &contents, mode_t mode) {
    char name[32];
    RynIoSurface_getSegmentName(fuzzSurfaceId(), name);
    shm_unlink(name);
    int descriptor = shm_open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (descriptor < 0) return false;
    bool ok = fchmod(descriptor, mode) == 0 &&
              (contents.empty() ||
               write(descriptor, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size()));
    close(descriptor);
    return ok;
}

void shrinkSegment(off_t size) {
    char name[32];
    RynIoSurface_getSegmentName(fuzzSurfaceId(), name);
    int descriptor = shm_open(name, O_RDWR, 0);
    if (descriptor < 0) return;
    RynAssert(ftruncate(descriptor, size) == 0);
    close(descriptor);
}

void removeSegment() {
    char name[32];
    RynIoSurface_getSegmentName(fuzzSurfaceId(), name);
    shm_unlink(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ryn::fuzz::Input input(data, size);
    const uint8_t flags = input.byte();
    // The size the runner was told in the image's JSON (at most 65535 each way, as the JSON reader allows).
    const int wide = 1 + static_cast<int>((input.byte() | input.byte() << 8) % 65535);
    const int high = 1 + static_cast<int>((input.byte() | input.byte() << 8) % 65535);
    const off_t shrunkSize = input.byte() | input.byte() << 8;
    const std::string contents = input.rest();
    const mode_t mode = (flags & 1) ? 0640 : 0600;
    if (!writeSegment(contents, mode)) return 0;

    // The 8-bit receiver, or (flag 8) the receiver of every pixel format.
    RynIoSurfaceRef surface =
        (flags & 8) ? RynIoSurface_lookupAnyPixelFormat(fuzzSurfaceId()) : RynIoSurface_lookup(fuzzSurfaceId());
    if (surface) {
        const size_t rowBytes =
            static_cast<size_t>(RynIoSurface_getWidth(surface)) * RynIoSurface_getBytesPerPixel(surface);
        std::vector<uint8_t> pixels(rowBytes * RynIoSurface_getHeight(surface));
        if (flags & 2) shrinkSegment(shrunkSize);
        RynIoSurface_copyPixels(surface, pixels.data(), rowBytes);
        RynIoSurface_release(surface);
    }

    if (flags & 4) {
        std::vector<uint8_t> scratch;
        ryn::cli::RgbaFrame frame;
        std::string error;
        ryn::cli::readSurfaceFrame(fuzzSurfaceId(), wide, high, scratch, frame, error);
    }
    removeSegment();
    return 0;
}
