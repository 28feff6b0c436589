// RynPoint2d, RynPoint3d and RynPoint4d.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

#include "RynInteger.h"
#include "RynPoint2d.h"
#include "RynPoint3d.h"
#include "RynPoint4d.h"
#include "RynReal.h"

namespace {

const float nan = std::nanf("");
const float inf = INFINITY;

// Copies a heap string returned by the library into a std::string and frees the original, so each
// getSummary or getString result can be checked in one expression without leaking. A null result
// becomes the text "(null)", so the comparison fails with a readable value instead of
// dereferencing null.
std::string takeText(char *text) {
    std::string copy = text ? text : "(null)";
    free(text);
    return copy;
}

// Same stored components: NaN matches NaN.
bool same(float a, float b) {
    // A NaN on both sides counts as a match; otherwise plain == decides, so +0 and -0 match, and
    // infinities match only when their signs agree.
    return (std::isnan(a) && std::isnan(b)) || a == b;
}
::testing::AssertionResult same(RynPoint4d a, RynPoint4d b) {
    // Every component goes through the float comparison. On failure both points are streamed into
    // the message, so the failing case can be read from the test log.
    if (same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z) && same(a.w, b.w)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}
// Pads a 2D point with zero z and w, so one RynPoint4d expectation can be compared against the 2D,
// 3D and 4D parsers alike; for example (1, 2) becomes (1, 2, 0, 0).
RynPoint4d widen(RynPoint2d p) {
    return RynPoint4d_make(p.x, p.y, 0, 0);
}
RynPoint4d widen(RynPoint3d p) {
    return RynPoint4d_make(p.x, p.y, p.z, 0);
}
RynPoint4d widen(RynPoint4d p) {
    return p;
}

TEST(RynPoint, LayoutMatchesFloatVectors) {
    EXPECT_EQ(sizeof(RynPoint2d), 8u);
    // A 3D point takes 16 bytes like the 4D one. The stride check below confirms that array
    // elements sit 16 bytes apart, not 12.
    EXPECT_EQ(sizeof(RynPoint3d), 16u);
    EXPECT_EQ(sizeof(RynPoint4d), 16u);
    RynPoint3d array[2];
    EXPECT_EQ(reinterpret_cast<char *>(&array[1]) - reinterpret_cast<char *>(&array[0]), 16);
}

TEST(RynPoint, MakeFromStringReadsArraysTextsAndObjects) {
    // Five thousand opening brackets that are never closed. The parsers must reject this deep
    // nesting and yield the zero point without failing.
    std::string deep(5000, '[');
    struct Case {
        const char *text;
        // Each expected result is widened to four components. Where the three columns differ, the
        // three parsers read the same text differently.
        RynPoint4d point2d, point3d, point4d;
    } cases[] = {
        {"{\"X\": 1, \"y\": 2}", {1, 2, 0, 0}, {1, 2, 0, 0}, {1, 2, 0, 0}},
        {"{\"x\": 1, \"X\": 5, \"Z\": 3, \"w\": 4}", {1, 0, 0, 0}, {1, 0, 3, 0}, {1, 0, 3, 4}},
        {"[5]", {5, 0, 0, 0}, {5, 0, 0, 0}, {5, 0, 0, 0}},
        {"[1, 2, 3, 4, 5]", {1, 2, 0, 0}, {1, 2, 3, 0}, {1, 2, 3, 4}},
        {"\"1.5, -2\"", {1.5, -2, 0, 0}, {1.5, -2, 0, 0}, {1.5, -2, 0, 0}},
        {"\"1, 2, 3, 4\"", {1, 2, 0, 0}, {1, 2, 3, 0}, {1, 2, 3, 4}},
        {"\"garbage\"", {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"null", {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"5", {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"true", {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"not json", {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {nullptr, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"\"\xff\xfe\"", {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {deep.c_str(), {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        // Values beyond the float range become infinities.
        {"[1e300, -1e300]", {inf, -inf, 0, 0}, {inf, -inf, 0, 0}, {inf, -inf, 0, 0}},
        {"{\"x\": \"nan\", \"y\": \"2\"}", {nan, 2, 0, 0}, {nan, 2, 0, 0}, {nan, 2, 0, 0}},
        // 2D and 4D read object values as reals (true is the text "true": 0); 3D reads plain doubles (true: 1).
        {"{\"x\": true}", {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        // Labels are cut to 30 characters, so the 5000-character nesting case doesn't flood the
        // failure output.
        std::string label = c.text ? std::string(c.text).substr(0, 30) : "(null)";
        EXPECT_TRUE(same(widen(RynPoint2d_makeFromString(c.text)), c.point2d)) << "2D " << label;
        EXPECT_TRUE(same(widen(RynPoint3d_makeFromString(c.text)), c.point3d)) << "3D " << label;
        EXPECT_TRUE(same(widen(RynPoint4d_makeFromString(c.text)), c.point4d)) << "4D " << label;
    }
}

TEST(RynPoint, TextFormsRoundTrip) {
    EXPECT_EQ(takeText(RynPoint2d_getSummary(RynPoint2d_make(0, 0))), "0, 0");
    // Summaries are the bare components joined by ", ". A tiny value such as 1e-7f appears in
    // exponent form.
    EXPECT_EQ(takeText(RynPoint3d_getSummary(RynPoint3d_make(1.5, -2, 1e-7f))), "1.5, -2, 1e-07");
    EXPECT_EQ(takeText(RynPoint4d_getSummary(RynPoint4d_make(1, 2, 3, 4))), "1, 2, 3, 4");
    // The text form is a JSON object with keys x and y. NaN and infinity are written as the
    // strings "nan" and "inf", which JSON numbers can't hold.
    EXPECT_EQ(takeText(RynPoint2d_getString(RynPoint2d_make(nan, inf))), "{\"x\":\"nan\",\"y\":\"inf\"}");

    // Each point's text form must parse back to the same stored floats, including NaN, infinities
    // and FLT_MAX. The 2D round trip uses only x and y of each point.
    for (RynPoint4d p : {RynPoint4d_make(1.5f, -2, 0.1f, FLT_MAX), RynPoint4d_make(nan, inf, -inf, 0)}) {
        char *text = RynPoint2d_getString(RynPoint2d_make(p.x, p.y));
        EXPECT_TRUE(same(widen(RynPoint2d_makeFromString(text)), RynPoint4d_make(p.x, p.y, 0, 0))) << text;
        free(text);
        text = RynPoint4d_getString(p);
        EXPECT_TRUE(same(RynPoint4d_makeFromString(text), p)) << text;
        free(text);
    }
    char *text = RynPoint3d_getString(RynPoint3d_make(1.5f, -2, 0.1f));
    EXPECT_TRUE(same(widen(RynPoint3d_makeFromString(text)), RynPoint4d_make(1.5f, -2, 0.1f, 0))) << text;
    free(text);
}

TEST(RynPoint, AreEqual) {
    // A difference of 0.000009 counts as equal and 0.00002 doesn't, on either axis, so the
    // tolerance lies between them. A NaN component makes a point unequal even to itself.
    EXPECT_TRUE(RynPoint2d_areEqual(RynPoint2d_make(0, 0), RynPoint2d_make(0.000009f, 0)));
    EXPECT_FALSE(RynPoint2d_areEqual(RynPoint2d_make(0, 0), RynPoint2d_make(0.00002f, 0)));
    EXPECT_FALSE(RynPoint2d_areEqual(RynPoint2d_make(0, 0), RynPoint2d_make(0, 0.00002f)));
    RynPoint2d withNan = RynPoint2d_make(nan, 0);
    EXPECT_FALSE(RynPoint2d_areEqual(withNan, withNan));

    // Infinities of the same sign compare equal and opposite signs don't; the remaining components
    // are still held to the tolerance.
    EXPECT_TRUE(RynPoint3d_areEqual(RynPoint3d_make(inf, 1, 2), RynPoint3d_make(inf, 1, 2.000001f)));
    EXPECT_FALSE(RynPoint3d_areEqual(RynPoint3d_make(inf, 1, 2), RynPoint3d_make(inf, 1, 3)));
    EXPECT_FALSE(RynPoint3d_areEqual(RynPoint3d_make(inf, 1, 2), RynPoint3d_make(-inf, 1, 2)));
    EXPECT_FALSE(RynPoint3d_areEqual(RynPoint3d_make(nan, 0, 0), RynPoint3d_make(nan, 0, 0)));
    EXPECT_TRUE(RynPoint4d_areEqual(RynPoint4d_make(1, 2, 3, 4), RynPoint4d_make(1, 2, 3, 4.000001f)));
    EXPECT_FALSE(RynPoint4d_areEqual(RynPoint4d_make(1, 2, 3, 4), RynPoint4d_make(1, 2, 3, 4.0001f)));
}

TEST(RynPoint, IsLessThanIsLexicographic) {
    // x decides first and y only on a tie. Equal points aren't less, and (2, 0) isn't less than
    // (1, 6) even though its y is smaller.
    EXPECT_TRUE(RynPoint2d_isLessThan(RynPoint2d_make(1, 5), RynPoint2d_make(1, 6)));
    EXPECT_FALSE(RynPoint2d_isLessThan(RynPoint2d_make(1, 6), RynPoint2d_make(1, 6)));
    EXPECT_FALSE(RynPoint2d_isLessThan(RynPoint2d_make(2, 0), RynPoint2d_make(1, 6)));
    EXPECT_TRUE(RynPoint3d_isLessThan(RynPoint3d_make(1, 1, 1), RynPoint3d_make(1, 1, 2)));
    EXPECT_FALSE(RynPoint3d_isLessThan(RynPoint3d_make(1, 2, 0), RynPoint3d_make(1, 1, 9)));
    EXPECT_TRUE(RynPoint4d_isLessThan(RynPoint4d_make(1, 1, 1, 1), RynPoint4d_make(1, 1, 1, 2)));
    EXPECT_FALSE(RynPoint4d_isLessThan(RynPoint4d_make(1, 1, 1, 2), RynPoint4d_make(1, 1, 1, 2)));
}

TEST(RynPoint, RandomStaysBetweenThePoints) {
    // high.w (50) is below low.w (100), and the range check still expects w within [50, 100], so
    // the bounds need not be ordered.
    RynPoint4d low = RynPoint4d_make(-1, 0, 10, 100), high = RynPoint4d_make(1, 0.5f, 20, 50);
    unsigned short a[3], b[3];
    // Two state arrays seeded alike must give identical sequences, which shows the WithState
    // variants depend only on the state passed in.
    RynInteger_setRandomState(a, 7);
    RynInteger_setRandomState(b, 7);
    for (int i = 0; i < 100; ++i) {
        RynPoint4d p = RynPoint4d_random(low, high);
        EXPECT_TRUE(p.x >= -1 && p.x <= 1 && p.y >= 0 && p.y <= 0.5f && p.z >= 10 && p.z <= 20 && p.w >= 50 &&
                    p.w <= 100);
        RynPoint4d q = RynPoint4d_randomWithState(a, low, high);
        EXPECT_TRUE(same(q, RynPoint4d_randomWithState(b, low, high)));
        RynPoint3d r = RynPoint3d_randomWithState(a, RynPoint3d_make(0, 0, 0), RynPoint3d_make(1, 1, 1));
        EXPECT_TRUE(
            same(widen(r), widen(RynPoint3d_randomWithState(b, RynPoint3d_make(0, 0, 0), RynPoint3d_make(1, 1, 1)))));
        // Equal bounds give exactly that value on every draw.
        RynPoint2d s = RynPoint2d_random(RynPoint2d_make(3, 3), RynPoint2d_make(3, 3));
        EXPECT_TRUE(same(widen(s), RynPoint4d_make(3, 3, 0, 0)));
    }
    // The components are drawn in order x, y, z, w from the shared state.
    RynInteger_setRandomState(a, 11);
    RynInteger_setRandomState(b, 11);
    RynPoint4d p = RynPoint4d_randomWithState(a, low, high);
    EXPECT_FLOAT_EQ(p.x, static_cast<float>(RynReal_randomWithState(b, -1, 1)));
    EXPECT_FLOAT_EQ(p.y, static_cast<float>(RynReal_randomWithState(b, 0, 0.5)));
    EXPECT_FLOAT_EQ(p.z, static_cast<float>(RynReal_randomWithState(b, 10, 20)));
    // The bounds are passed in the same order as to the point function, low's w first, so each
    // call consumes the state exactly as the point's w draw did.
    EXPECT_FLOAT_EQ(p.w, static_cast<float>(RynReal_randomWithState(b, 100, 50)));
}

TEST(RynPoint, Scale) {
    // Scaling multiplies component by component: (2 * 0.5, -3 * 4) = (1, -12).
    RynPoint2d p = RynPoint2d_scale(RynPoint2d_make(2, -3), RynPoint2d_make(0.5f, 4));
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, -12);
}

}  // namespace
