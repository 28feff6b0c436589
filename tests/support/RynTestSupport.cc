/*
 * Implements the two helpers declared in the header. waitUntil sleeps one millisecond between
 * checks of its condition. ScopedEnvironment saves the variable's prior value in its constructor
 * so that its destructor can restore it.
 */
#include "RynTestSupport.h"

#include <thread>

namespace ryn::test {

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        // Checking the condition once more at the deadline means a condition that came true during
        // the last sleep still counts as met.
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

ScopedEnvironment::ScopedEnvironment(const char *name, const char *value) : name(name) {
    const char *current = getenv(name);
    // Whether the variable was set is kept apart from its text, so the destructor can tell an
    // unset variable from an empty one.
    hadOld = current != nullptr;
    if (current) old = current;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnvironment::~ScopedEnvironment() {
    if (hadOld)
        setenv(name.c_str(), old.c_str(), 1);
    else
        unsetenv(name.c_str());
}

}  // namespace ryn::test
