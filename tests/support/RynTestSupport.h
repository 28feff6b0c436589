// Shared helpers for Ryn's tests (private to tests/).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace ryn::test {

/// Polls `condition` every millisecond until it holds or `timeout` has passed; returns its last value.
bool waitUntil(const std::function<bool()> &condition,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

/// The text that a call writes to the log (standard error).
template <typename Work>
std::string logOf(Work &&work) {
    testing::internal::CaptureStderr();
    work();
    return testing::internal::GetCapturedStderr();
}

/// Takes a plain malloc'd text, frees it and returns its contents ("(null)" for null).
inline std::string takeText(char *text) {
    std::string copy = text ? text : "(null)";
    free(text);
    return copy;
}

/// Sets an environment variable (or unsets it, for a null value) for the length of a scope and restores it afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char *name, const char *value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    std::string name;
    std::string old;
    bool hadOld = false;
};

}  // namespace ryn::test
