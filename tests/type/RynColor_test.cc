// RynColor's JSON, text, hex and summary forms, comparisons and list measures.
#include "RynColor.h"

#include <gtest/gtest.h>
#include <json-c/json.h>
#include <math.h>
#include <stdlib.h>

#include <limits>
#include <string>
#include <vector>

#include "RynHeap.h"
#include "RynList_RynColor.h"

namespace {

// Exercises the colour functions through their public calls: reading colours from text and json-c
// values, writing them back as JSON, text, hex and HTML summaries, the 8-bit conversion, equality
// and ordering, and averaging and opacity checks over colour lists. Most tests walk a table of
// cases and label each failure with its input through SCOPED_TRACE. sameColor is the shared
// checker; it lets two NaNs match, so rows that read "nan" can state what they expect. ColorList
// holds one retain on a list, and heap registration counts taken before and after some calls show
// whether those calls leave anything registered.
const float nan_ = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

/// Component-wise equality that also holds for two NaNs, for checking values read from text.
bool sameComponent(float a, float b, float tolerance) {
    // NaN == NaN is false, so a NaN on one side matches only a NaN on the other: (NaN, NaN) passes
    // and (NaN, 0) fails.
    if (isnan(a) || isnan(b)) return isnan(a) && isnan(b);
    // Infinities are compared exactly because inf - inf is NaN, which would fail the tolerance
    // check even for two equal infinities.
    if (isinf(a) || isinf(b)) return a == b;
    // The bound is inclusive, so a tolerance of 0 demands exact equality, which the round-trip
    // test relies on.
    return fabsf(a - b) <= tolerance;
}

::testing::AssertionResult sameColor(RynColor expected, RynColor actual, float tolerance = 1e-6f) {
    // Returns an AssertionResult rather than a bool so that a failed EXPECT_TRUE prints both
    // colours. All four components, alpha included, must match.
    if (sameComponent(expected.r, actual.r, tolerance) && sameComponent(expected.g, actual.g, tolerance) &&
        sameComponent(expected.b, actual.b, tolerance) && sameComponent(expected.a, actual.a, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected (" << expected.r << ", " << expected.g << ", " << expected.b
                                         << ", " << expected.a << ") but got (" << actual.r << ", " << actual.g << ", "
                                         << actual.b << ", " << actual.a << ")";
}

/// Takes over a malloc'd text and returns it as a string.
std::string take(char *text) {
    // A null result becomes the text (null), so a comparison fails with a readable message instead
    // of building a std::string from a null pointer. free on null does nothing.
    std::string s = text ? text : "(null)";
    free(text);
    return s;
}

// One input for RynColor_makeFromString and the colour it must yield. The text may be null.
struct ParseCase {
    const char *text;
    RynColor expected;
};

TEST(RynColorTest, MakeFromStringReadsEveryForm) {
    // The inputs are C-escaped JSON, so "\"#F00\"" is the JSON string #F00. In the hex rows 3
    // digits give RGB with alpha 1, 4 give RGBA in steps of one fifteenth (8 gives 8/15), and 6 or
    // 8 give two-digit channels. Any other count, such as 5, 9 or none, gives all zeros. #GG0000
    // keeps alpha 1 because its length is valid and only its digits read as 0.
    const ParseCase cases[] = {
        // "#" hex texts: the length picks the form; non-digits count 0.
        {"\"#F00\"", {1, 0, 0, 1}},
        {"\"#0f08\"", {0, 1, 0, 8 / 15.f}},
        {"\"#336699\"", {0x33 / 255.f, 0x66 / 255.f, 0x99 / 255.f, 1}},
        {"\"#ff000080\"", {1, 0, 0, 128 / 255.f}},
        {"\"#12345\"", {0, 0, 0, 0}},
        {"\"#GG0000\"", {0, 0, 0, 1}},
        {"\"#\"", {0, 0, 0, 0}},
        {"\"#ff0000800\"", {0, 0, 0, 0}},
        // Other texts: up to four numbers, alpha preset to 1.
        {"\"0.5, 0.25\"", {0.5f, 0.25f, 0, 1}},
        {"\"0.1, 0.2, 0.3, 0.4\"", {0.1f, 0.2f, 0.3f, 0.4f}},
        {"\"red\"", {0, 0, 0, 1}},
        {"\"\"", {0, 0, 0, 1}},
        // Arrays: alpha 1 unless given; extra elements ignored.
        {"[0.1, 0.2]", {0.1f, 0.2f, 0, 1}},
        {"[]", {0, 0, 0, 1}},
        {"[0.1, 0.2, 0.3, 0.4, 0.5]", {0.1f, 0.2f, 0.3f, 0.4f}},
        {"[\"0.5\", {}, null]", {0.5f, 0, 0, 1}},
        // Objects: absent keys stay 0, so no "a" is transparent.
        {"{\"r\": 1}", {1, 0, 0, 0}},
        {"{\"r\": 1, \"g\": 0.5, \"b\": 0.25, \"a\": 0.75}", {1, 0.5f, 0.25f, 0.75f}},
        {"{\"r\": \"nan\", \"g\": \"inf\", \"b\": \"-inf\"}", {nan_, inf, -inf, 0}},
        {"{\"R\": 1}", {0, 0, 0, 0}},
        // Anything else is transparent black.
        {"null", {0, 0, 0, 0}},
        {"5", {0, 0, 0, 0}},
        {"true", {0, 0, 0, 0}},
        {"not json", {0, 0, 0, 0}},
        {"", {0, 0, 0, 0}},
        {nullptr, {0, 0, 0, 0}},
    };
    for (const ParseCase &c : cases) {
        // Labels each failure with its input text, with a placeholder for the null row.
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_TRUE(sameColor(c.expected, RynColor_makeFromString(c.text)));
    }
}

TEST(RynColorTest, MakeFromStringSurvivesHostileInput) {
    // Numbers beyond the float range become infinities rather than undefined conversions.
    EXPECT_TRUE(sameColor({inf, -inf, 0, 1}, RynColor_makeFromString("[1e300, -1e300]")));
    // A numeric string takes the text path, where alpha starts at 1. The object form on the next
    // line leaves the absent alpha at 0.
    EXPECT_TRUE(sameColor({inf, 0, 0, 1}, RynColor_makeFromString("\"1e300\"")));
    EXPECT_TRUE(sameColor({inf, 0, 0, 0}, RynColor_makeFromString("{\"r\": 1e300}")));

    // Deep nesting, bytes that aren't UTF-8, and a truncated hex text are read without reaching past the text.
    std::string deep(10000, '[');
    // Ten thousand unclosed brackets must still come back as transparent black.
    EXPECT_TRUE(sameColor({0, 0, 0, 0}, RynColor_makeFromString(deep.c_str())));
    const RynColor notUtf8 = RynColor_makeFromString("\"\xff\xfe\x80\"");
    // Either result is accepted: alpha 1 if the bytes are taken as a string, 0 if the whole text
    // is rejected.
    EXPECT_TRUE(sameColor({0, 0, 0, 1}, notUtf8) || sameColor({0, 0, 0, 0}, notUtf8));
    // The escaped NUL keeps the decoded string at 6 bytes, #, f, f, NUL, f, f. That is 5 digits,
    // the same invalid count as the #12345 row, so every component is 0.
    EXPECT_TRUE(sameColor({0, 0, 0, 0}, RynColor_makeFromString("\"#ff\\u0000ff\"")));

    // A string holding NUL bytes: the hex length counts them, and they read as 0 digits.
    json_object *js = json_object_new_string_len("#f\0\0", 4);
    EXPECT_TRUE(sameColor({1, 0, 0, 1}, RynColor_makeFromJson(js)));
    json_object_put(js);
    // A null json value reads as transparent black.
    EXPECT_TRUE(sameColor({0, 0, 0, 0}, RynColor_makeFromJson(nullptr)));
}

TEST(RynColorTest, JsonRoundTripKeepsEveryColor) {
    // The rows cover zero, exact binary fractions, values with no exact decimal form, out-of-range
    // and extreme magnitudes, and all three non-finite values. Each must come back with tolerance
    // 0.
    const RynColor colors[] = {
        {0, 0, 0, 0}, {1, 0.5f, 0.25f, 0.125f}, {0.1f, 0.2f, 0.3f, 0.4f}, {-1, 2, 1e-20f, 3e38f}, {nan_, inf, -inf, 1}};
    for (const RynColor &color : colors) {
        json_object *js = RynColor_getJson(color);
        // Tolerance 0 requires the JSON form to keep every finite value bit for bit.
        EXPECT_TRUE(sameColor(color, RynColor_makeFromJson(js), 0));
        json_object_put(js);
        // take frees the malloc'd text once it has been copied, and the copy is parsed back
        // through the string reader.
        EXPECT_TRUE(sameColor(color, RynColor_makeFromString(take(RynColor_getString(color)).c_str()), 0));
    }
}

TEST(RynColorTest, GetJsonAndStringHaveTheObjectForm) {
    json_object *js = RynColor_getJson({1, 0.5f, 0, 1});
    ASSERT_TRUE(json_object_is_type(js, json_type_object));
    // Keys come out in r, g, b, a order, and whole numbers keep a .0 suffix.
    EXPECT_STREQ("{\"r\":1.0,\"g\":0.5,\"b\":0.0,\"a\":1.0}",
                 json_object_to_json_string_ext(js, JSON_C_TO_STRING_PLAIN));
    json_object_put(js);
    // The text form is the spaced object form. Non-finite components are written as the quoted
    // strings "nan", "inf" and "-inf", the same texts the object rows of the reader accept.
    EXPECT_EQ("{ \"r\": 1.0, \"g\": 0.5, \"b\": 0.0, \"a\": 1.0 }", take(RynColor_getString({1, 0.5f, 0, 1})));
    EXPECT_EQ("{ \"r\": \"nan\", \"g\": \"inf\", \"b\": \"-inf\", \"a\": 0.0 }",
              take(RynColor_getString({nan_, inf, -inf, 0})));
}

TEST(RynColorTest, EightBitComponentsTruncateAndClamp) {
    const struct {
        float component;
        int expected;
    } cases[] = {{1, 255},    {1.5f, 255}, {inf, 255}, {0.999f, 254}, {0.5f, 127},
                 {0.001f, 0}, {0, 0},      {-0.1f, 0}, {-inf, 0},     {nan_, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.component);
        EXPECT_EQ(c.expected, RynColor__to8Bit(c.component));
    }
}

TEST(RynColorTest, HexIsARegisteredTextInLowercase) {
    const struct {
        RynColor color;
        bool includeAlpha;
        const char *expected;
    } cases[] = {
        {{1, 0.5f, 0, 1}, false, "#ff7f00"},           {{1, 0.5f, 0, 1}, true, "#ff7f00ff"},
        {{1.5f, -1, nan_, 0.25f}, true, "#ff00003f"},  {{0, 0, 0, 0}, true, "#00000000"},
        {{0.2f, 0.4f, 0.6f, 0.8f}, true, "#336699cc"},
    };
    // The hex text is registered on the heap rather than malloc'd, and each call adds exactly one
    // registration.
    const unsigned long registered = RynHeap_countRegistered();
    for (const auto &c : cases) {
        char *hex = RynColor_getHex(c.color, c.includeAlpha);
        EXPECT_EQ(registered + 1, RynHeap_countRegistered());
        EXPECT_STREQ(c.expected, hex);
        // A retain followed by a release brings the count back to where it started, so this pair
        // is how the caller lets the text go.
        RynRetain(hex);
        RynRelease(hex);
        EXPECT_EQ(registered, RynHeap_countRegistered());
    }
}

TEST(RynColorTest, HexTextReadsBackToTheEightBitColor) {
    const RynColor color{0.2f, 0.4f, 0.6f, 0.8f};
    char *hex = RynColor_getHex(color, true);
    // The text is retained before use and released only after it has been copied into the quoted
    // string.
    RynRetain(hex);
    const RynColor read = RynColor_makeFromString(("\"" + std::string(hex) + "\"").c_str());
    RynRelease(hex);
    // The expected values are the 8-bit steps 51, 102, 153 and 204 over 255, not the original
    // floats, because the hex form keeps only eight bits per channel.
    EXPECT_TRUE(sameColor({51 / 255.f, 102 / 255.f, 153 / 255.f, 204 / 255.f}, read));
}

TEST(RynColorTest, ShortSummary) {
    // The swatch uses the hex code without alpha, and the four numbers follow with two decimals.
    // In the second case 0.5, 0.25 and -0.5 give 7f, 3f and 00 by truncation and clamping, and
    // 12.345 prints as 12.35.
    EXPECT_EQ("<span style='background-color:#ff0000;'>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</span> 1.00, 0.00, 0.00, 1.00",
              take(RynColor_getShortSummary({1, 0, 0, 1})));
    EXPECT_EQ(
        "<span style='background-color:#7f3f00;'>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</span> 0.50, 0.25, -0.50, "
        "12.35",
        take(RynColor_getShortSummary({0.5f, 0.25f, -0.5f, 12.345f})));
}

TEST(RynColorTest, Summary) {
    // The normalized row uses three decimals and the 8-bit row uses truncated values, so alpha
    // 0.25 appears as 63. The swatch and the hex row show only RGB.
    EXPECT_EQ(
        "<style> th,td { text-align: right; } td { font-weight: normal; } .left { text-align: left; } </style> "
        "<table cellspacing=6> <tr> <td class='left'><span style='background-color:#ff7f00;'>"
        "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</span></td> <th>Red</th> <th>Green</th> <th>Blue</th> <th>Alpha</th> </tr> "
        "<tr> <th>Normalized:</th> <td>1.000</td> <td>0.500</td> <td>0.000</td> <td>0.250</td> </tr> "
        "<tr> <th>8-bit:</th> <td>255</td> <td>127</td> <td>0</td> <td>63</td> </tr> "
        "<tr> <th>Hex:</th> <td class='left' colspan=4>&nbsp;#ff7f00</td> </tr> </table>",
        take(RynColor_getSummary({1, 0.5f, 0, 0.25f})));
}

TEST(RynColorTest, Comparisons) {
    const struct {
        RynColor a, b;
        bool equal, lessThan, greaterThan;
    } cases[] = {
        {{0.5f, 0, 0, 1}, {0.500005f, 0, 0, 1}, true, true, false},
        {{0.5f, 0, 0, 1}, {0.50002f, 0, 0, 1}, false, true, false},
        {{0.5f, 0, 0, 1}, {0.5f, 0, 0, 1}, true, false, false},
        {{0, 0.2f, 0, 1}, {0, 0.1f, 0, 1}, false, false, true},
        {{0, 0, 0, 0.2f}, {0, 0, 0, 0.3f}, false, true, false},
        {{1, 0, 0, 0}, {0, 1, 1, 1}, false, false, true},
        {{inf, 0, 0, 1}, {inf, 0, 0, 1}, true, false, false},
        {{inf, 0, 0, 1}, {-inf, 0, 0, 1}, false, false, true},
        {{nan_, 0, 0, 1}, {nan_, 0, 0, 1}, false, false, false},
        {{0, 0, 0, nan_}, {0, 0, 0, nan_}, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a.r << "," << c.a.g << "," << c.a.b << "," << c.a.a << " vs " << c.b.r
                                          << "," << c.b.g << "," << c.b.b << "," << c.b.a);
        // Equality is checked with the arguments in both orders, and the greaterThan column is
        // checked by swapping the arguments of isLessThan.
        EXPECT_EQ(c.equal, RynColor_areEqual(c.a, c.b));
        EXPECT_EQ(c.equal, RynColor_areEqual(c.b, c.a));
        EXPECT_EQ(c.lessThan, RynColor_isLessThan(c.a, c.b));
        EXPECT_EQ(c.greaterThan, RynColor_isLessThan(c.b, c.a));
    }
}

TEST(RynColorTest, EqualWithinTolerance) {
    const struct {
        RynColor a, b;
        float tolerance;
        bool expected;
    } cases[] = {
        {{0.5f, 0.5f, 0.5f, 0.5f}, {0.55f, 0.45f, 0.5f, 0.5f}, 0.1f, true},
        {{0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.65f}, 0.1f, false},
        {{0.25f, 0, 0, 1}, {0.25f, 0, 0, 1}, 0, true},
        {{0.25f, 0, 0, 1}, {0.25f, 0, 0, 0.9999f}, 0, false},
        {{nan_, 0, 0, 1}, {nan_, 0, 0, 1}, 1, false},
        {{0, 0, 0, 1}, {0, 0, 0, 1}, -1, false},
    };
    // 0.55 against 0.5 differs by 0.05, within 0.1, while alpha 0.65 differs by 0.15. A NaN never
    // matches, even with tolerance 1, and a negative tolerance rejects identical colours.
    for (const auto &c : cases)
        EXPECT_EQ(c.expected, RynColor_areEqualWithinTolerance(c.a, c.b, c.tolerance));
}

/// A list of colours that the test owns (retained once) and releases at the end.
class ColorList {
public:
    // Creates the list and takes the one retain that the destructor gives back, then appends each
    // colour by value.
    explicit ColorList(const std::vector<RynColor> &colors) : list_(RynListCreate_RynColor()) {
        RynList_RynColor_retain(list_);
        for (const RynColor &color : colors)
            RynListAppendValue_RynColor(list_, color);
    }
    // Releases the constructor's retain. AverageWeighsByAlpha's registration count checks that
    // nothing stays registered.
    ~ColorList() { RynList_RynColor_release(list_); }
    // A copy would release the same list a second time, so copying is disabled.
    ColorList(const ColorList &) = delete;
    ColorList &operator=(const ColorList &) = delete;
    RynList_RynColor get() const { return list_; }

private:
    RynList_RynColor list_;
};

TEST(RynColorTest, AverageWeighsByAlpha) {
    const struct {
        std::vector<RynColor> colors;
        RynColor expected;
    } cases[] = {
        {{{1, 0, 0, 1}, {0, 0, 1, 0}}, {1, 0, 0, 0.5f}},
        {{{1, 0, 0, 1}, {0, 0, 1, 1}}, {0.5f, 0, 0.5f, 1}},
        {{{1, 1, 1, 0.25f}, {0, 0, 0, 0.75f}}, {0.25f, 0.25f, 0.25f, 0.5f}},
        {{{0.2f, 0.4f, 0.6f, 0.5f}}, {0.2f, 0.4f, 0.6f, 0.5f}},
        {{{1, 1, 1, 0}, {0.5f, 0.5f, 0.5f, 0}}, {0, 0, 0, 0}},
        {{}, {0, 0, 0, 0}},
    };
    // Each RGB is weighted by its alpha, and the alphas are averaged. Red at alpha 1 with blue at
    // alpha 0 gives (1,0,0) with alpha 0.5. White at 0.25 with black at 0.75 gives RGB 0.25 / 1 =
    // 0.25 with alpha 0.5. All-zero alphas, an empty list or a null list give transparent black.
    const unsigned long registered = RynHeap_countRegistered();
    for (const auto &c : cases) {
        ColorList list(c.colors);
        EXPECT_TRUE(sameColor(c.expected, RynColor_average(list.get())));
    }
    EXPECT_TRUE(sameColor({0, 0, 0, 0}, RynColor_average(nullptr)));
    // Every list has been released, and the averages left nothing registered.
    EXPECT_EQ(registered, RynHeap_countRegistered());
}

TEST(RynColorTest, AreAllOpaque) {
    const struct {
        std::vector<RynColor> colors;
        bool expected;
    } cases[] = {
        {{}, false},
        {{{0, 0, 0, 1}}, true},
        {{{0, 0, 0, 1}, {1, 1, 1, 2}}, true},
        {{{0, 0, 0, 1}, {1, 1, 1, 0.999f}}, false},
        {{{0, 0, 0, nan_}}, false},
    };
    // An empty or null list counts as not opaque. An alpha of 1 or more is opaque; 0.999 and NaN
    // are not.
    for (const auto &c : cases) {
        ColorList list(c.colors);
        EXPECT_EQ(c.expected, RynColor_areAllOpaque(list.get()));
    }
    EXPECT_FALSE(RynColor_areAllOpaque(nullptr));
}

}  // namespace
