#include "RynTextUtf8.h"

#include <cstring>

namespace ryn::text {

namespace {

// The decoder automaton: 256 byte classes followed by 9 states x 16 classes of transitions.
//
// Classes: 0 ASCII; 1 continuation 80..8F; 9 continuation 90..9F; 7 continuation A0..BF; 2 lead C2..DF;
// 10 lead E0; 3 lead E1..EC, EE..EF; 4 lead ED; 11 lead F0; 6 lead F1..F3; 5 lead F4; 8 never valid
// (C0, C1, F5..FF).
// States: 0 accept; 1 reject; 2 one continuation to go; 3 two to go; 4 after E0 (A0..BF, then one);
// 5 after ED (80..9F, then one, which keeps surrogates out); 6 after F0 (90..BF, then two); 7 after
// F1..F3 (any, then two); 8 after F4 (80..8F, then two, which stops at U+10FFFF).
// clang-format off
constexpr uint8_t automaton[256 + 9 * 16] = {
    // 00..7F
    0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
    0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
    0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
    0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
    // 80..8F, 90..9F, A0..BF
    1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1, 9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,
    7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7, 7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,
    // C0..DF
    8,8,2,2,2,2,2,2,2,2,2,2,2,2,2,2, 2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,
    // E0..EF
    10,3,3,3,3,3,3,3,3,3,3,3,3,4,3,3,
    // F0..FF
    11,6,6,6,5,8,8,8,8,8,8,8,8,8,8,8,
    // State 0: accept
    0,1,2,3,5,8,7,1,1,1,4,6,1,1,1,1,
    // State 1: reject
    1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,
    // State 2: one continuation to go
    1,0,1,1,1,1,1,0,1,0,1,1,1,1,1,1,
    // State 3: two continuations to go
    1,2,1,1,1,1,1,2,1,2,1,1,1,1,1,1,
    // State 4: after E0
    1,1,1,1,1,1,1,2,1,1,1,1,1,1,1,1,
    // State 5: after ED
    1,2,1,1,1,1,1,1,1,2,1,1,1,1,1,1,
    // State 6: after F0
    1,1,1,1,1,1,1,3,1,3,1,1,1,1,1,1,
    // State 7: after F1..F3
    1,3,1,1,1,1,1,3,1,3,1,1,1,1,1,1,
    // State 8: after F4
    1,3,1,1,1,1,1,1,1,1,1,1,1,1,1,1,
};
// clang-format on

}  // namespace

uint8_t utf8Step(uint8_t state, uint32_t &codePoint, uint8_t byte) {
    uint8_t type = automaton[byte];
    codePoint = (state != utf8Accept) ? (byte & 0x3Fu) | (codePoint << 6) : (0xFFu >> type) & byte;
    return automaton[256 + state * 16 + type];
}

bool utf8HasNoInvalidSequence(const char *bytes, size_t size) {
    uint8_t state = utf8Accept;
    uint32_t codePoint = 0;
    for (size_t i = 0; i < size && bytes[i] != '\0'; ++i) {
        state = utf8Step(state, codePoint, static_cast<uint8_t>(bytes[i]));
        if (state == utf8Reject) return false;
    }
    return true;
}

bool utf8Measure(const char *text, size_t &utf16Length, bool &isAscii) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);

    // ASCII runs are the common case: find the end with the C library's vectorised strlen, then test eight
    // bytes at a time for a high bit before falling back to the automaton.
    size_t byteCount = strlen(text);
    size_t asciiRun = 0;
    for (; asciiRun + 8 <= byteCount; asciiRun += 8) {
        uint64_t word;
        memcpy(&word, p + asciiRun, sizeof word);
        if (word & 0x8080808080808080ull) break;
    }
    while (asciiRun < byteCount && p[asciiRun] < 0x80)
        ++asciiRun;
    if (asciiRun == byteCount) {
        utf16Length = asciiRun;
        isAscii = true;
        return true;
    }

    size_t units = asciiRun;
    uint8_t state = utf8Accept;
    uint32_t codePoint = 0;
    for (const unsigned char *q = p + asciiRun; *q; ++q) {
        state = utf8Step(state, codePoint, *q);
        if (state == utf8Reject) return false;
        if (state == utf8Accept) units += codePoint > 0xFFFF ? 2 : 1;
    }
    if (state != utf8Accept) return false;
    utf16Length = units;
    isAscii = false;
    return true;
}

}  // namespace ryn::text
