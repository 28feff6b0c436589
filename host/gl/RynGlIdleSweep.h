// Private to host/gl: the timer that lets a pool nobody uses still release what has been idle too long.
#pragma once

#include <mutex>

namespace ryn::gl {

/**
 * Runs a pool's sweep when its next idle entry is due, on the default global dispatch queue. One timer per pool,
 * made once and never destroyed (a pending firing refers to it). Thread-safe.
 */
class IdleSweepTimer {
public:
    /// `sweep` releases what is due and returns the seconds until the next entry is (negative when none is held).
    /// It runs outside any lock of the timer's.
    using Sweep = double (*)();

    explicit IdleSweepTimer(Sweep sweep) : sweep_(sweep) {}

    /// Makes the sweep run in `seconds` (negative: nothing to do), unless a firing is due as soon already.
    void arm(double seconds);

private:
    static void fire(void *context);

    const Sweep sweep_;
    std::mutex mutex_;        // guards `armedUntil_`
    double armedUntil_ = -1;  // elapsed time (RynLogGetElapsedTime) of the next firing; negative when none is due
};

}  // namespace ryn::gl
