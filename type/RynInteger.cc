#include "RynInteger.h"

#include <cinttypes>
#include <cmath>
#include <cstdlib>

#include "RynTypeModule.h"

const char *const RynInteger__moduleDetails =
    "{ \"title\" : \"Integer\", \"description\" : \"A signed 64-bit integer.\", "
    "\"keywords\" : [ \"number\", \"signed\" ], \"version\" : \"1.0.0\" }";

namespace {

// Truncates toward zero. Numbers beyond the 64-bit range saturate and NaN gives 0, where a plain conversion
// would be undefined.
RynInteger truncateToInteger(long double value) {
    if (std::isnan(value)) return 0;
    if (value >= 0x1p63L) return INT64_MAX;
    if (value < -0x1p63L) return INT64_MIN;
    return static_cast<RynInteger>(value);
}

// Bounds in either order as unsigned 64-bit numbers, and the count of values between them (0 meaning 2^64).
struct Span {
    RynInteger low;
    uint64_t count;
};

Span spanOf(RynInteger a, RynInteger b) {
    RynInteger low = a < b ? a : b, high = a < b ? b : a;
    return {low, static_cast<uint64_t>(high) - static_cast<uint64_t>(low) + 1};
}

RynInteger offsetFrom(RynInteger low, uint64_t offset) {
    return static_cast<RynInteger>(static_cast<uint64_t>(low) + offset);
}

// A uniform offset below `count` (0: the full 64-bit range) from a source of uniform 32-bit draws.
template <typename Draw32>
uint64_t uniformOffset64(uint64_t count, Draw32 &&draw32) {
    auto draw64 = [&] { return static_cast<uint64_t>(draw32()) << 32 | draw32(); };
    if (count == 0) return draw64();
    uint64_t reject = (0 - count) % count;  // 2^64 mod count
    uint64_t draw;
    do
        draw = draw64();
    while (draw < reject);
    return draw % count;
}

}  // namespace

const uint8_t RynInteger_hexToDec[256] = {
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x00
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x10
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x20
    0, 1,  2,  3,  4,  5,  6,  7, 8, 9, 0, 0, 0, 0, 0, 0,  // 0x30
    0, 10, 11, 12, 13, 14, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x40
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x50
    0, 10, 11, 12, 13, 14, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x60
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x70
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x80
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x90
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xa0
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xb0
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xc0
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xd0
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xe0
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xf0
};

RynInteger RynInteger_makeFromJson(json_object *json) {
    if (!json) return 0;
    if (json_object_is_type(json, json_type_int)) return json_object_get_int64(json);
    const char *text = json_object_get_string(json);
    if (!text) return 0;
    return truncateToInteger(strtold(text, nullptr));
}

json_object *RynInteger_getJson(RynInteger value) {
    return json_object_new_int64(value);
}

char *RynInteger_getSummary(RynInteger value) {
    return ryn::typemodule::format("%" PRId64, value);
}

RynInteger RynInteger_makeFromString(const char *text) {
    return ryn::typemodule::makeFromString(text, RynInteger_makeFromJson);
}

char *RynInteger_getString(RynInteger value) {
    return ryn::typemodule::takeJsonString(RynInteger_getJson(value));
}

void RynInteger_retain(RynInteger) {}

void RynInteger_release(RynInteger) {}

bool RynInteger_areEqual(RynInteger a, RynInteger b) {
    return a == b;
}

bool RynInteger_isLessThan(RynInteger a, RynInteger b) {
    return a < b;
}

namespace {

// The first element starts as the best, so that a value equal to the type's limit is found at its position.
template <typename Better>
RynInteger extreme(const RynInteger *values, uint64_t count, uint64_t *outIndex, Better better) {
    RynInteger best = 0;
    uint64_t index = 0;
    for (uint64_t i = 0; i < count; ++i)
        if (i == 0 || better(values[i], best)) {
            best = values[i];
            index = i + 1;
        }
    if (outIndex) *outIndex = index;
    return best;
}

}  // namespace

RynInteger RynInteger_min(RynInteger *values, uint64_t count, uint64_t *outIndex) {
    return extreme(values, count, outIndex, [](RynInteger a, RynInteger b) { return a < b; });
}

RynInteger RynInteger_max(RynInteger *values, uint64_t count, uint64_t *outIndex) {
    return extreme(values, count, outIndex, [](RynInteger a, RynInteger b) { return a > b; });
}

RynInteger RynInteger_wrap(RynInteger value, RynInteger minimum, RynInteger maximum) {
    // 128-bit arithmetic: the range and the distances overflow 64 bits near the limits.
    __int128 low = minimum < maximum ? minimum : maximum;
    __int128 high = minimum < maximum ? maximum : minimum;
    __int128 range = high - low + 1;
    __int128 v = value;
    if (v > high) return static_cast<RynInteger>(low + (v - high - 1) % range);
    if (v < low) return static_cast<RynInteger>(high + (v - low + 1) % range);  // truncating remainder, <= 0
    return value;
}

RynInteger RynInteger_clamp(RynInteger value, RynInteger minimum, RynInteger maximum) {
    if (value <= minimum) return minimum;
    if (value >= maximum) return maximum;
    return value;
}

RynInteger RynInteger_random(RynInteger minimum, RynInteger maximum) {
    if (minimum == maximum) return minimum;
    Span span = spanOf(minimum, maximum);
    if (span.count != 0 && span.count <= UINT32_MAX) {
        uint32_t count = static_cast<uint32_t>(span.count);
        uint32_t reject = (0 - count) % count;  // 2^32 mod count: rejection keeps every result equally likely
        uint32_t draw;
        do
            draw = arc4random();
        while (draw < reject);
        return offsetFrom(span.low, draw % count);
    }
    // Spans of 2^32 or more: two draws per attempt, so that the whole span stays reachable.
    return offsetFrom(span.low, uniformOffset64(span.count, [] { return arc4random(); }));
}

void RynInteger_setRandomState(unsigned short state[3], RynInteger seed) {
    uint64_t bits = static_cast<uint64_t>(seed);
    state[0] = static_cast<unsigned short>(bits & 0xffff);
    state[1] = static_cast<unsigned short>((bits >> 16) & 0xffff);
    state[2] = static_cast<unsigned short>((bits >> 32) & 0xffff);
}

RynInteger RynInteger_randomWithState(unsigned short state[3], RynInteger minimum, RynInteger maximum) {
    if (minimum == maximum) return minimum;
    Span span = spanOf(minimum, maximum);
    const uint64_t twoTo31 = uint64_t(1) << 31;
    if (span.count != 0 && span.count <= twoTo31) {
        int64_t limit = static_cast<int64_t>(twoTo31 - twoTo31 % span.count);
        long draw;
        do
            draw = jrand48(state);
        while (draw < 0 || draw >= limit);
        return offsetFrom(span.low, static_cast<uint64_t>(draw) % span.count);
    }
    // Wider spans can't be drawn from one non-negative 31-bit value (the single-draw limit would be 0 and the
    // loop would never end): combine two 32-bit draws, still from the caller's state alone.
    return offsetFrom(span.low, uniformOffset64(span.count, [state] { return static_cast<uint32_t>(jrand48(state)); }));
}

RynInteger RynInteger_makeFromHexByte(char digit) {
    return RynInteger_hexToDec[static_cast<unsigned char>(digit)];
}
