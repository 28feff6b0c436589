// RynTransform's constructors, decomposition, composition and rotation read-outs.
#include "RynTransform.h"

#include <gtest/gtest.h>

#include "RynTransformTestSupport.h"

namespace {

using namespace ryn::test;

// These are shared arguments: the origin as translation and (1, 1, 1) as scale, so in most tests
// the rotation alone decides the matrix.
const RynPoint3d zero = RynPoint3d_make(0, 0, 0), one = RynPoint3d_make(1, 1, 1);

// The identity must be an Euler transform whose 4×4 matrix equals the unit matrix with tolerance
// 0.
TEST(RynTransformTest, IdentityChangesNothing) {
    const RynTransform identity = RynTransform_makeIdentity();
    EXPECT_EQ(RynTransformTypeEuler, identity.type);
    float matrix[16];
    RynTransform_getMatrix(identity, matrix);
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_TRUE(nearMatrices(expected, matrix, 0));
}

// Each angle triple becomes an Euler transform, then a quaternion, then a quaternion transform and
// its Euler angles again. The rotation matrices from every route must agree within 1e-5 per entry,
// and both forms must report the same direction.
TEST(RynTransformTest, EulerAndQuaternionFormsAgree) {
    const RynPoint3d angles[] = {RynPoint3d_make(0, 0, pi / 2), RynPoint3d_make(0.3f, -0.7f, 1.1f),
                                 RynPoint3d_make(-1, 0.2f, 3), RynPoint3d_make(pi, 0, 0),
                                 RynPoint3d_make(0.5f, 1.4f, -2)};
    for (const RynPoint3d &a : angles) {
        // The angles go into every failure message from this iteration.
        SCOPED_TRACE(::testing::Message() << a.x << ", " << a.y << ", " << a.z);
        const RynTransform euler = RynTransform_makeEuler(zero, a, one);
        const RynPoint4d q = RynTransform_getQuaternion(euler);
        float fromQuaternion[9];
        RynTransform_rotationMatrixFromQuaternion(q, fromQuaternion);
        EXPECT_TRUE(nearArrays(euler.rotation, fromQuaternion, 9, 1e-5f));

        // And back: the quaternion form's Euler angles rebuild the same rotation.
        const RynTransform quaternion = RynTransform_makeQuaternion(zero, q, one);
        EXPECT_TRUE(sameRotation(q, RynTransform_getQuaternion(quaternion)));
        const RynTransform back = RynTransform_makeEuler(zero, RynTransform_getEuler(quaternion), one);
        EXPECT_TRUE(nearArrays(euler.rotation, back.rotation, 9, 1e-5f));
        EXPECT_TRUE(nearPoints(RynTransform_getDirection(euler), RynTransform_getDirection(quaternion)));
    }
}

// The matrix is stored column by column, so quarterTurnZ's first column (0, 1, 0) is where x
// lands. A +π/2 turn about z sends x to y and y to −x.
TEST(RynTransformTest, EulerMatrixRotatesAboutZThenYThenX) {
    float rotation[9];
    RynTransform_rotationMatrixFromEuler(RynPoint3d_make(0, 0, pi / 2), rotation);
    const float quarterTurnZ[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    EXPECT_TRUE(nearArrays(quarterTurnZ, rotation, 9, 1e-6f));

    // x first, then z: the x axis stays under x and z turns it onto y; x turns the y axis onto z, which z keeps.
    const RynTransform t = RynTransform_makeEuler(zero, RynPoint3d_make(pi / 2, 0, pi / 2), one);
    EXPECT_TRUE(nearPoints(RynPoint3d_make(0, 1, 0), RynTransform_getDirection(t)));
    float m[16];
    RynTransform_getMatrix(t, m);
    // With zero translation and unit scale, the 4×4 matrix moves the point (0, 1, 0) exactly as it
    // turns the y axis.
    EXPECT_TRUE(nearPoints(RynPoint3d_make(0, 0, 1), transformPoint(m, RynPoint3d_make(0, 1, 0))));
}

// Normalizing divides by the length. (0, 0, 0, 2) has length 2 and becomes (0, 0, 0, 1) exactly.
// (0, 0, 3, 3) has length 3√2 ≈ 4.243 and becomes (0, 0, √0.5, √0.5), a quarter turn about z that
// points x along y.
TEST(RynTransformTest, QuaternionIsNormalized) {
    const RynTransform t = RynTransform_makeQuaternion(zero, RynPoint4d_make(0, 0, 0, 2), one);
    EXPECT_TRUE(sameRotation(RynPoint4d_make(0, 0, 0, 1), t.quaternionRotation, 0));
    const RynTransform u = RynTransform_makeQuaternion(zero, RynPoint4d_make(0, 0, 3, 3), one);
    EXPECT_TRUE(sameRotation(RynPoint4d_make(0, 0, sqrtf(0.5f), sqrtf(0.5f)), u.quaternionRotation));
    EXPECT_TRUE(nearPoints(RynPoint3d_make(0, 1, 0), RynTransform_getDirection(u)));
}

// A zero quaternion has no length to divide by. The transform must fall back to the identity
// matrix and the unit quaternion (0, 0, 0, 1), both with tolerance 0.
TEST(RynTransformTest, ZeroQuaternionMeansNoRotation) {
    const RynTransform t = RynTransform_makeQuaternion(zero, RynPoint4d_make(0, 0, 0, 0), one);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_TRUE(nearArrays(identity, t.rotation, 9, 0));
    EXPECT_TRUE(sameRotation(RynPoint4d_make(0, 0, 0, 1), t.quaternionRotation, 0));
}

// The four look-at cases use different positions, targets and up vectors. They include an up of
// length 2, which must be stored as given, and an up (1, 0, 0) that is not at right angles to the
// line of sight (1, 2, 3).
TEST(RynTransformTest, TargetedTransformLooksAtTheTarget) {
    const struct {
        RynPoint3d position, target, up;
    } cases[] = {
        {RynPoint3d_make(0, 0, 5), RynPoint3d_make(0, 0, 0), RynPoint3d_make(0, 1, 0)},
        {RynPoint3d_make(5, 0, 0), RynPoint3d_make(0, 0, 0), RynPoint3d_make(0, 1, 0)},
        {RynPoint3d_make(3, 4, 5), RynPoint3d_make(-1, 0, 2), RynPoint3d_make(0, 2, 0)},
        {RynPoint3d_make(1, 1, 1), RynPoint3d_make(2, 3, 4), RynPoint3d_make(1, 0, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.position.x << ", " << c.position.y << ", " << c.position.z);
        const RynTransform t = RynTransform_makeFromTarget(c.position, c.target, c.up);
        EXPECT_EQ(RynTransformTypeTargeted, t.type);
        // A targeted transform must have unit scale and keep up and target exactly as passed.
        EXPECT_TRUE(nearPoints(one, t.scale, 0));
        EXPECT_TRUE(nearPoints(c.up, t.upDirection, 0));
        EXPECT_TRUE(nearPoints(c.target, t.target, 0));
        // The local −z axis runs from the position to the target.
        float m[16];
        RynTransform_getMatrix(t, m);
        const float dx = c.target.x - c.position.x, dy = c.target.y - c.position.y, dz = c.target.z - c.position.z;
        const float distance = sqrtf(dx * dx + dy * dy + dz * dz);
        // Take distance = |target − position|. The local point (0, 0, −distance) must map onto the
        // target: in the first case the distance is 5, and (0, 0, −5) from position (0, 0, 5)
        // lands at the origin.
        EXPECT_TRUE(nearPoints(c.target, transformPoint(m, RynPoint3d_make(0, 0, -distance)), 1e-4f));
        // The local y axis leans towards the up direction and x is square to it.
        const float *y = t.rotation + 3;
        EXPECT_GT(y[0] * c.up.x + y[1] * c.up.y + y[2] * c.up.z, 0);
        EXPECT_NEAR(0, t.rotation[0] * c.up.x + t.rotation[1] * c.up.y + t.rotation[2] * c.up.z, 1e-5f);
        // Its direction is the rotated x axis; it stores no angles.
        EXPECT_TRUE(
            nearPoints(RynPoint3d_make(t.rotation[0], t.rotation[1], t.rotation[2]), RynTransform_getDirection(t), 0));
        EXPECT_TRUE(nearPoints(zero, RynTransform_getEuler(t), 0));
    }
}

// These three inputs have no unique look-at frame: a zero line of sight, an up parallel to the
// line of sight, and a zero up vector. The test only asks for a finite orthonormal rotation, not
// any particular one.
TEST(RynTransformTest, DegenerateLookAtStillRotates) {
    const struct {
        const char *name;
        RynPoint3d position, target, up;
    } cases[] = {
        {"position on the target", RynPoint3d_make(1, 2, 3), RynPoint3d_make(1, 2, 3), RynPoint3d_make(0, 1, 0)},
        {"up along the line of sight", RynPoint3d_make(0, 5, 0), RynPoint3d_make(0, 0, 0), RynPoint3d_make(0, 1, 0)},
        {"no up direction", RynPoint3d_make(0, 0, 5), RynPoint3d_make(0, 0, 0), RynPoint3d_make(0, 0, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RynTransform t = RynTransform_makeFromTarget(c.position, c.target, c.up);
        // ASSERT ends this case on NaN or infinity, because the orthonormality check below means
        // nothing then.
        ASSERT_TRUE(allFinite(t.rotation, 9));
        // Still a rotation: orthonormal columns.
        float product[9];
        // product[3i + j] is the dot product of column i with column j, which is RᵀR. Orthonormal
        // columns make it the identity: 1 on the diagonal for unit length, and 0 elsewhere for
        // right angles.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                product[3 * i + j] = t.rotation[3 * i] * t.rotation[3 * j] +
                                     t.rotation[3 * i + 1] * t.rotation[3 * j + 1] +
                                     t.rotation[3 * i + 2] * t.rotation[3 * j + 2];
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        EXPECT_TRUE(nearArrays(identity, product, 9, 1e-5f));
    }
}

// Each support sample goes to a 4×4 matrix and is decomposed again. The result must be a
// quaternion transform whose translation, scale and rebuilt matrix match the sample's.
TEST(RynTransformTest, MatrixDecompositionRoundTrips) {
    for (const NamedTransform &sample : sampleTransforms()) {
        SCOPED_TRACE(sample.name);
        float m[16];
        RynTransform_getMatrix(sample.transform, m);
        const RynTransform decomposed = RynTransform_makeFromMatrix4x4(m);
        EXPECT_EQ(RynTransformTypeQuaternion, decomposed.type);
        EXPECT_TRUE(nearPoints(sample.transform.translation, decomposed.translation));
        EXPECT_TRUE(nearPoints(sample.transform.scale, decomposed.scale));
        float again[16];
        RynTransform_getMatrix(decomposed, again);
        EXPECT_TRUE(nearMatrices(m, again));
        // The stored quaternion is that of the stored rotation matrix.
        float fromQuaternion[9];
        RynTransform_rotationMatrixFromQuaternion(decomposed.quaternionRotation, fromQuaternion);
        EXPECT_TRUE(nearArrays(decomposed.rotation, fromQuaternion, 9, 1e-5f));
        // Targeted samples are left out of this quaternion comparison; the matrix checks above
        // still cover them.
        if (sample.transform.type != RynTransformTypeTargeted) {
            EXPECT_TRUE(sameRotation(RynTransform_getQuaternion(sample.transform), decomposed.quaternionRotation));
        }
    }
}

// A zero scale collapses matrix columns, so no rotation can be read from them. Decomposition must
// still give finite rotation and quaternion values, recover the scale and rebuild the same matrix.
TEST(RynTransformTest, DecompositionOfZeroScaleStaysFinite) {
    const struct {
        const char *name;
        RynPoint3d scale;
    } cases[] = {
        {"one axis", RynPoint3d_make(0, 2, 3)},
        {"two axes", RynPoint3d_make(2, 0, 0)},
        {"all axes", RynPoint3d_make(0, 0, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RynTransform t =
            RynTransform_makeEuler(RynPoint3d_make(1, 2, 3), RynPoint3d_make(0.3f, -0.7f, 1.1f), c.scale);
        float m[16];
        RynTransform_getMatrix(t, m);
        const RynTransform decomposed = RynTransform_makeFromMatrix4x4(m);
        ASSERT_TRUE(allFinite(decomposed.rotation, 9));
        // The quaternion's fields are copied into an array so that allFinite can check all four
        // together.
        const float q[] = {decomposed.quaternionRotation.x, decomposed.quaternionRotation.y,
                           decomposed.quaternionRotation.z, decomposed.quaternionRotation.w};
        ASSERT_TRUE(allFinite(q, 4));
        EXPECT_TRUE(nearPoints(c.scale, decomposed.scale));
        float again[16];
        RynTransform_getMatrix(decomposed, again);
        EXPECT_TRUE(nearMatrices(m, again));
    }
}

// Every ordered pair of samples is composed. The composite's matrix must equal the product of the
// two matrices, and a test point must land where applying a's matrix, then b's, puts it.
TEST(RynTransformTest, CompositeAppliesTheFirstThenTheSecond) {
    const std::vector<NamedTransform> samples = sampleTransforms();
    for (const NamedTransform &a : samples)
        for (const NamedTransform &b : samples) {
            // Only a uniform second scale keeps the product free of shear, which no transform can hold.
            const bool uniform =
                b.transform.scale.x == b.transform.scale.y && b.transform.scale.y == b.transform.scale.z;
            if (!uniform && a.name != "identity") continue;
            SCOPED_TRACE(a.name + " then " + b.name);
            const RynTransform composite = RynTransform_composite(a.transform, b.transform);
            EXPECT_EQ(RynTransformTypeQuaternion, composite.type);
            float ma[16], mb[16], product[16], actual[16];
            RynTransform_getMatrix(a.transform, ma);
            RynTransform_getMatrix(b.transform, mb);
            // The point check below fixes the argument order: multiplyMatrices4x4(ma, mb) must
            // give the matrix that applies ma first.
            RynTransform_multiplyMatrices4x4(ma, mb, product);
            RynTransform_getMatrix(composite, actual);
            EXPECT_TRUE(nearMatrices(product, actual, 1e-4f));
            const RynPoint3d p = RynPoint3d_make(0.5f, -1, 2);
            EXPECT_TRUE(nearPoints(transformPoint(mb, transformPoint(ma, p)), transformPoint(actual, p), 1e-4f));
        }
}

TEST(RynTransformTest, CompositeOfTwoEulerTransforms) {
    const RynTransform a = RynTransform_makeEuler(RynPoint3d_make(1, 0, 0), RynPoint3d_make(0, 0, pi / 2), one);
    const RynTransform b =
        RynTransform_makeEuler(RynPoint3d_make(0, 2, 0), RynPoint3d_make(pi / 2, 0, 0), RynPoint3d_make(2, 2, 2));
    const RynTransform c = RynTransform_composite(a, b);
    EXPECT_EQ(RynTransformTypeQuaternion, c.type);
    float m[16];
    RynTransform_getMatrix(c, m);
    // (1, 0, 0) → a: (1, 1, 0) → b: scale (2, 2, 0), turn about x (2, 0, 2), move (2, 2, 2).
    EXPECT_TRUE(nearPoints(RynPoint3d_make(2, 2, 2), transformPoint(m, RynPoint3d_make(1, 0, 0))));
    // The scales multiply: a's 1 times b's 2 gives (2, 2, 2).
    EXPECT_TRUE(nearPoints(RynPoint3d_make(2, 2, 2), c.scale));
}

// Composing with a zero-scale second transform leaves the 3×3 part all zeros. Only flat's
// translation (1, 2, 3) survives in the last column, with 1 in the corner.
TEST(RynTransformTest, CompositeWithAZeroScaleIsAZeroMatrix) {
    const RynTransform flat = RynTransform_makeEuler(RynPoint3d_make(1, 2, 3), RynPoint3d_make(0, 0, 1), zero);
    const RynTransform c = RynTransform_composite(RynTransform_makeEuler(zero, RynPoint3d_make(0.5f, 0, 0), one), flat);
    float m[16];
    RynTransform_getMatrix(c, m);
    const float expected[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 1};
    EXPECT_TRUE(nearMatrices(expected, m));
}

TEST(RynTransformTest, QuaternionFromBasisTakesTheMatrixRows) {
    for (const NamedTransform &sample : sampleTransforms()) {
        SCOPED_TRACE(sample.name);
        const float *r = sample.transform.rotation;  // column by column
        // r[0], r[3] and r[6] form the first row, so the basis passed is the matrix's three rows.
        // The quaternion must be finite and must rebuild r within 1e-5.
        const RynPoint4d q = RynTransform_quaternionFromBasis(
            RynPoint3d_make(r[0], r[3], r[6]), RynPoint3d_make(r[1], r[4], r[7]), RynPoint3d_make(r[2], r[5], r[8]));
        const float components[] = {q.x, q.y, q.z, q.w};
        ASSERT_TRUE(allFinite(components, 4));
        float fromQuaternion[9];
        RynTransform_rotationMatrixFromQuaternion(q, fromQuaternion);
        EXPECT_TRUE(nearArrays(r, fromQuaternion, 9, 1e-5f));
    }
}

// A 2-D transform lifts to an Euler transform. Translation gets z = 0, the angle becomes the z
// angle, and scale gets z = 1. Reading it back must return translation and scale exactly and the
// angle within 1e-6.
TEST(RynTransformTest, TwoDimensionalForm) {
    const RynTransform2d flat = RynTransform2d_make(RynPoint2d_make(1, 2), pi / 4, RynPoint2d_make(3, 4));
    const RynTransform t = RynTransform_makeFrom2d(flat);
    EXPECT_EQ(RynTransformTypeEuler, t.type);
    EXPECT_TRUE(nearPoints(RynPoint3d_make(1, 2, 0), t.translation, 0));
    EXPECT_TRUE(nearPoints(RynPoint3d_make(0, 0, pi / 4), t.eulerRotation, 0));
    EXPECT_TRUE(nearPoints(RynPoint3d_make(3, 4, 1), t.scale, 0));

    const RynTransform2d back = RynTransform_get2d(t);
    EXPECT_EQ(1, back.translation.x);
    EXPECT_EQ(2, back.translation.y);
    EXPECT_NEAR(pi / 4, back.rotation, 1e-6);
    EXPECT_EQ(3, back.scale.x);
    EXPECT_EQ(4, back.scale.y);

    // A quaternion transform's z angle comes from its quaternion.
    const RynTransform q = RynTransform_makeQuaternion(zero, RynTransform_getQuaternion(t), one);
    EXPECT_NEAR(pi / 4, RynTransform_get2d(q).rotation, 1e-6);
}

}  // namespace
