// Private to bench/: counts the heap allocations of the whole program, so a benchmark can print how many a unit
// of work costs. Include it in one source file of a program only: it defines malloc and friends, which take the
// place of the C library's for every library the program loads (operator new included, which calls malloc).
// Under a sanitizer, whose own allocator must stay in place, nothing is counted and `countingAllocations` is false.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define RYN_BENCH_UNDER_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RYN_BENCH_UNDER_SANITIZER 1
#endif

namespace ryn::bench {

/// Allocations since the program started, from every thread. Relaxed: a count, read after the work is done.
inline std::atomic<uint64_t> allocationCount{0};

#ifdef RYN_BENCH_UNDER_SANITIZER
constexpr bool countingAllocations = false;
#else
constexpr bool countingAllocations = true;
#endif

inline uint64_t allocationsSoFar() {
    return allocationCount.load(std::memory_order_relaxed);
}

}  // namespace ryn::bench

#ifndef RYN_BENCH_UNDER_SANITIZER
// glibc's own entry points, which the wrappers forward to; free needs no wrapper.
extern "C" void *__libc_malloc(size_t size);
extern "C" void *__libc_calloc(size_t count, size_t size);
extern "C" void *__libc_realloc(void *block, size_t size);
extern "C" void *__libc_memalign(size_t alignment, size_t size);

extern "C" void *malloc(size_t size) noexcept {
    ryn::bench::allocationCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

extern "C" void *calloc(size_t count, size_t size) noexcept {
    ryn::bench::allocationCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

extern "C" void *realloc(void *block, size_t size) noexcept {
    ryn::bench::allocationCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}

extern "C" void *aligned_alloc(size_t alignment, size_t size) noexcept {
    ryn::bench::allocationCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void **block, size_t alignment, size_t size) noexcept {
    ryn::bench::allocationCount.fetch_add(1, std::memory_order_relaxed);
    void *allocated = __libc_memalign(alignment, size);
    if (!allocated) return ENOMEM;
    *block = allocated;
    return 0;
}
#endif
