/*
 * Tests the 64-bit integer helpers: parsing text with saturation, decimal text forms, finding the
 * minimum and maximum with their positions, wrapping and clamping into bounds, random draws with
 * and without caller-held state, and hex digit decoding. Seeded draws are compared with
 * Reference48, a written-out 48-bit generator, so the library's sequence must match it draw for
 * draw. Each string the library returns is copied and freed through takeText.
 */
#include "RynInteger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// Takes ownership of a returned string and frees it. A null result becomes (null), so the
// comparison fails instead of crashing.
std::string takeText(char *text) {
    std::string copy = text ? text : "(null)";
    free(text);
    return copy;
}

// Quoted and bare numbers parse alike. Fractions truncate toward zero: 4.99 gives 4 and -3.9 gives
// -3. The digits leading 12abc give 12. Non-numbers, arrays, objects, invalid bytes and null all
// give 0. Values past 64 bits saturate, infinities included, and nan gives 0. deep holds 5000
// opening brackets and must still yield 0.
TEST(RynInteger, MakeFromStringSurvivesAnyText) {
    std::string deep(5000, '[');
    struct Case {
        const char *text;
        RynInteger expected;
    } cases[] = {
        {"\"42\"", 42},
        {"42", 42},
        {"4.99", 4},
        {"-3.9", -3},
        {"\"12abc\"", 12},
        {"true", 0},
        {"null", 0},
        {"not json", 0},
        {"", 0},
        {nullptr, 0},
        {"[1]", 0},
        {"{\"a\": 1}", 0},
        {"\"\xff\xfe\"", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        // Beyond 64 bits: saturated (a plain conversion would be undefined).
        {"18446744073709551615", INT64_MAX},
        {"1e300", INT64_MAX},
        {"-1e300", INT64_MIN},
        {"\"1e4000\"", INT64_MAX},
        {"\"inf\"", INT64_MAX},
        {"\"-inf\"", INT64_MIN},
        {"\"nan\"", 0},
        {deep.c_str(), 0},
    };
    // Failure messages show at most 30 characters of the input, which keeps the deep case
    // readable.
    for (const Case &c : cases)
        EXPECT_EQ(RynInteger_makeFromString(c.text), c.expected)
            << (c.text ? std::string(c.text).substr(0, 30) : "(null)");
}

// Both text forms are plain decimal, as std::to_string writes it. The string form must parse back
// to the same value, limits included.
TEST(RynInteger, TextForms) {
    for (RynInteger value : {RynInteger(-7), RynInteger(0), INT64_MIN, INT64_MAX}) {
        std::string expected = std::to_string(value);
        EXPECT_EQ(takeText(RynInteger_getSummary(value)), expected);
        EXPECT_EQ(takeText(RynInteger_getString(value)), expected);
        char *text = RynInteger_getString(value);
        EXPECT_EQ(RynInteger_makeFromString(text), value);
        free(text);
    }
}

// Positions are 1-based and name the first occurrence: in 3, 1, 1 the minimum is reported at 2,
// not 3. An empty array gives 0 with index 0. index is reset to 99 before each call, so a call
// that never writes it fails.
TEST(RynInteger, MinAndMaxReportTheFirstBestPosition) {
    struct Case {
        std::vector<RynInteger> values;
        RynInteger min;
        uint64_t minIndex;
        RynInteger max;
        uint64_t maxIndex;
    } cases[] = {
        {{3, 1, 1}, 1, 2, 3, 1},
        {{1, 3, 3}, 1, 1, 3, 2},
        {{}, 0, 0, 0, 0},
        {{-5}, -5, 1, -5, 1},
        // The limits themselves are found at their position.
        {{INT64_MAX, INT64_MAX}, INT64_MAX, 1, INT64_MAX, 1},
        {{INT64_MIN}, INT64_MIN, 1, INT64_MIN, 1},
    };
    for (const Case &c : cases) {
        uint64_t index = 99;
        EXPECT_EQ(RynInteger_min(const_cast<RynInteger *>(c.values.data()), c.values.size(), &index), c.min);
        EXPECT_EQ(index, c.minIndex);
        index = 99;
        EXPECT_EQ(RynInteger_max(const_cast<RynInteger *>(c.values.data()), c.values.size(), &index), c.max);
        EXPECT_EQ(index, c.maxIndex);
    }
}

TEST(RynInteger, WrapAndClamp) {
    struct Case {
        RynInteger value, minimum, maximum, wrapped;
    } cases[] = {
        {10, 0, 9, 0},
        {12, 0, 9, 2},
        {-1, 0, 9, 9},
        {-10, 0, 9, 0},
        {-11, 0, 9, 9},
        {5, 0, 9, 5},
        {-1, 9, 0, 9},  // bounds in either order
        {3, 3, 3, 3},
        {4, 3, 3, 3},
        // Near the 64-bit limits the result is the value modulo the range, as with small numbers.
        {INT64_MAX, 0, 9, 7},
        {INT64_MIN, 0, 9, 2},
        {INT64_MIN, -5, INT64_MAX, 5},
        {INT64_MAX, INT64_MIN, 5, -7},  // INT64_MAX minus the range of 2^63 + 6
        {0, INT64_MIN, INT64_MAX, 0},
        {INT64_MIN, INT64_MIN, INT64_MAX, INT64_MIN},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RynInteger_wrap(c.value, c.minimum, c.maximum), c.wrapped)
            << c.value << " in " << c.minimum << ".." << c.maximum;

    // Values inside 0..9 stay as they are, and values outside are pinned to the nearer bound.
    struct ClampCase {
        RynInteger value, minimum, maximum, clamped;
    } clamps[] = {{5, 0, 9, 5}, {-1, 0, 9, 0}, {10, 0, 9, 9}, {0, 0, 9, 0}, {9, 0, 9, 9}, {5, 9, 0, 9}};
    for (const ClampCase &c : clamps)
        EXPECT_EQ(RynInteger_clamp(c.value, c.minimum, c.maximum), c.clamped);
}

// Equal bounds return that bound, and the bounds may come in either order. The loop stops once all
// three values have appeared, and 1000 draws make missing one unlikely.
TEST(RynInteger, RandomStaysInTheBoundsAndReachesThem) {
    EXPECT_EQ(RynInteger_random(5, 5), 5);
    std::set<RynInteger> seen;
    for (int i = 0; i < 1000 && seen.size() < 3; ++i) {
        RynInteger value = RynInteger_random(3, 1);
        ASSERT_GE(value, 1);
        ASSERT_LE(value, 3);
        seen.insert(value);
    }
    EXPECT_EQ(seen.size(), 3u);

    // Spans of 2^32 and more: the whole span is reachable (odds of a false alarm are negligible).
    bool wide = false, negative = false, positive = false;
    // Each round draws over 0..2^40 and over the full 64-bit range. Across 100 rounds the test
    // needs at least one draw above 32 bits and draws of both signs.
    for (int i = 0; i < 100; ++i) {
        RynInteger value = RynInteger_random(0, RynInteger(1) << 40);
        ASSERT_GE(value, 0);
        ASSERT_LE(value, RynInteger(1) << 40);
        wide |= value > UINT32_MAX;
        RynInteger any = RynInteger_random(INT64_MIN, INT64_MAX);
        negative |= any < 0;
        positive |= any > 0;
    }
    EXPECT_TRUE(wide && negative && positive);
}

// The 48-bit generator, written out, so the sequence is checked against its definition rather than against the
// C library that happens to be installed.
struct Reference48 {
    // The 48-bit state, seeded from the seed's low 48 bits and kept masked to 48 bits.
    uint64_t x;
    explicit Reference48(RynInteger seed) : x(static_cast<uint64_t>(seed) & 0xffffffffffffull) {}
    // Multiplies and adds the fixed constants modulo 2^48, then returns bits 16 to 47 as a signed
    // 32-bit value, which is negative when bit 47 is set.
    int32_t next() {
        x = (0x5DEECE66Dull * x + 0xB) & 0xffffffffffffull;
        return static_cast<int32_t>(static_cast<uint32_t>(x >> 16));
    }
    // Uses rejection sampling over non-negative draws. limit is the largest multiple of span not
    // above 2^31, so every residue is equally likely. For 0..9, 2^31 mod 10 is 8, so limit is
    // 2147483640, and draws at or above it, or negative, are drawn again. For 0..2147483647 the
    // span is 2^31 and nothing is rejected.
    RynInteger between(RynInteger minimum, RynInteger maximum) {
        if (minimum == maximum) return minimum;
        RynInteger low = std::min(minimum, maximum), high = std::max(minimum, maximum);
        int64_t span = high - low + 1, limit = (int64_t(1) << 31) - ((int64_t(1) << 31) % span);
        int64_t draw;
        do
            draw = next();
        while (draw < 0 || draw >= limit);
        return low + draw % span;
    }
};

// setRandomState splits the seed's low 48 bits into three 16-bit words, least significant first,
// and drops the top 0x7654. Two states seeded alike must then give identical draws, and both must
// match Reference48 over 200 draws cycling through the bounds, including reversed, equal and
// 31-bit-wide ones.
TEST(RynInteger, RandomWithStateFollowsTheSeed) {
    unsigned short state[3];
    RynInteger_setRandomState(state, 0x7654123456789ABCll);
    EXPECT_EQ(state[0], 0x9ABC);
    EXPECT_EQ(state[1], 0x5678);
    EXPECT_EQ(state[2], 0x1234);

    struct Bounds {
        RynInteger minimum, maximum;
    } bounds[] = {{0, 9}, {-100, 100}, {7, 3}, {0, 2147483647}, {0, 2147483646}, {-1, 1}, {5, 5}, {0, 1000003}};
    for (RynInteger seed : {RynInteger(0), RynInteger(1), RynInteger(-1), RynInteger(123456789)}) {
        unsigned short a[3], b[3];
        RynInteger_setRandomState(a, seed);
        RynInteger_setRandomState(b, seed);
        Reference48 reference(seed);
        for (int i = 0; i < 200; ++i) {
            const Bounds &r = bounds[i % (sizeof bounds / sizeof bounds[0])];
            RynInteger value = RynInteger_randomWithState(a, r.minimum, r.maximum);
            ASSERT_EQ(value, RynInteger_randomWithState(b, r.minimum, r.maximum)) << "seed " << seed << " draw " << i;
            ASSERT_EQ(value, reference.between(r.minimum, r.maximum)) << "seed " << seed << " draw " << i;
        }
    }
}

// Both states are seeded with 42 and must stay in step. Within 64 draws, each span needs at least
// one draw above its midpoint.
TEST(RynInteger, RandomWithStateHandlesSpansWiderThan31Bits) {
    // One non-negative 31-bit draw can't cover these spans; they must still end, in the bounds, reproducibly.
    struct Bounds {
        RynInteger minimum, maximum;
    } bounds[] = {{0, 2147483648}, {0, RynInteger(1) << 40}, {INT64_MIN, INT64_MAX}, {-5, INT64_MAX}};
    unsigned short a[3], b[3];
    RynInteger_setRandomState(a, 42);
    RynInteger_setRandomState(b, 42);
    for (const Bounds &r : bounds) {
        bool aboveHalf = false;
        for (int i = 0; i < 64; ++i) {
            RynInteger value = RynInteger_randomWithState(a, r.minimum, r.maximum);
            ASSERT_EQ(value, RynInteger_randomWithState(b, r.minimum, r.maximum));
            ASSERT_GE(value, r.minimum);
            ASSERT_LE(value, r.maximum);
            aboveHalf |= value > r.minimum / 2 + r.maximum / 2;
        }
        EXPECT_TRUE(aboveHalf) << "the upper half of " << r.minimum << ".." << r.maximum << " is reachable";
    }
}

// Checks every byte value: 0-9, a-f and A-F map to their digit values, and all other bytes map to
// 0. This holds for both the function and the RynInteger_hexToDec table, which is indexed by the
// unsigned byte.
TEST(RynInteger, HexDigits) {
    for (int byte = 0; byte < 256; ++byte) {
        char c = static_cast<char>(byte);
        int expected = 0;
        if (c >= '0' && c <= '9') expected = c - '0';
        if (c >= 'a' && c <= 'f') expected = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') expected = c - 'A' + 10;
        EXPECT_EQ(RynInteger_makeFromHexByte(c), expected) << "byte " << byte;
        EXPECT_EQ(RynInteger_hexToDec[byte], expected) << "byte " << byte;
    }
}

}  // namespace
