#include "RynList_RynBoolean.h"

#include "RynListTemplate.h"

namespace {

// Booleans compare as their 64-bit words; in order, false comes before true.
bool wordsAreEqual(RynBoolean a, RynBoolean b) {
    return a == b;
}
bool falseBeforeTrue(RynBoolean a, RynBoolean b) {
    return !a && b;
}

}  // namespace

RYN_LIST_DEFINE(RynBoolean, false)
RYN_LIST_DEFINE_COMPARISONS(RynBoolean, wordsAreEqual, falseBeforeTrue)
