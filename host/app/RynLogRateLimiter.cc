/*
 * Counts the lines logged and held back in the current window under the limiter's mutex. It then
 * writes outside the lock: first the previous window's held-back total, then a one-time note when
 * holding back starts, then the line itself.
 */
#include "RynLogRateLimiter.h"

#include <cstdarg>

#include "RynLog.h"

namespace ryn {

void LogRateLimiter::log(const char *file, unsigned int line, const char *function, const char *format, ...) {
    uint64_t suppressedBefore = 0;
    bool logs, firstHeldBack = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto now = std::chrono::steady_clock::now();
        // A window starts lazily, when no line has been logged yet or the window has passed since
        // windowStart; the count held back in the old window is carried out for reporting.
        // Example: with burst 10, the 11th call in a window logs only the note.
        if (loggedInWindow == 0 || now - windowStart >= window) {
            suppressedBefore = suppressedInWindow;
            windowStart = now;
            loggedInWindow = 0;
            suppressedInWindow = 0;
        }
        logs = loggedInWindow < burst;
        if (logs) {
            ++loggedInWindow;
        } else {
            firstHeldBack = suppressedInWindow == 0;
            ++suppressedInWindow;
        }
    }

    // Writing after the lock is dropped keeps a slow write to standard error from holding up other
    // threads.
    if (suppressedBefore > 0)
        RynLog(file, line, function, "(%llu similar messages were left out)",
               static_cast<unsigned long long>(suppressedBefore));
    if (firstHeldBack)
        RynLog(file, line, function, "(similar messages are left out for up to %lld seconds)",
               static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(window).count()));
    if (!logs) return;
    va_list arguments;
    va_start(arguments, format);
    RynLogv(file, line, function, format, arguments);
    va_end(arguments);
}

}  // namespace ryn
