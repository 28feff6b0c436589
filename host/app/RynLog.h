/**
 * Diagnostics to standard error: one line per message with the elapsed time, the source (path without
 * extension), line, function and the printf-style message. Thread-safe; never fails.
 */
#pragma once

#include <stdarg.h>
#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

void RynLog(const char *file, unsigned int line, const char *function, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
/// RynLog with the message's arguments as a list.
void RynLogv(const char *file, unsigned int line, const char *function, const char *format, va_list arguments)
    __attribute__((format(printf, 4, 0)));
/// Logs the calling thread's stack.
void RynLog_backtrace(void);
/// Whether extra diagnostics are wanted (off unless RynLog_setDebugEnabled turned them on).
bool RynIsDebugEnabled(void);
void RynLog_setDebugEnabled(bool enabled);
/// Seconds on a monotonic clock since a process-wide origin; only differences mean anything.
double RynLogGetElapsedTime(void);

/// Logs the failed condition with file and line, then aborts. Always on, also in release builds.
void RynAssertFailed(const char *expression, const char *file, unsigned int line, const char *function)
    __attribute__((noreturn));

#ifdef __cplusplus
}
#endif

#define RynAssert(condition) ((condition) ? (void)0 : RynAssertFailed(#condition, __FILE__, __LINE__, __func__))
