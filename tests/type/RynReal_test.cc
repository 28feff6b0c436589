/*
 * Tests the double helpers: parsing any text into a double, the JSON and summary text forms and
 * their round trip, tolerance-based equality and ordering, minimum and maximum with their
 * positions in an array, the average of a list, wrapping into a range, and seeded random values.
 * Most tests are table-driven. A local same() lets NaN expectations match. The list test counts
 * registered heap blocks before and after, so that nothing it creates stays registered.
 */
#include "RynReal.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "RynHeap.h"
#include "RynInteger.h"
#include "RynList_RynReal.h"

namespace {

const double nan = std::nan("");
const double inf = INFINITY;

// Copies a heap string from the library into a std::string and frees it; a null result becomes
// "(null)" so that the check fails visibly.
std::string takeText(char *text) {
    std::string copy = text ? text : "(null)";
    free(text);
    return copy;
}

// Equal as stored values: NaN matches NaN.
bool same(double a, double b) {
    // NaN matches NaN; otherwise == decides, so 0 and -0.0 match.
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

TEST(RynReal, MakeFromStringSurvivesAnyText) {
    // Five thousand opening braces that are never closed, for a parser that must reject deep
    // nesting and return 0.
    std::string deep(5000, '{');
    struct Case {
        const char *text;
        // Only JSON numbers and quoted numeric strings give a value. Integers at the 64-bit limits
        // become the nearest double. Booleans, null, arrays, objects, non-numeric or malformed
        // strings, empty text and a null pointer all give 0.
        double expected;
    } cases[] = {
        {"1.5", 1.5},
        {"3", 3},
        {"-9223372036854775808", -9223372036854775808.0},
        {"18446744073709551615", 18446744073709551615.0},
        {"\"2.5\"", 2.5},
        {"\"nan\"", nan},
        {"\"inf\"", inf},
        {"\"-inf\"", -inf},
        {"\"abc\"", 0},
        {"true", 0},
        {"null", 0},
        {"[1]", 0},
        {"{}", 0},
        {"not json", 0},
        {"", 0},
        {nullptr, 0},
        {"\"\xc3\x28\"", 0},
        {deep.c_str(), 0},
    };
    for (const Case &c : cases) {
        double value = RynReal_makeFromString(c.text);
        EXPECT_TRUE(same(value, c.expected))
            << (c.text ? std::string(c.text).substr(0, 30) : "(null)") << " gave " << value;
    }
}

TEST(RynReal, TextFormsRoundTrip) {
    // Non-finite values are written as quoted strings, so the output stays valid JSON and parses
    // back.
    EXPECT_EQ(takeText(RynReal_getString(nan)), "\"nan\"");
    EXPECT_EQ(takeText(RynReal_getString(inf)), "\"inf\"");
    EXPECT_EQ(takeText(RynReal_getString(-inf)), "\"-inf\"");
    for (double value : {nan, inf, -inf, 0.0, -0.5, 1.0 / 3, 1e20, DBL_MAX, -DBL_MIN, 123456789.125}) {
        char *text = RynReal_getString(value);
        EXPECT_TRUE(same(RynReal_makeFromString(text), value)) << text;
        free(text);
    }
    struct Case {
        double value;
        // Summaries keep up to 11 significant digits (1/3 gives 0.33333333333) and switch to
        // exponent form for large values such as 1e20.
        const char *summary;
    } cases[] = {{1.0 / 3, "0.33333333333"}, {1e20, "1e+20"}, {0, "0"}, {-2.5, "-2.5"}, {nan, "nan"}, {-inf, "-inf"}};
    for (const Case &c : cases)
        EXPECT_EQ(takeText(RynReal_getSummary(c.value)), c.summary);
}

TEST(RynReal, AreEqualWithinTolerance) {
    struct Case {
        // Values 0.000005 apart count as equal and 0.00002 apart don't. NaN equals nothing.
        // Infinities are equal only to the same infinity, not to DBL_MAX.
        double a, b;
        bool equal;
    } cases[] = {
        {1.0, 1.000005, true}, {1.0, 1.00002, false}, {nan, nan, false},  {nan, 1, false}, {inf, inf, true},
        {inf, -inf, false},    {inf, DBL_MAX, false}, {-inf, -inf, true}, {0, -0.0, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RynReal_areEqual(c.a, c.b), c.equal) << c.a << " " << c.b;
        // Checking both argument orders shows the comparison is symmetric for every case.
        EXPECT_EQ(RynReal_areEqual(c.b, c.a), c.equal) << c.b << " " << c.a;
    }
    EXPECT_TRUE(RynReal_isLessThan(1, 2));
    EXPECT_FALSE(RynReal_isLessThan(2, 2));
    // NaN is not less than anything.
    EXPECT_FALSE(RynReal_isLessThan(nan, 2));
}

TEST(RynReal, MinAndMax) {
    struct Case {
        std::vector<double> values;
        double min;
        // Positions are 1-based. For {3, 1, 1} the minimum 1 is reported at 2, its first
        // occurrence, and an empty array reports 0.
        uint64_t minIndex;
        double max;
        uint64_t maxIndex;
    } cases[] = {
        {{3, 1, 1}, 1, 2, 3, 1},
        {{}, 0, 0, 0, 0},
        {{nan, 2, 1}, 1, 3, 2, 2},  // NaN never wins
        // Infinities and the largest doubles are found at their position.
        {{inf}, inf, 1, inf, 1},
        {{-inf, 1}, -inf, 1, 1, 2},
        {{DBL_MAX}, DBL_MAX, 1, DBL_MAX, 1},
        // No number at all: the starting limits and index 0.
        {{nan, nan}, DBL_MAX, 0, -DBL_MAX, 0},
    };
    for (const Case &c : cases) {
        // Presetting 99 shows that the function writes the index even when it finds no number.
        uint64_t index = 99;
        // The functions take a non-const pointer, so the vector's data is cast to pass it.
        EXPECT_TRUE(same(RynReal_min(const_cast<double *>(c.values.data()), c.values.size(), &index), c.min));
        EXPECT_EQ(index, c.minIndex);
        index = 99;
        EXPECT_TRUE(same(RynReal_max(const_cast<double *>(c.values.data()), c.values.size(), &index), c.max));
        EXPECT_EQ(index, c.maxIndex);
    }
}

TEST(RynReal, AverageOfAList) {
    // The heap's registered count is taken first, so that after the list is released the count
    // must be back to this value.
    unsigned long before = RynHeap_countRegistered();
    // Both a null list and an empty list average to 0.
    EXPECT_EQ(RynReal_average(nullptr), 0);
    RynList_RynReal list = RynListCreate_RynReal();
    // The list is retained here and released once the checks are done.
    RynList_RynReal_retain(list);
    EXPECT_EQ(RynReal_average(list), 0);
    for (double v : {1.0, 2.0, 3.0, 4.0})
        RynListAppendValue_RynReal(list, v);
    EXPECT_DOUBLE_EQ(RynReal_average(list), 2.5);
    RynList_RynReal_release(list);
    EXPECT_EQ(RynHeap_countRegistered(), before);
}

TEST(RynReal, Wrap) {
    struct Case {
        // Values are folded by the range width: 12.5 in [0, 10] gives 2.5, -2.5 gives 7.5 and 25
        // gives 5. The upper bound 10 stays 10 rather than becoming 0.
        double value, minimum, maximum, wrapped;
    } cases[] = {{12.5, 0, 10, 2.5}, {-2.5, 0, 10, 7.5}, {5, 0, 10, 5}, {10, 0, 10, 10}, {25, 0, 10, 5}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(RynReal_wrap(c.value, c.minimum, c.maximum), c.wrapped) << c.value;
}

TEST(RynReal, Random) {
    // Equal bounds return the bound itself.
    EXPECT_EQ(RynReal_random(5, 5), 5);
    for (int i = 0; i < 100; ++i) {
        double value = RynReal_random(-1, 1);
        ASSERT_GE(value, -1);
        ASSERT_LE(value, 1);
    }
    unsigned short a[3], b[3];
    // The same seed in two separate states must reproduce the same sequence, draw for draw, inside
    // the bounds.
    RynInteger_setRandomState(a, 99);
    RynInteger_setRandomState(b, 99);
    for (int i = 0; i < 100; ++i) {
        double value = RynReal_randomWithState(a, 10, 20);
        ASSERT_EQ(value, RynReal_randomWithState(b, 10, 20));
        ASSERT_GE(value, 10);
        ASSERT_LE(value, 20);
    }
}

}  // namespace
