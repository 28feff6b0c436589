#include "DispatchSemaphore.h"

#include <cerrno>
#include <ctime>

#include "DispatchTime.h"
#include "WorkerPool.h"

RynDispatchSemaphore::RynDispatchSemaphore(long value) : value_(value) {
    if (value < 0) ryn::dispatchFatal("semaphore created with a negative count");
    sem_init(&sleepers_, 0, 0);
}

RynDispatchSemaphore::~RynDispatchSemaphore() {
    sem_destroy(&sleepers_);
}

long RynDispatchSemaphore::signal() {
    if (value_.fetch_add(1, std::memory_order_release) >= 0) return 0;
    sem_post(&sleepers_);
    return 1;
}

long RynDispatchSemaphore::wait(RynDispatchTime timeout) {
    if (value_.fetch_sub(1, std::memory_order_acquire) > 0) return 0;

    bool acquired = false;
    if (timeout != RYN_DISPATCH_TIME_NOW) {
        ryn::WorkerPool::willBlock();
        if (timeout == RYN_DISPATCH_TIME_FOREVER) {
            while (sem_wait(&sleepers_) != 0 && errno == EINTR) {
            }
            acquired = true;
        } else {
            uint64_t deadline = ryn::toMonotonic(timeout);
            timespec ts{static_cast<time_t>(deadline / RYN_NSEC_PER_SEC),
                        static_cast<long>(deadline % RYN_NSEC_PER_SEC)};
            for (;;) {
                if (sem_clockwait(&sleepers_, CLOCK_MONOTONIC, &ts) == 0) {
                    acquired = true;
                    break;
                }
                if (errno != EINTR) break;
            }
        }
        ryn::WorkerPool::didUnblock();
    }
    if (acquired) {
        // Pairs with the signaller's release; the kernel wake-up alone isn't visible to race detectors.
        (void)value_.load(std::memory_order_acquire);
        return 0;
    }

    // Timed out: take back this thread's decrement, unless a signal meant for it has already come, in which
    // case its post is (or will shortly be) there to consume.
    long current = value_.load(std::memory_order_relaxed);
    while (current < 0) {
        if (value_.compare_exchange_weak(current, current + 1, std::memory_order_relaxed)) return 1;
    }
    while (sem_wait(&sleepers_) != 0 && errno == EINTR) {
    }
    (void)value_.load(std::memory_order_acquire);
    return 0;
}
