// Private to host/dispatch: converting RynDispatchTime values to the monotonic clock.
#pragma once

#include <chrono>
#include <cstdint>

#include "RynDispatch.h"

namespace ryn {

using SteadyClock = std::chrono::steady_clock;

/// Nanoseconds on the monotonic clock now.
uint64_t monotonicNow();
/// The monotonic time at which `when` comes (now for NOW; UINT64_MAX for FOREVER). Wall-clock times are
/// converted with the clocks' offset at the time of the call.
uint64_t toMonotonic(RynDispatchTime when);
/// `monotonic` nanoseconds as a steady_clock time point (for condition-variable waits).
SteadyClock::time_point toTimePoint(uint64_t monotonic);

}  // namespace ryn
