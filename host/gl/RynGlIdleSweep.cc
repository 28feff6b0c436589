#include "RynGlIdleSweep.h"

#include <cstdint>

#include "RynDispatch.h"
#include "RynLog.h"

namespace ryn::gl {

namespace {

/// One pending firing: which timer, and for when it was armed.
struct Firing {
    IdleSweepTimer *timer;
    double due;
};

// Late rather than early: a firing a little before the entry is due would find nothing to release and re-arm.
const double slackSeconds = 0.01;

}  // namespace

void IdleSweepTimer::arm(double seconds) {
    if (seconds < 0) return;
    const double due = RynLogGetElapsedTime() + seconds + slackSeconds;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (armedUntil_ >= 0 && armedUntil_ <= due) return;
        armedUntil_ = due;
    }
    // Firings can't be cancelled: one armed earlier than a pending one simply runs first, and the later one then
    // finds less to do.
    auto *firing = new Firing{this, due};  // freed by fire()
    RynDispatch_afterF(RynDispatch_time(RYN_DISPATCH_TIME_NOW, static_cast<int64_t>((seconds + slackSeconds) * 1e9)),
                       RynDispatch_getGlobalQueue(RynDispatchQueuePriority_default), firing, fire);
}

void IdleSweepTimer::fire(void *context) {
    Firing firing = *static_cast<Firing *>(context);
    delete static_cast<Firing *>(context);
    IdleSweepTimer &timer = *firing.timer;
    {
        std::lock_guard<std::mutex> hold(timer.mutex_);
        if (timer.armedUntil_ == firing.due) timer.armedUntil_ = -1;
    }
    timer.arm(timer.sweep_());
}

}  // namespace ryn::gl
