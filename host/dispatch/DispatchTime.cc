/*
 * Converts dispatch times to nanoseconds on the monotonic clock and builds new ones from a base
 * and a delta. A value with the top bit set holds wall-clock nanoseconds; one without it holds
 * monotonic nanoseconds. NOW and FOREVER are checked before either form. Sums are clamped below
 * the top bit, so adding a delta never changes a time's clock.
 */
#include "DispatchTime.h"

#include <time.h>

namespace ryn {

namespace {

// Wall-clock times carry this bit; monotonic ones don't. Both count nanoseconds from their clock's epoch.
constexpr uint64_t wallBit = 1ull << 63;

uint64_t clockNow(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * RYN_NSEC_PER_SEC + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t addClamped(uint64_t base, int64_t delta, uint64_t limit) {
    if (delta < 0) {
        // Negating delta + 1 first keeps the negation in range: for INT64_MIN, -(delta + 1) is
        // INT64_MAX, and adding 1 gives 2^63 as an unsigned value.
        uint64_t back = static_cast<uint64_t>(-(delta + 1)) + 1;
        return back >= base ? 1 : base - back;  // 1, not 0: 0 means NOW
    }
    uint64_t forward = static_cast<uint64_t>(delta);
    // Comparing against limit - base never overflows, and a step past the limit stops at limit -
    // 1, so the wall bit stays clear.
    return forward >= limit - base ? limit - 1 : base + forward;
}

}  // namespace

uint64_t monotonicNow() {
    return clockNow(CLOCK_MONOTONIC);
}

uint64_t toMonotonic(RynDispatchTime when) {
    if (when == RYN_DISPATCH_TIME_FOREVER) return UINT64_MAX;
    if (when == RYN_DISPATCH_TIME_NOW) return monotonicNow();
    if (!(when & wallBit)) return when;
    uint64_t wall = when & ~wallBit;
    uint64_t wallNow = clockNow(CLOCK_REALTIME);
    uint64_t now = monotonicNow();
    // The wall deadline keeps its distance from wall-clock now. One 2 s ahead becomes monotonic
    // now + 2 s; one in the past moves back by as much, stopping at 0.
    return wall <= wallNow ? now - std::min(now, wallNow - wall) : now + (wall - wallNow);
}

SteadyClock::time_point toTimePoint(uint64_t monotonic) {
    // steady_clock is CLOCK_MONOTONIC on Linux.
    if (monotonic >= static_cast<uint64_t>(INT64_MAX)) return SteadyClock::time_point::max();
    return SteadyClock::time_point(std::chrono::nanoseconds(static_cast<int64_t>(monotonic)));
}

}  // namespace ryn

RynDispatchTime RynDispatch_time(RynDispatchTime when, int64_t deltaNanoseconds) {
    if (when == RYN_DISPATCH_TIME_FOREVER) return when;
    if (when == RYN_DISPATCH_TIME_NOW) when = ryn::monotonicNow();
    if (when & ryn::wallBit)
        return ryn::wallBit | ryn::addClamped(when & ~ryn::wallBit, deltaNanoseconds, ryn::wallBit);
    return ryn::addClamped(when, deltaNanoseconds, ryn::wallBit);
}

RynDispatchTime RynDispatch_walltime(int64_t deltaNanoseconds) {
    return ryn::wallBit | ryn::addClamped(ryn::clockNow(CLOCK_REALTIME), deltaNanoseconds, ryn::wallBit);
}
