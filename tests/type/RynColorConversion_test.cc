// RynColor's HSL and CMYK conversions, lightness and brightness measures.
#include <gtest/gtest.h>
#include <math.h>

#include <limits>

#include "RynColor.h"

namespace {

// Used to check that a NaN saturation is treated as 0.
const double nan_ = std::numeric_limits<double>::quiet_NaN();

::testing::AssertionResult nearColor(RynColor expected, RynColor actual, float tolerance = 1e-5f) {
    // Each of the four components must lie within `tolerance`. Returning an AssertionResult lets
    // EXPECT_TRUE print both colours when they differ.
    if (fabsf(expected.r - actual.r) <= tolerance && fabsf(expected.g - actual.g) <= tolerance &&
        fabsf(expected.b - actual.b) <= tolerance && fabsf(expected.a - actual.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected (" << expected.r << ", " << expected.g << ", " << expected.b
                                         << ", " << expected.a << ") but got (" << actual.r << ", " << actual.g << ", "
                                         << actual.b << ", " << actual.a << ")";
}

TEST(RynColorConversionTest, MakeWithHSLA) {
    const struct {
        double h, s, l, a;
        RynColor expected;
    } cases[] = {
        {0, 1, 0.5, 1, {1, 0, 0, 1}},
        {1 / 3., 1, 0.5, 1, {0, 1, 0, 1}},
        {2 / 3., 1, 0.5, 0.5, {0, 0, 1, 0.5f}},
        {0.5, 1, 0.25, 1, {0, 0.5f, 0.5f, 1}},
        {1 / 12., 1, 0.5, 1, {1, 0.5f, 0, 1}},
        {0, 0.5, 0.75, 1, {0.875f, 0.625f, 0.625f, 1}},
        // Hue wraps modulo 1, negative hues included.
        {1.5, 1, 0.5, 1, {0, 1, 1, 1}},
        {-0.25, 1, 0.5, 1, {0.5f, 0, 1, 1}},
        {0.75, 1, 0.5, 1, {0.5f, 0, 1, 1}},
        // No saturation: a grey of the unclamped lightness.
        {0.3, 0, 1.2, 0.25, {1.2f, 1.2f, 1.2f, 0.25f}},
        {0.3, -1, -0.5, 1, {-0.5f, -0.5f, -0.5f, 1}},
        // Saturation and lightness are clamped; NaN saturation counts 0.
        {0, 2, 0.5, 1, {1, 0, 0, 1}},
        {0, 1, 1.5, 1, {1, 1, 1, 1}},
        {0.3, nan_, 0.4, 1, {0.4f, 0.4f, 0.4f, 1}},
    };
    for (const auto &c : cases) {
        // The loop runs every case in one test, so the trace names the inputs of whichever case
        // fails.
        SCOPED_TRACE(::testing::Message() << "hsla " << c.h << ", " << c.s << ", " << c.l << ", " << c.a);
        EXPECT_TRUE(nearColor(c.expected, RynColor_makeWithHSLA(c.h, c.s, c.l, c.a)));
    }
}

TEST(RynColorConversionTest, GetHSLA) {
    const struct {
        RynColor color;
        double h, s, l;
    } cases[] = {
        {{1, 0, 0, 1}, 0, 1, 0.5},
        {{0, 0, 1, 0.5f}, 2 / 3., 1, 0.5},
        {{0, 1, 0, 1}, 1 / 3., 1, 0.5},
        {{1, 0, 1, 1}, 5 / 6., 1, 0.5},
        {{0.2f, 0.4f, 0.2f, 1}, 1 / 3., 1 / 3., 0.3},
        {{1, 0.5f, 0.5f, 1}, 0, 1, 0.75},
        {{0.5f, 0.5f, 0.5f, 0.2f}, 0, 0, 0.5},
        {{0, 0, 0, 1}, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.color.r << ", " << c.color.g << ", " << c.color.b);
        // The outputs start at -1 so that one the call never writes fails its expectation.
        double h = -1, s = -1, l = -1, a = -1;
        RynColor_getHSLA(c.color, &h, &s, &l, &a);
        EXPECT_NEAR(c.h, h, 1e-6);
        EXPECT_NEAR(c.s, s, 1e-6);
        EXPECT_NEAR(c.l, l, 1e-6);
        // Alpha must come back unchanged, so it is compared exactly.
        EXPECT_EQ(c.color.a, a);
    }
}

// These colours are shared by the HSL and CMYK round trips; they include zero alpha, black, white
// and a grey.
const RynColor roundTripColors[] = {{1, 0, 0, 1},           {0.2f, 0.4f, 0.6f, 0.8f}, {0.9f, 0.1f, 0.3f, 0},
                                    {0.1f, 0.8f, 0.75f, 1}, {0.5f, 0.5f, 0.5f, 1},    {0, 0, 0, 1},
                                    {1, 1, 1, 0.5f},        {0.3f, 0.2f, 0.9f, 1}};

TEST(RynColorConversionTest, HSLRoundTrip) {
    for (const RynColor &color : roundTripColors) {
        SCOPED_TRACE(::testing::Message() << color.r << ", " << color.g << ", " << color.b << ", " << color.a);
        double h, s, l, a;
        RynColor_getHSLA(color, &h, &s, &l, &a);
        EXPECT_TRUE(nearColor(color, RynColor_makeWithHSLA(h, s, l, a)));
        // Besides round-tripping, the lightness returned by getHSLA must equal what
        // RynColor_getLightness gives.
        EXPECT_DOUBLE_EQ(l, RynColor_getLightness(color));
    }
}

TEST(RynColorConversionTest, CMYK) {
    const struct {
        RynColor color;
        double c, m, y, k;
    } cases[] = {
        {{0, 0, 0, 1}, 0, 0, 0, 1},    {{0.000001f, 0, 0, 1}, 0, 0, 0, 0.999999}, {{1, 0, 0, 1}, 0, 1, 1, 0},
        {{1, 1, 1, 0.5f}, 0, 0, 0, 0}, {{0.5f, 0.25f, 0, 0.7f}, 0, 0.5, 1, 0.5},
    };
    // Worked case: (0.5, 0.25, 0) gives k = 1 - 0.5 = 0.5, then m = (1 - 0.25 - 0.5) / 0.5 = 0.5
    // and y = 1. The near-black red 0.000001 must give c = 0 and k = 0.999999 with no blow-up.
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.color.r << ", " << c.color.g << ", " << c.color.b);
        double cyan = -1, magenta = -1, yellow = -1, black = -1, alpha = -1;
        RynColor_getCMYKA(c.color, &cyan, &magenta, &yellow, &black, &alpha);
        EXPECT_NEAR(c.c, cyan, 1e-6);
        EXPECT_NEAR(c.m, magenta, 1e-6);
        EXPECT_NEAR(c.y, yellow, 1e-6);
        EXPECT_NEAR(c.k, black, 1e-6);
        // Alpha is a float widened to double, so a float comparison is used.
        EXPECT_FLOAT_EQ(c.color.a, alpha);
    }
    for (const RynColor &color : roundTripColors) {
        SCOPED_TRACE(::testing::Message() << color.r << ", " << color.g << ", " << color.b << ", " << color.a);
        double c, m, y, k, a;
        RynColor_getCMYKA(color, &c, &m, &y, &k, &a);
        EXPECT_TRUE(nearColor(color, RynColor_makeWithCMYKA(c, m, y, k, a)));
    }
}

TEST(RynColorConversionTest, BrightnessMeasuresUsePremultipliedComponents) {
    // halfWhite gives 0.5 under measure 0, which shows components are multiplied by alpha first.
    // For `color`, measure 2 expects 0.5 = (0.8 + 0.2) / 2, measure 3 the mean 1.4/3, measure 4
    // the largest and 5 the smallest. `half` premultiplies to (0.5, 0.25, 0) for measures 6, 7 and
    // 8. Measures 9 and -1 both expect 0.5 for halfWhite, the same as measure 0.
    const RynColor white{1, 1, 1, 1}, halfWhite{1, 1, 1, 0.5f}, color{0.2f, 0.4f, 0.8f, 1}, half{1, 0.5f, 0, 0.5f};
    const struct {
        RynColor color;
        int64_t measure;
        double expected;
    } cases[] = {
        {halfWhite, 0, 0.5},
        {color, 0, 0.299 * 0.2 + 0.587 * 0.4 + 0.114 * 0.8},
        {white, 1, 1},
        {color, 1, pow(0.2126 * pow(0.2, 2.2) + 0.7152 * pow(0.4, 2.2) + 0.0722 * pow(0.8, 2.2), 1 / 2.2)},
        {color, 2, 0.5},
        {color, 3, 1.4 / 3},
        {color, 4, 0.8},
        {color, 5, 0.2},
        {half, 6, 0.5},
        {half, 7, 0.25},
        {half, 8, 0},
        {halfWhite, 9, 0.5},
        {halfWhite, -1, 0.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "measure " << c.measure);
        // SCOPED_TRACE names the measure, because several cases share a colour.
        EXPECT_NEAR(c.expected, RynColor_brightness(c.color, c.measure), 1e-6);
    }
}

}  // namespace
