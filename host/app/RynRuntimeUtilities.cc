/*
 * Hashes composition identifiers and records each result, so two texts with one hash abort the
 * process.
 */
#include "RynRuntimeUtilities.h"

#include "RynIdentifierHashes.h"

uint64_t RynRuntimeUtilities::hash(const std::string &text) {
    uint64_t value = ryn::app::fnv1a64(text.data(), text.size());
    ryn::app::IdentifierHashes::shared().record(value, text);
    return value;
}

uint64_t RynRuntimeUtilities::hash(const char *text) {
    return hash(std::string(text ? text : ""));
}
