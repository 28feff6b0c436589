// Every value type's text and JSON reader, as the control channel feeds them from a runner: the first byte picks the
// type, the rest is the text. A value read is printed, summarised and released; the printed form must read back to
// itself, and nothing may stay registered with the heap afterwards.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "RynBoolean.h"
#include "RynColor.h"
#include "RynFuzzInput.h"
#include "RynHeap.h"
#include "RynImageColorDepth.h"
#include "RynImageWrapMode.h"
#include "RynInteger.h"
#include "RynList_RynBoolean.h"
#include "RynList_RynColor.h"
#include "RynList_RynImageColorDepth.h"
#include "RynList_RynImageWrapMode.h"
#include "RynList_RynInteger.h"
#include "RynList_RynPoint2d.h"
#include "RynList_RynPoint3d.h"
#include "RynList_RynPoint4d.h"
#include "RynList_RynReal.h"
#include "RynList_RynText.h"
#include "RynList_RynTextCase.h"
#include "RynList_RynTime.h"
#include "RynList_RynTimeUnit.h"
#include "RynPoint2d.h"
#include "RynPoint3d.h"
#include "RynPoint4d.h"
#include "RynReal.h"
#include "RynText.h"
#include "RynTextCase.h"
#include "RynTime.h"
#include "RynTimeUnit.h"
#include "RynTransform.h"
#include "RynTransform2d.h"

namespace {

/// Reads `text` as a T, prints and summarises it, reads the print back and checks it prints the same.
#define RYN_FUZZ_TYPE(T)                                                                 \
    [](const char *text) {                                                               \
        T value = T##_makeFromString(text);                                              \
        T##_retain(value);                                                               \
        char *printed = T##_getString(value);                                            \
        free(T##_getSummary(value));                                                     \
        T again = T##_makeFromString(printed);                                           \
        T##_retain(again);                                                               \
        char *reprinted = T##_getString(again);                                          \
        if (std::string(printed ? printed : "") != (reprinted ? reprinted : "")) {       \
            fprintf(stderr, #T ": \"%s\" printed back as \"%s\"\n", printed, reprinted); \
            abort();                                                                     \
        }                                                                                \
        free(printed);                                                                   \
        free(reprinted);                                                                 \
        T##_release(again);                                                              \
        T##_release(value);                                                              \
    }

using Reader = void (*)(const char *text);

// One reader per value type, 28 in all; each captureless lambda from the macro converts to a plain
// `Reader` pointer. The first input byte indexes this table modulo its length, so reordering or
// adding entries changes which type every saved corpus input exercises: byte 30 picks 30 % 28 = 2,
// `RynReal`, today.
const Reader readers[] = {
    RYN_FUZZ_TYPE(RynBoolean),
    RYN_FUZZ_TYPE(RynInteger),
    RYN_FUZZ_TYPE(RynReal),
    RYN_FUZZ_TYPE(RynText),
    RYN_FUZZ_TYPE(RynTextCase),
    RYN_FUZZ_TYPE(RynTime),
    RYN_FUZZ_TYPE(RynTimeUnit),
    RYN_FUZZ_TYPE(RynColor),
    RYN_FUZZ_TYPE(RynPoint2d),
    RYN_FUZZ_TYPE(RynPoint3d),
    RYN_FUZZ_TYPE(RynPoint4d),
    RYN_FUZZ_TYPE(RynTransform),
    RYN_FUZZ_TYPE(RynTransform2d),
    RYN_FUZZ_TYPE(RynImageColorDepth),
    RYN_FUZZ_TYPE(RynImageWrapMode),
    RYN_FUZZ_TYPE(RynList_RynBoolean),
    RYN_FUZZ_TYPE(RynList_RynInteger),
    RYN_FUZZ_TYPE(RynList_RynReal),
    RYN_FUZZ_TYPE(RynList_RynText),
    RYN_FUZZ_TYPE(RynList_RynTextCase),
    RYN_FUZZ_TYPE(RynList_RynTime),
    RYN_FUZZ_TYPE(RynList_RynTimeUnit),
    RYN_FUZZ_TYPE(RynList_RynColor),
    RYN_FUZZ_TYPE(RynList_RynPoint2d),
    RYN_FUZZ_TYPE(RynList_RynPoint3d),
    RYN_FUZZ_TYPE(RynList_RynPoint4d),
    RYN_FUZZ_TYPE(RynList_RynImageColorDepth),
    RYN_FUZZ_TYPE(RynList_RynImageWrapMode),
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ryn::fuzz::Input input(data, size);
    // The divisor is taken from the array itself, so it follows additions. An empty input gives
    // byte 0 and an empty rest, so it reads `RynBoolean` from an empty string.
    const Reader read = readers[input.byte() % (sizeof readers / sizeof readers[0])];
    // The readers take a C string, so anything after a zero byte could never reach them; cutting
    // it here also keeps the leak message showing exactly the text that was read.
    const std::string text = ryn::fuzz::untilZero(input.rest());
    // Counted after the type and text are chosen and just before the read, so the comparison
    // covers only the reader's round trip, which releases both values it made before returning.
    const unsigned long registeredBefore = RynHeap_countRegistered();
    read(text.c_str());
    // A count that moved either way aborts, and the fuzzer (or the replay runner) keeps this input
    // as a crash.
    if (RynHeap_countRegistered() != registeredBefore) {
        fprintf(stderr, "heap blocks leaked reading \"%s\"\n", text.c_str());
        abort();
    }
    // Faults surface only through `abort` (here or in the round-trip check) or a crash, so every
    // input that gets this far passes.
    return 0;
}
