// RynTransform2d's constructors, JSON, text and summary forms.
#include "RynTransform2d.h"

#include <gtest/gtest.h>
#include <json-c/json.h>
#include <math.h>
#include <stdlib.h>

#include <string>

namespace {

// Double, not float: the expected JSON spells the rotation with double digits, such as
// 1.5707963267948966 for pi / 2, and only a double pi widens to exactly those values.
const double pi = 3.141592653589793;

// Takes ownership of a string the library returns and frees it. A null result becomes "(null)", so
// a failing call shows up as a mismatch instead of building a std::string from a null pointer.
std::string take(char *text) {
    std::string s = text ? text : "(null)";
    free(text);
    return s;
}

::testing::AssertionResult same(RynTransform2d expected, RynTransform2d actual) {
    // Compares all five fields exactly with ==, with no tolerance, so a round trip must give back
    // the very same floats and doubles, and a NaN field never matches.
    if (expected.translation.x == actual.translation.x && expected.translation.y == actual.translation.y &&
        expected.rotation == actual.rotation && expected.scale.x == actual.scale.x &&
        expected.scale.y == actual.scale.y)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected (" << expected.translation.x << ", " << expected.translation.y
                                         << "; " << expected.rotation << "; " << expected.scale.x << ", "
                                         << expected.scale.y << ") but got (" << actual.translation.x << ", "
                                         << actual.translation.y << "; " << actual.rotation << "; " << actual.scale.x
                                         << ", " << actual.scale.y << ")";
}

// Builds a transform from its translation, rotation and scale components.
RynTransform2d make(float tx, float ty, double rotation, float sx, float sy) {
    return RynTransform2d_make(RynPoint2d_make(tx, ty), rotation, RynPoint2d_make(sx, sy));
}

TEST(RynTransform2dTest, TextForms) {
    // "nearly identity" shows that offsets of 9e-6 in translation, rotation and scale still count
    // as the identity and are written as the word. "no epsilon rounding" shows that a 1e-6
    // translation is not cut to zero: it is written as the double that 1e-6f widens to, and the
    // summary prints 1e-06. A rotation of -pi reads as -180°, and a zero scale is allowed.
    const struct {
        const char *name;
        RynTransform2d transform;
        const char *string, *summary;
    } cases[] = {
        {"identity", RynTransform2d_makeIdentity(), "\"identity\"", "identity transform (no change)"},
        {"nearly identity", make(9e-6f, 0, -9e-6, 1.000009f, 1), "\"identity\"", "identity transform (no change)"},
        {"quarter turn", make(0, 0, pi / 2, 1, 1),
         "{\"translation\":[0.0,0.0],\"rotation\":1.5707963267948966,"
         "\"scale\":[1.0,1.0]}",
         "<div>translation (0, 0)</div><div>rotation 90°</div><div>scale (1, 1)</div>"},
        {"no epsilon rounding", make(1e-6f, 2, 0, 1, 1),
         "{\"translation\":[9.9999999747524271e-07,2.0],"
         "\"rotation\":0.0,\"scale\":[1.0,1.0]}",
         "<div>translation (1e-06, 2)</div><div>rotation 0°</div><div>scale (1, 1)</div>"},
        {"scale", make(-1, 0.5f, -pi, 2, 0),
         "{\"translation\":[-1.0,0.5],\"rotation\":-3.1415926535897931,"
         "\"scale\":[2.0,0.0]}",
         "<div>translation (-1, 0.5)</div><div>rotation -180°</div><div>scale (2, 0)</div>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.string, take(RynTransform2d_getString(c.transform)));
        EXPECT_EQ(c.summary, take(RynTransform2d_getSummary(c.transform)));
    }
}

TEST(RynTransform2dTest, RoundTrip) {
    // Each transform must come back exactly. A 1e-4 rotation is above the identity tolerance, so
    // it is written as an object, not as the word.
    const RynTransform2d transforms[] = {make(1, 2, 0.5, 3, 4), make(-1e-6f, 1e6f, -7, 0, -2), make(0, 0, 1e-4, 1, 1)};
    for (const RynTransform2d &t : transforms) {
        const std::string text = take(RynTransform2d_getString(t));
        SCOPED_TRACE(text);
        EXPECT_TRUE(same(t, RynTransform2d_makeFromString(text.c_str())));
    }
}

TEST(RynTransform2dTest, ReadingDefaultsAndUnreadableInput) {
    // 5000 unclosed opening braces nest deeper than the reader accepts, so the test expects the
    // identity.
    const std::string deep = std::string(5000, '{');
    // Missing keys keep identity defaults. An array that is present but short fills its missing
    // slots with 0: [3] gives y 0, and [] gives scale (0, 0). Extra entries are ignored, and the
    // numeric string "1.5" is read as 1.5. Values of the wrong type keep the default. 1e300
    // overflows float to infinity. Anything that is not an object, null and null input all give
    // the identity.
    const struct {
        const char *text;
        RynTransform2d expected;
    } cases[] = {
        {"{\"rotation\": 2}", make(0, 0, 2, 1, 1)},
        {"{\"translation\": [3]}", make(3, 0, 0, 1, 1)},
        {"{\"scale\": [2, 3, 4]}", make(0, 0, 0, 2, 3)},
        {"{\"scale\": []}", make(0, 0, 0, 0, 0)},
        {"{\"rotation\": \"1.5\"}", make(0, 0, 1.5, 1, 1)},
        {"{\"rotation\": [1], \"translation\": {\"x\": 1}, \"scale\": 7}", make(0, 0, 0, 1, 1)},
        {"{\"translation\": [1e300, -1e300]}", make(INFINITY, -INFINITY, 0, 1, 1)},
        {"\"identity\"", RynTransform2d_makeIdentity()},
        {"[1, 2]", RynTransform2d_makeIdentity()},
        {"null", RynTransform2d_makeIdentity()},
        {"not json", RynTransform2d_makeIdentity()},
        {"\"\xff\xfe\"", RynTransform2d_makeIdentity()},
        {deep.c_str(), RynTransform2d_makeIdentity()},
        {nullptr, RynTransform2d_makeIdentity()},
    };
    for (const auto &c : cases) {
        // Streaming a null char pointer into the trace would be undefined, so null input is shown
        // as "(null)".
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_TRUE(same(c.expected, RynTransform2d_makeFromString(c.text)));
    }
}

}  // namespace
