#include "RynCompositionHash.h"

#include <cstring>

#include "RynRuntimeUtilities.h"

namespace ryn {

uint64_t compositionHash(const std::string &compositionIdentifier) {
    return compositionHash(compositionIdentifier.c_str());
}

uint64_t compositionHash(const char *compositionIdentifier) {
    if (!compositionIdentifier) compositionIdentifier = "";
    // Nearly every call on a thread hashes the same identifier ("Top"), and the process-wide record of hashes
    // behind RynRuntimeUtilities::hash is a lock: remember the last short identifier of this thread.
    thread_local char lastIdentifier[64];
    thread_local uint64_t lastHash = 0;
    thread_local bool hasLast = false;
    if (hasLast && !strcmp(compositionIdentifier, lastIdentifier)) return lastHash;
    uint64_t hash = RynRuntimeUtilities::hash(compositionIdentifier);
    size_t length = strlen(compositionIdentifier);
    hasLast = length < sizeof lastIdentifier;
    if (hasLast) {
        memcpy(lastIdentifier, compositionIdentifier, length + 1);
        lastHash = hash;
    }
    return hash;
}

}  // namespace ryn
