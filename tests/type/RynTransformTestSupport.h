// Private to the transform tests: matrix and point comparisons and a table of sample transforms.
#pragma once

#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "RynTransform.h"

namespace ryn::test {

// A float pi, so angles built from it carry float rounding; the expected values in these tests
// allow for that through their tolerances.
constexpr float pi = 3.14159265358979f;

// The negated <= makes a NaN fail at any tolerance, and a tolerance of 0 demands exact equality.
// The first failing element is reported, followed by both whole arrays.
inline ::testing::AssertionResult nearArrays(const float *expected, const float *actual, int count, float tolerance) {
    for (int i = 0; i < count; ++i)
        if (!(fabsf(expected[i] - actual[i]) <= tolerance)) {
            auto failure = ::testing::AssertionFailure();
            failure << "element " << i << ": expected " << expected[i] << " but got " << actual[i] << "\nexpected:";
            for (int j = 0; j < count; ++j)
                failure << " " << expected[j];
            failure << "\nactual:  ";
            for (int j = 0; j < count; ++j)
                failure << " " << actual[j];
            return failure;
        }
    return ::testing::AssertionSuccess();
}

// Compares all 16 entries, with 1e-5 by default.
inline ::testing::AssertionResult nearMatrices(const float *expected, const float *actual, float tolerance = 1e-5f) {
    return nearArrays(expected, actual, 16, tolerance);
}

// Compares x, y and z with the same tolerance rules as nearArrays.
inline ::testing::AssertionResult nearPoints(RynPoint3d expected, RynPoint3d actual, float tolerance = 1e-5f) {
    const float e[] = {expected.x, expected.y, expected.z}, a[] = {actual.x, actual.y, actual.z};
    return nearArrays(e, a, 3, tolerance);
}

/// Whether two quaternions name the same rotation (q and −q do).
inline ::testing::AssertionResult sameRotation(RynPoint4d expected, RynPoint4d actual, float tolerance = 1e-5f) {
    const float e[] = {expected.x, expected.y, expected.z, expected.w};
    const float a[] = {actual.x, actual.y, actual.z, actual.w};
    // q and -q give the same rotation, so both signs are tried. On a mismatch the comparison is
    // run again against actual only, to build the failure message.
    const float negated[] = {-actual.x, -actual.y, -actual.z, -actual.w};
    if (nearArrays(e, a, 4, tolerance) || nearArrays(e, negated, 4, tolerance)) return ::testing::AssertionSuccess();
    return nearArrays(e, a, 4, tolerance);
}

// Returns true for a count of 0; any NaN or infinity gives false.
inline bool allFinite(const float *values, int count) {
    for (int i = 0; i < count; ++i)
        if (!isfinite(values[i])) return false;
    return true;
}

/// M·(p, 1).
inline RynPoint3d transformPoint(const float *m, RynPoint3d p) {
    // Reads m column after column, with the translation in entries 12 to 14. It assumes w is 1 and
    // ignores the bottom row, so there is no perspective divide.
    return RynPoint3d_make(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                           m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
}

// The name is what the tests pass to SCOPED_TRACE.
struct NamedTransform {
    std::string name;
    RynTransform transform;
};

/// Transforms of every rotation form with positive scales, including the half turns that pick each branch of the
/// quaternion decomposition.
inline std::vector<NamedTransform> sampleTransforms() {
    // Other tests pick entries by index (1 for Euler, 6 for quaternion), so the order matters. All
    // scales are non-zero, which the inverse test relies on.
    const RynPoint3d zero = RynPoint3d_make(0, 0, 0), one = RynPoint3d_make(1, 1, 1);
    return {
        {"identity", RynTransform_makeIdentity()},
        {"euler", RynTransform_makeEuler(RynPoint3d_make(1, -2, 3), RynPoint3d_make(0.3f, -0.7f, 1.1f),
                                         RynPoint3d_make(2, 0.5f, 3))},
        {"half turn x", RynTransform_makeEuler(zero, RynPoint3d_make(pi, 0, 0), one)},
        {"half turn y", RynTransform_makeEuler(zero, RynPoint3d_make(0, pi, 0), RynPoint3d_make(1, 2, 3))},
        {"half turn z", RynTransform_makeEuler(RynPoint3d_make(5, 5, 5), RynPoint3d_make(0, 0, pi), one)},
        {"quarter turn z", RynTransform_makeEuler(zero, RynPoint3d_make(0, 0, pi / 2), one)},
        {"quaternion", RynTransform_makeQuaternion(RynPoint3d_make(-4, 0, 2), RynPoint4d_make(0.1f, 0.2f, 0.3f, 0.9f),
                                                   RynPoint3d_make(1, 1, 4))},
        {"targeted",
         RynTransform_makeFromTarget(RynPoint3d_make(3, 4, 5), RynPoint3d_make(-1, 0, 2), RynPoint3d_make(0, 1, 0))},
    };
}

}  // namespace ryn::test
