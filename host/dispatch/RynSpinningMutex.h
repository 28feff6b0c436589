/**
 * A mutex for critical sections of a few hundred nanoseconds that several threads take many times a second:
 * a thread that finds it held spins a short while before it sleeps, and an unlock makes a system call only when
 * a thread sleeps. A plain mutex sleeps at once, so that every collision costs two context switches and a wake-up
 * call that take far longer than the section itself.
 *
 * Meets the standard Lockable requirements (use it with std::unique_lock or std::lock_guard). Thread-safe; not
 * recursive.
 */
#pragma once

#include <atomic>

class RynSpinningMutex {
public:
    RynSpinningMutex() = default;
    RynSpinningMutex(const RynSpinningMutex &) = delete;
    RynSpinningMutex &operator=(const RynSpinningMutex &) = delete;

    void lock() {
        int expected = free;
        if (!state.compare_exchange_strong(expected, held, std::memory_order_acquire, std::memory_order_relaxed))
            lockContended();
    }
    bool try_lock() {
        int expected = free;
        return state.compare_exchange_strong(expected, held, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void unlock() {
        if (state.exchange(free, std::memory_order_release) == heldWithSleepers) wakeOne();
    }

private:
    static constexpr int free = 0;
    static constexpr int held = 1;
    static constexpr int heldWithSleepers = 2;  ///< held, and a thread may sleep on it: unlock wakes one

    void lockContended();
    void wakeOne();

    /// free, held or heldWithSleepers; the word the sleepers wait on.
    std::atomic<int> state{free};
};
