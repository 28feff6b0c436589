// Private to host/dispatch: counting semaphores.
#pragma once

#include <semaphore.h>

#include <atomic>

#include "DispatchObject.h"

/// A counting semaphore. The count lives in an atomic so that an uncontended wait or signal never enters
/// the kernel; threads that must wait sleep on a POSIX semaphore. Thread-safe.
struct RynDispatchSemaphore : RynDispatchObject {
    explicit RynDispatchSemaphore(long value);
    ~RynDispatchSemaphore() override;

    long wait(RynDispatchTime timeout);
    long signal();

private:
    // Negative: the number of threads waiting (or about to).
    std::atomic<long> value_;
    // Posted once for each waiter that a signal wakes.
    sem_t sleepers_;
};
