// RynTransform's JSON, text and summary forms.
#include <gtest/gtest.h>
#include <json-c/json.h>
#include <stdlib.h>

#include <string>

#include "RynTransform.h"
#include "RynTransformTestSupport.h"

namespace {

using namespace ryn::test;

// Zero and unit vectors shared by the tables below.
const RynPoint3d zero = RynPoint3d_make(0, 0, 0), one = RynPoint3d_make(1, 1, 1);

// Frees the returned string and maps a null result to "(null)", so std::string is never built from
// a null pointer.
std::string take(char *text) {
    std::string s = text ? text : "(null)";
    free(text);
    return s;
}

std::string stringOf(RynTransform t) {
    return take(RynTransform_getString(t));
}

TEST(RynTransformJsonTest, IdentityIsWrittenAsAWord) {
    // Each entry lies within the identity tolerance. That covers a 1e-8 translation, a -9e-6 angle
    // and a 1.000009 scale. w = -1 names the same rotation as w = 1. Looking from the origin
    // toward -z with up along +y is also the identity, even though the target is 3 away and up has
    // length 2.
    const struct {
        const char *name;
        RynTransform transform;
    } identities[] = {
        {"identity", RynTransform_makeIdentity()},
        {"tiny translation", RynTransform_makeEuler(RynPoint3d_make(1e-8f, 0, 0), zero, one)},
        {"tiny angles and scale error",
         RynTransform_makeEuler(zero, RynPoint3d_make(0, -9e-6f, 0), RynPoint3d_make(1.000009f, 1, 1))},
        {"quaternion w = 1", RynTransform_makeQuaternion(zero, RynPoint4d_make(0, 0, 0, 1), one)},
        {"quaternion w = -1", RynTransform_makeQuaternion(zero, RynPoint4d_make(0, 0, 0, -1), one)},
        {"look along -z", RynTransform_makeFromTarget(zero, RynPoint3d_make(0, 0, -3), RynPoint3d_make(0, 2, 0))},
    };
    for (const auto &c : identities) {
        SCOPED_TRACE(c.name);
        // The identity's JSON text is the quoted word, not an object.
        EXPECT_EQ("\"identity\"", stringOf(c.transform));
        EXPECT_EQ("identity transform (no change)", take(RynTransform_getSummary(c.transform)));
    }
}

TEST(RynTransformJsonTest, ObjectForms) {
    // Unlike the 2D form, components below the tolerance are written as 0.0, as with the 1e-8 y
    // here. Each rotation form keeps its own keys: eulerRotation, quaternionRotation, or target
    // plus upDirection. A targeted transform writes no scale key.
    const struct {
        const char *name;
        RynTransform transform;
        const char *expected;
    } cases[] = {
        {"tiny components written as 0", RynTransform_makeEuler(RynPoint3d_make(0.5f, 1e-8f, 0), zero, one),
         "{\"translation\":[0.5,0.0,0.0],\"eulerRotation\":[0.0,0.0,0.0],\"scale\":[1.0,1.0,1.0]}"},
        {"euler",
         RynTransform_makeEuler(RynPoint3d_make(1, 2, 3), RynPoint3d_make(0.5f, 0, -0.25f), RynPoint3d_make(2, 2, 2)),
         "{\"translation\":[1.0,2.0,3.0],\"eulerRotation\":[0.5,0.0,-0.25],\"scale\":[2.0,2.0,2.0]}"},
        {"quaternion", RynTransform_makeQuaternion(zero, RynPoint4d_make(0, 0, 1, 0), RynPoint3d_make(1, 1, 0.5f)),
         "{\"translation\":[0.0,0.0,0.0],\"quaternionRotation\":[0.0,0.0,1.0,0.0],\"scale\":[1.0,1.0,0.5]}"},
        {"targeted has no scale",
         RynTransform_makeFromTarget(RynPoint3d_make(0, 0, 2), RynPoint3d_make(1, 0, 0), RynPoint3d_make(0, 0.5f, 0)),
         "{\"translation\":[0.0,0.0,2.0],\"target\":[1.0,0.0,0.0],\"upDirection\":[0.0,0.5,0.0]}"},
        // Looking from the origin at (1, 0, 0) turns the axes: not an identity, whatever the target.
        {"targeted at (1, 0, 0)", RynTransform_makeFromTarget(zero, RynPoint3d_make(1, 0, 0), RynPoint3d_make(0, 1, 0)),
         "{\"translation\":[0.0,0.0,0.0],\"target\":[1.0,0.0,0.0],\"upDirection\":[0.0,1.0,0.0]}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, stringOf(c.transform));
    }
}

TEST(RynTransformJsonTest, RoundTripKeepsTypeAndMatrix) {
    // Adds two entries to the shared samples: a target along +x, and a zero scale, which has no
    // inverse but must still round trip. Both the text path and the json_object path must rebuild
    // the original matrix within 1e-6, and the text path must also keep the type.
    std::vector<NamedTransform> samples = sampleTransforms();
    samples.push_back({"targeted at (1, 0, 0)",
                       RynTransform_makeFromTarget(zero, RynPoint3d_make(1, 0, 0), RynPoint3d_make(0, 1, 0))});
    samples.push_back({"zero scale", RynTransform_makeEuler(RynPoint3d_make(1, 0, 0), RynPoint3d_make(0, 0, 1), zero)});
    for (const NamedTransform &sample : samples) {
        SCOPED_TRACE(sample.name);
        const RynTransform back = RynTransform_makeFromString(stringOf(sample.transform).c_str());
        float expected[16], actual[16];
        RynTransform_getMatrix(sample.transform, expected);
        RynTransform_getMatrix(back, actual);
        EXPECT_TRUE(nearMatrices(expected, actual, 1e-6f));
        EXPECT_EQ(sample.transform.type, back.type);
        // The caller owns the object getJson returns, and json_object_put drops that reference
        // once it has been read back.
        json_object *js = RynTransform_getJson(sample.transform);
        RynTransform_getMatrix(RynTransform_makeFromJson(js), actual);
        json_object_put(js);
        EXPECT_TRUE(nearMatrices(expected, actual, 1e-6f));
    }
}

TEST(RynTransformJsonTest, ReadingDefaults) {
    // The nine rotation entries expected for a quarter turn about z, which is 1.5707964 radians in
    // the first two cases.
    const float quarterTurnZ[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    const struct {
        const char *text;
        RynTransformType type;
        // A two-entry translation gets z 0, and a four-entry scale uses only the first three. With
        // neither rotation key the type is Euler.
        RynPoint3d translation, scale;
    } cases[] = {
        // A rotation without "scale" has scale 0; without either rotation key the identity's scale stays.
        {"{\"eulerRotation\": [0, 0, 1.5707964]}", RynTransformTypeEuler, zero, zero},
        {"{\"eulerRotation\": [0, 0, 1.5707964], \"scale\": [1, 1, 1]}", RynTransformTypeEuler, zero, one},
        {"{\"quaternionRotation\": [0, 0, 0.7071068, 0.7071068], \"translation\": [1, 2]}", RynTransformTypeQuaternion,
         RynPoint3d_make(1, 2, 0), zero},
        {"{\"translation\": [1, 2, 3]}", RynTransformTypeEuler, RynPoint3d_make(1, 2, 3), one},
        {"{\"scale\": [2, 2, 2, 9]}", RynTransformTypeEuler, zero, RynPoint3d_make(2, 2, 2)},
        // A target makes a look-at from "translation"; its scale is always 1.
        {"{\"target\": [0, 0, -1], \"scale\": [5, 5, 5]}", RynTransformTypeTargeted, zero, one},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const RynTransform t = RynTransform_makeFromString(c.text);
        EXPECT_EQ(c.type, t.type);
        EXPECT_TRUE(nearPoints(c.translation, t.translation, 0));
        EXPECT_TRUE(nearPoints(c.scale, t.scale, 0));
    }
    // Checks the rotation of cases[1]; cases[0] gives the same angle, only with scale 0.
    EXPECT_TRUE(nearArrays(quarterTurnZ, RynTransform_makeFromString(cases[1].text).rotation, 9, 1e-6f));

    // A targeted transform reads translation and upDirection as given, without normalising up.
    const RynTransform targeted = RynTransform_makeFromString(
        "{\"target\": [0, 0, 0], \"translation\": [0, 5, 0], "
        "\"upDirection\": [0, 0, -1]}");
    EXPECT_TRUE(nearPoints(RynPoint3d_make(0, 0, -1), targeted.upDirection, 0));
    EXPECT_TRUE(nearPoints(RynPoint3d_make(0, 5, 0), targeted.translation, 0));
    // Without "upDirection" the up vector defaults to (0, 1, 0).
    const RynTransform defaultUp = RynTransform_makeFromString("{\"target\": [0, 0, 0], \"translation\": [0, 0, 5]}");
    EXPECT_TRUE(nearPoints(RynPoint3d_make(0, 1, 0), defaultUp.upDirection, 0));
}

TEST(RynTransformJsonTest, UnreadableInputGivesTheIdentityOrFiniteParts) {
    // 5000 nested arrays, deeper than the reader accepts.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    // Each entry must give the identity matrix exactly, with tolerance 0. That covers null and
    // empty input, non-JSON, non-object values including the word "identity" and other strings, an
    // empty object, and objects whose only key has the wrong type.
    const char *identities[] = {
        nullptr,
        "",
        "garbage",
        "null",
        "\"identity\"",
        "\"something\"",
        "[1, 2, 3]",
        "42",
        "{}",
        deep.c_str(),
        "\"\xff\xfe\"",
        "{\"translation\": 5}",
        "{\"eulerRotation\": {\"x\": 1}}",
        "{\"target\": \"here\"}",
        "{\"scale\": null}",
    };
    float identity[16];
    RynTransform_getMatrix(RynTransform_makeIdentity(), identity);
    for (const char *text : identities) {
        SCOPED_TRACE(text ? text : "(null)");
        const RynTransform t = RynTransform_makeFromString(text);
        float m[16];
        RynTransform_getMatrix(t, m);
        EXPECT_TRUE(nearMatrices(identity, m, 0));
    }

    // Degenerate rotations still read as rotations, not NaN.
    const char *degenerate[] = {
        "{\"quaternionRotation\": [0, 0, 0, 0], \"scale\": [1, 1, 1]}",
        "{\"quaternionRotation\": [], \"scale\": [1, 1, 1]}",
        "{\"quaternionRotation\": [1e300, 1e300, 0, 0], \"scale\": [1, 1, 1]}",
        "{\"target\": [0, 0, 0]}",
        "{\"target\": [0, 5, 0]}",
        "{\"target\": [1e300, 0, 0], \"upDirection\": [0, 0, 0]}",
    };
    // allFinite rejects NaN and infinity alike.
    for (const char *text : degenerate) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(allFinite(RynTransform_makeFromString(text).rotation, 9));
    }
}

TEST(RynTransformJsonTest, Summaries) {
    const struct {
        const char *name;
        RynTransform transform;
        const char *expected;
    } cases[] = {
        {"euler", RynTransform_makeEuler(RynPoint3d_make(1, 2, 3), RynPoint3d_make(0, 0, pi / 2), one),
         "<div>translation (1, 2, 3)</div><div>rotation (0°, 0°, 90°) euler</div><div>scale (1, 1, 1)</div>"},
        {"quaternion", RynTransform_makeQuaternion(zero, RynPoint4d_make(0, 0, 1, 0), RynPoint3d_make(1, 2, 0.5f)),
         "<div>translation (0, 0, 0)</div><div>rotation (0, 0, 1, 0) quaternion</div><div>scale (1, 2, 0.5)</div>"},
        {"targeted",
         RynTransform_makeFromTarget(RynPoint3d_make(0, 0, 2), RynPoint3d_make(1, 0, 0), RynPoint3d_make(0, 0.5f, 0)),
         "<div>position (0, 0, 2)</div><div>target (1, 0, 0)</div><div>up (0, 0.5, 0)</div>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, take(RynTransform_getSummary(c.transform)));
    }
}

}  // namespace
