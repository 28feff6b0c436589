/**
 * Small helpers of the runtime. Thread-safe.
 */
#pragma once

#include <stdint.h>

#include <string>

class RynRuntimeUtilities {
public:
    /// A 64-bit hash of a composition identifier: equal texts give equal hashes, and two distinct texts
    /// hashed in one process never share one (a collision ends the process loudly, naming both texts).
    /// Null hashes like "".
    static uint64_t hash(const std::string &text);
    static uint64_t hash(const char *text);
};
