/**
 * A limit on how often one log call site writes, for messages that outside input can bring about again and again
 * (a peer's malformed requests): a few lines per window, then a note that similar lines are held back, and at the
 * first line of a later window the count of those left out. Thread-safe: a call site's limiter may be used from
 * any thread.
 */
#pragma once

#include <stdint.h>

#include <chrono>
#include <mutex>

namespace ryn {

class LogRateLimiter {
public:
    /// At most `burst` lines in each `window`, a window starting with the first line after the last one ended.
    explicit LogRateLimiter(unsigned int burst = 10,
                            std::chrono::steady_clock::duration window = std::chrono::seconds(10))
        : burst(burst), window(window) {}
    LogRateLimiter(const LogRateLimiter &) = delete;
    LogRateLimiter &operator=(const LogRateLimiter &) = delete;

    /// Logs like RynLog while the call site has lines left in the current window; otherwise counts the line.
    void log(const char *file, unsigned int line, const char *function, const char *format, ...)
        __attribute__((format(printf, 5, 6)));

private:
    const unsigned int burst;
    const std::chrono::steady_clock::duration window;
    std::mutex mutex;  ///< guards the three fields below
    std::chrono::steady_clock::time_point windowStart;
    unsigned int loggedInWindow = 0;
    uint64_t suppressedInWindow = 0;
};

}  // namespace ryn

/// RynLog, limited per call site by a limiter of its own (10 lines in 10 seconds).
#define RynLogLimited(file, line, function, ...)                          \
    do {                                                                  \
        static ryn::LogRateLimiter rynLogRateLimiter__;                   \
        rynLogRateLimiter__.log((file), (line), (function), __VA_ARGS__); \
    } while (0)
