#include "RynCompositionHash.h"

#include "RynRuntimeUtilities.h"

namespace ryn {

uint64_t compositionHash(const std::string &compositionIdentifier) {
    // Nearly every call on a thread hashes the same identifier ("Top"); the shared hash record is a lock.
    thread_local std::string lastIdentifier;
    thread_local uint64_t lastHash = 0;
    thread_local bool hasLast = false;
    if (hasLast && compositionIdentifier == lastIdentifier) return lastHash;
    lastHash = RynRuntimeUtilities::hash(compositionIdentifier);
    lastIdentifier = compositionIdentifier;
    hasLast = true;
    return lastHash;
}

}  // namespace ryn
