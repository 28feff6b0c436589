#include "RynSpinningMutex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace {

/// Spins before sleeping: a few microseconds at most, longer than the sections this mutex guards.
constexpr int spinLimit = 200;

inline void relaxCpu() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

int *wordOf(std::atomic<int> &state) {
    static_assert(sizeof(std::atomic<int>) == sizeof(int), "the futex word is the atomic itself");
    return reinterpret_cast<int *>(&state);
}

}  // namespace

void RynSpinningMutex::lockContended() {
    for (int spin = 0; spin < spinLimit; ++spin) {
        int seen = state.load(std::memory_order_relaxed);
        if (seen == heldWithSleepers) break;  // others sleep already: queue behind them rather than spin
        if (seen == free &&
            state.compare_exchange_weak(seen, held, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        relaxCpu();
    }
    // Marks the mutex as having sleepers, so that its unlock wakes one; the thread that gets it this way keeps
    // the mark, as it can't know whether others still sleep.
    while (state.exchange(heldWithSleepers, std::memory_order_acquire) != free)
        syscall(SYS_futex, wordOf(state), FUTEX_WAIT_PRIVATE, heldWithSleepers, nullptr, nullptr, 0);
}

void RynSpinningMutex::wakeOne() {
    syscall(SYS_futex, wordOf(state), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
