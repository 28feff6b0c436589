#include "RynSpinningMutex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

#include "RynCpuRelax.h"

namespace {

/// Pauses of the processor spent spinning before sleeping: a few microseconds, longer than the sections this
/// mutex guards.
constexpr int spinLimit = 400;
constexpr int maxPausesBetweenLooks = 32;

int *wordOf(std::atomic<int> &state) {
    static_assert(sizeof(std::atomic<int>) == sizeof(int), "the futex word is the atomic itself");
    return reinterpret_cast<int *>(&state);
}

}  // namespace

void RynSpinningMutex::lockContended() {
    // Polls with growing pauses between looks, so that the spinning threads keep off the holder's cache line.
    int pauses = 1;
    for (int spent = 0; spent < spinLimit; spent += pauses) {
        int seen = state.load(std::memory_order_relaxed);
        if (seen == heldWithSleepers) break;  // others sleep already: queue behind them rather than spin
        if (seen == free &&
            state.compare_exchange_weak(seen, held, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        for (int i = 0; i < pauses; ++i)
            ryn::relaxCpu();
        if (pauses < maxPausesBetweenLooks) pauses *= 2;
    }
    // Marks the mutex as having sleepers, so that its unlock wakes one; the thread that gets it this way keeps
    // the mark, as it can't know whether others still sleep.
    while (state.exchange(heldWithSleepers, std::memory_order_acquire) != free)
        syscall(SYS_futex, wordOf(state), FUTEX_WAIT_PRIVATE, heldWithSleepers, nullptr, nullptr, 0);
}

void RynSpinningMutex::wakeOne() {
    syscall(SYS_futex, wordOf(state), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
