/*
 * Records which text each hash came from, and computes the hash itself. record first checks under
 * a shared lock, so hashing a known text again never takes the exclusive lock. Only a hash not yet
 * recorded takes the exclusive lock to insert it.
 */
#include "RynIdentifierHashes.h"

#include <mutex>

#include "RynLog.h"

namespace ryn::app {

void IdentifierHashes::record(uint64_t hash, const std::string &text) {
    {
        std::shared_lock<std::shared_mutex> lock(mutex);
        auto found = texts.find(hash);
        if (found != texts.end() && found->second == text) return;
    }
    // Between the two locks another thread may have inserted this hash, so emplace's result is
    // checked again rather than assumed new.
    std::unique_lock<std::shared_mutex> lock(mutex);
    auto inserted = texts.emplace(hash, text);
    if (inserted.second || inserted.first->second == text) return;
    RynLog("RynRuntimeUtilities", __LINE__, __func__,
           "Error: the identifiers \"%s\" and \"%s\" have the same hash %016llx; they can't be told apart",
           inserted.first->second.c_str(), text.c_str(), static_cast<unsigned long long>(hash));
    RynAssert(!"two identifiers share a hash");
}

IdentifierHashes &IdentifierHashes::shared() {
    static IdentifierHashes *instance = new IdentifierHashes;
    return *instance;
}

uint64_t fnv1a64(const char *bytes, size_t length) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < length; ++i) {
        // Each byte is mixed in as unsigned, so bytes above 0x7F don't sign-extend.
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

}  // namespace ryn::app
