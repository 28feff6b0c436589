// Private to host/app (and its tests): the record of every identifier hashed in this process, which
// catches two identifiers sharing a hash.
#pragma once

#include <stdint.h>

#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace ryn::app {

/// Maps each hash handed out to the text it was computed from. Thread-safe.
class IdentifierHashes {
public:
    /// Remembers that `hash` belongs to `text`. If it already belongs to a different text, logs both texts
    /// and aborts: two compositions mixed up would corrupt everything after.
    void record(uint64_t hash, const std::string &text);

    /// The one record of the process (never destroyed: hashing may happen during static destruction).
    static IdentifierHashes &shared();

private:
    /// Guards `texts`: shared for the common look-up of a known hash, exclusive to add one.
    std::shared_mutex mutex;
    std::unordered_map<uint64_t, std::string> texts;
};

/// FNV-1a, 64 bits.
uint64_t fnv1a64(const char *bytes, size_t length);

}  // namespace ryn::app
