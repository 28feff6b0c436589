#include "RynCompositionHash.h"

#include "RynRuntimeUtilities.h"

namespace ryn {

uint64_t compositionHash(const std::string &compositionIdentifier) {
    return RynRuntimeUtilities::hash(compositionIdentifier);
}

}  // namespace ryn
