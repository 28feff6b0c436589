// Giving the allocator's free memory back to the system after frames change size.
//
// glibc's allocator raises its mmap threshold to the size of the largest block freed, so once the first texture
// goes, textures and pixel buffers come from the heap. Frames of ever new sizes then leave holes in it that the next
// sizes don't fit, and the resident set grows well past what the pools keep (over 200 distinct sizes up to
// 1116x837: 404 MiB against 232 MiB with the free pages returned). Trimming after a frame whose size differs from
// the one before returns them; frames of one size, the usual case, never pay for it.
#include <malloc.h>

#include <atomic>

#include "RynCompositionHVZhVc.h"

namespace {

std::atomic<int64_t> lastFrameSize{-1};         // (width << 32) | height of the last published-input event
std::atomic<bool> sizeChangedSinceTrim{false};  // a size other than the one before came since the last trim

}  // namespace

namespace ryn::composition {

void noteFrameSize(int64_t width, int64_t height) {
    const int64_t size = (static_cast<int64_t>(width) << 32) | static_cast<uint32_t>(height);
    if (lastFrameSize.exchange(size) != size) sizeChangedSinceTrim.store(true);
}

void returnFreedMemoryAfterSizeChange() {
    if (!sizeChangedSinceTrim.exchange(false)) return;
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}  // namespace ryn::composition
