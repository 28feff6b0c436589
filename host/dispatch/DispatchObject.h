// Private to host/dispatch: the reference-counted base of every dispatch object and the unit of work.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "RynDispatch.h"

namespace ryn {

/// Reports a broken invariant of the dispatch layer and aborts.
[[noreturn]] inline void dispatchFatal(const char *message) {
    fprintf(stderr, "RynDispatch: fatal: %s\n", message);
    abort();
}

/// A function and its context: what every queue holds.
struct Job {
    RynDispatchFunction function = nullptr;
    void *context = nullptr;
    void run() const { function(context); }
};

/// Wraps a closure as a Job that runs it once and frees it.
Job makeClosureJob(std::function<void()> work);

}  // namespace ryn

/// Base of queues, semaphores, groups and timers. Thread-safe reference count; immortal objects (the
/// global and main queues) ignore retain and release.
struct RynDispatchObject {
    explicit RynDispatchObject(bool immortal = false) : immortal_(immortal) {}
    virtual ~RynDispatchObject() = default;
    RynDispatchObject(const RynDispatchObject &) = delete;
    RynDispatchObject &operator=(const RynDispatchObject &) = delete;

    void retain() {
        if (!immortal_) refs_.fetch_add(1, std::memory_order_relaxed);
    }
    void release() {
        if (immortal_) return;
        long before = refs_.fetch_sub(1, std::memory_order_acq_rel);
        if (before <= 0) ryn::dispatchFatal("dispatch object released more often than retained");
        if (before == 1) delete this;
    }

private:
    std::atomic<long> refs_{1};
    const bool immortal_;
};
