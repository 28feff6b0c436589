#include "RynLog.h"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// The origin is fixed by the first call, so that a static initialiser of another module that logs before
// this one's globals are set still measures from the same origin as everything after it.
Clock::time_point processOrigin() {
    static const Clock::time_point origin = Clock::now();
    return origin;
}

// Set the origin at load time at the latest.
[[maybe_unused]] const Clock::time_point originAtLoad = processOrigin();

std::atomic<bool> debugEnabled{false};

// "host/app/RynLog.cc" -> "RynLog": callers pass __FILE__ or a bare source name.
std::string sourceName(const char *file) {
    if (!file) return "?";
    const char *slash = strrchr(file, '/');
    std::string name = slash ? slash + 1 : file;
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

// One write per line so that lines from different threads don't interleave.
void writeLine(const std::string &line) {
    const char *p = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = write(STDERR_FILENO, p, left);
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

}  // namespace

double RynLogGetElapsedTime(void) {
    return std::chrono::duration<double>(Clock::now() - processOrigin()).count();
}

bool RynIsDebugEnabled(void) {
    return debugEnabled.load(std::memory_order_relaxed);
}

void RynLog_setDebugEnabled(bool enabled) {
    debugEnabled.store(enabled, std::memory_order_relaxed);
}

void RynLog(const char *file, unsigned int line, const char *function, const char *format, ...) {
    va_list args;
    va_start(args, format);
    RynLogv(file, line, function, format, args);
    va_end(args);
}

void RynLogv(const char *file, unsigned int line, const char *function, const char *format, va_list args) {
    char prefix[64];
    snprintf(prefix, sizeof prefix, "[%10.6f] ", RynLogGetElapsedTime());
    std::string text = prefix;
    text += sourceName(file);
    text += ':';
    text += std::to_string(line);
    text += ' ';
    text += function ? function : "?";
    text += "() ";

    va_list copy;
    va_copy(copy, args);
    int length = format ? vsnprintf(nullptr, 0, format, copy) : 0;
    va_end(copy);
    if (length > 0) {
        std::string message(static_cast<size_t>(length) + 1, '\0');
        vsnprintf(&message[0], message.size(), format, args);
        message.resize(static_cast<size_t>(length));
        text += message;
    }
    if (text.empty() || text.back() != '\n') text += '\n';
    writeLine(text);
}

void RynLog_backtrace(void) {
    void *frames[64];
    int count = backtrace(frames, 64);
    char **symbols = backtrace_symbols(frames, count);
    std::string text = "Backtrace:\n";
    for (int i = 1; i < count; ++i) {  // skip this function
        text += "  ";
        text += symbols ? symbols[i] : "?";
        text += '\n';
    }
    free(symbols);
    writeLine(text);
}

void RynAssertFailed(const char *expression, const char *file, unsigned int line, const char *function) {
    RynLog(file, line, function, "Error: assertion failed: %s", expression);
    RynLog_backtrace();
    abort();
}
