// RynTransform's matrix functions: the transform's matrix, product, inverse, rectangle bounds and billboards.
#include <gtest/gtest.h>
#include <string.h>

#include <limits>

#include "RynTransform.h"
#include "RynTransformTestSupport.h"

namespace {

using namespace ryn::test;

// The 4x4 identity, used both as a product operand and as the expected result of a matrix times
// its inverse.
const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(RynTransformMatrixTest, MatrixIsTranslationRotationScale) {
    // Worked case: scale (2, 3, 4), then a quarter turn about z, then a move by (1, 2, 3). The
    // matrix columns become x to (0, 2, 0), y to (-3, 0, 0) and z to (0, 0, 4), with the move in
    // entries 12 to 14. Point (1, 0, 0) scales to (2, 0, 0), turns to (0, 2, 0) and moves to (1,
    // 4, 3).
    const RynTransform t =
        RynTransform_makeEuler(RynPoint3d_make(1, 2, 3), RynPoint3d_make(0, 0, pi / 2), RynPoint3d_make(2, 3, 4));
    float m[16];
    RynTransform_getMatrix(t, m);
    const float expected[16] = {0, 2, 0, 0, -3, 0, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1};
    EXPECT_TRUE(nearMatrices(expected, m));
    EXPECT_TRUE(nearPoints(RynPoint3d_make(1, 4, 3), transformPoint(m, RynPoint3d_make(1, 0, 0))));
}

TEST(RynTransformMatrixTest, ProductAppliesTheFirstMatrixFirst) {
    const RynPoint3d zero = RynPoint3d_make(0, 0, 0), one = RynPoint3d_make(1, 1, 1);
    float move[16], turn[16], product[16];
    RynTransform_getMatrix(RynTransform_makeEuler(RynPoint3d_make(1, 0, 0), zero, one), move);
    RynTransform_getMatrix(RynTransform_makeEuler(zero, RynPoint3d_make(0, 0, pi / 2), one), turn);
    // multiply(a, b) applies a before b.
    RynTransform_multiplyMatrices4x4(move, turn, product);
    // Moved to (1, 0, 0), then turned onto (0, 1, 0).
    EXPECT_TRUE(nearPoints(RynPoint3d_make(0, 1, 0), transformPoint(product, zero)));
    // In the reverse order the origin is turned in place and then moved to (1, 0, 0).
    RynTransform_multiplyMatrices4x4(turn, move, product);
    EXPECT_TRUE(nearPoints(RynPoint3d_make(1, 0, 0), transformPoint(product, zero)));

    // Multiplying by the identity on either side must give the matrix bit for bit.
    RynTransform_multiplyMatrices4x4(identity, move, product);
    EXPECT_TRUE(nearMatrices(move, product, 0));
    RynTransform_multiplyMatrices4x4(move, identity, product);
    EXPECT_TRUE(nearMatrices(move, product, 0));
}

TEST(RynTransformMatrixTest, ProductMayWriteOverEitherInput) {
    float a[16], b[16], separate[16];
    // Indices 1 and 6 pick the Euler and quaternion entries of sampleTransforms, so reordering
    // that table changes this test.
    RynTransform_getMatrix(sampleTransforms()[1].transform, a);
    RynTransform_getMatrix(sampleTransforms()[6].transform, b);
    RynTransform_multiplyMatrices4x4(a, b, separate);

    float intoA[16], intoB[16], square[16], squareSeparate[16];
    memcpy(intoA, a, sizeof a);
    // The output may alias the first input, the second or both, and each result must equal the
    // separate product exactly.
    RynTransform_multiplyMatrices4x4(intoA, b, intoA);
    EXPECT_TRUE(nearMatrices(separate, intoA, 0));
    memcpy(intoB, b, sizeof b);
    RynTransform_multiplyMatrices4x4(a, intoB, intoB);
    EXPECT_TRUE(nearMatrices(separate, intoB, 0));
    memcpy(square, a, sizeof a);
    RynTransform_multiplyMatrices4x4(square, square, square);
    RynTransform_multiplyMatrices4x4(a, a, squareSeparate);
    EXPECT_TRUE(nearMatrices(squareSeparate, square, 0));
}

TEST(RynTransformMatrixTest, InverseUndoesTheMatrix) {
    // Every sample has non-zero scales, so each matrix is invertible. The product must be the
    // identity on both sides.
    for (const NamedTransform &sample : sampleTransforms()) {
        SCOPED_TRACE(sample.name);
        float m[16], inverse[16], product[16];
        RynTransform_getMatrix(sample.transform, m);
        RynTransform_invertMatrix4x4(m, inverse);
        RynTransform_multiplyMatrices4x4(m, inverse, product);
        EXPECT_TRUE(nearMatrices(identity, product, 1e-5f));
        RynTransform_multiplyMatrices4x4(inverse, m, product);
        EXPECT_TRUE(nearMatrices(identity, product, 1e-5f));
        const RynPoint3d p = RynPoint3d_make(0.25f, -3, 7);
        // A point round trip gets the looser 1e-4, because coordinates up to 7 lose more float
        // precision.
        EXPECT_TRUE(nearPoints(p, transformPoint(inverse, transformPoint(m, p)), 1e-4f));

        float inPlace[16];
        memcpy(inPlace, m, sizeof m);
        // In-place inversion must match the separate inverse exactly.
        RynTransform_invertMatrix4x4(inPlace, inPlace);
        EXPECT_TRUE(nearMatrices(inverse, inPlace, 0));
    }
}

TEST(RynTransformMatrixTest, TransformRectangleBoundsTheCorners) {
    const RynPoint3d zero = RynPoint3d_make(0, 0, 0), one = RynPoint3d_make(1, 1, 1);
    // Given as centre (1, 0) and size (2, 1), so x spans 0 to 2 and y spans -0.5 to 0.5.
    const RynRectangle rectangle = {RynPoint2d_make(1, 0), RynPoint2d_make(2, 1)};
    // The result is the axis-aligned box of the four transformed corners, in centre and size form.
    // For scale and move, x spans 0 to 4 and is moved to 1 to 5 (centre 3, size 4), while y spans
    // -1.5 to 1.5 and is moved to centre 1, size 3; the z move of 9 has no effect. For the eighth
    // turn, the centre turns to (√0.5, √0.5), and the box of a 2 by 1 rectangle turned 45° is
    // 3√0.5 on each side. For the mirror, the centre goes to (-1, 0) and the size stays positive.
    const struct {
        const char *name;
        RynTransform transform;
        RynRectangle expected;
    } cases[] = {
        {"identity", RynTransform_makeIdentity(), rectangle},
        {"scale and move",
         RynTransform_makeEuler(RynPoint3d_make(1, 1, 9), zero, RynPoint3d_make(2, 3, 1)),
         {RynPoint2d_make(3, 1), RynPoint2d_make(4, 3)}},
        {"quarter turn",
         RynTransform_makeEuler(zero, RynPoint3d_make(0, 0, pi / 2), one),
         {RynPoint2d_make(0, 1), RynPoint2d_make(1, 2)}},
        {"eighth turn",
         RynTransform_makeEuler(zero, RynPoint3d_make(0, 0, pi / 4), one),
         {RynPoint2d_make(sqrtf(0.5f), sqrtf(0.5f)), RynPoint2d_make(3 * sqrtf(0.5f), 3 * sqrtf(0.5f))}},
        {"mirror",
         RynTransform_makeEuler(zero, zero, RynPoint3d_make(-1, 1, 1)),
         {RynPoint2d_make(-1, 0), RynPoint2d_make(2, 1)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        float m[16];
        RynTransform_getMatrix(c.transform, m);
        const RynRectangle r = RynTransform_transformRectangle(m, rectangle);
        const float expected[] = {c.expected.center.x, c.expected.center.y, c.expected.size.x, c.expected.size.y};
        const float actual[] = {r.center.x, r.center.y, r.size.x, r.size.y};
        EXPECT_TRUE(nearArrays(expected, actual, 4, 1e-5f));
    }
}

TEST(RynTransformMatrixTest, BillboardSnapsToThePixelGrid) {
    const float nan_ = std::numeric_limits<float>::quiet_NaN();
    const RynPoint2d centred = RynPoint2d_make(0, 0), corner = RynPoint2d_make(-0.5f, -0.5f);
    // Scales are 2 × image size / viewport width on both axes: 100 / 200 gives 1 and 50 / 200
    // gives 0.5. With useFactor, 100 and 50 with divisor 4 and multiplier 2 give 0.5 and 0.25.
    // With divisor 2, 101 and 51 truncate to the same scales as 100 and 50. A move of -0.003
    // becomes -0.01 and 0.003 becomes 0, so positions are snapped downward. An odd image at the
    // corner offset shifts by ±0.005; an even one, or a NaN offset, does not. A zero or negative
    // viewport gives zero scales and the unsnapped position.
    const struct {
        const char *name;
        uint64_t imageWidth, imageHeight;
        bool useFactor;
        int64_t viewportWidth, viewportHeight;
        double divisor, x, y, multiplier;
        RynPoint2d offset;
        float scaleX, scaleY, moveX, moveY;
    } cases[] = {
        {"half the viewport", 100, 50, false, 200, 100, 1, 0, 0, 1, centred, 1, 0.5f, 0, 0},
        {"snapped down to a pixel", 100, 50, false, 200, 100, 1, 0.003, -0.003, 1, centred, 1, 0.5f, 0, -0.01f},
        {"factor", 100, 50, true, 200, 100, 4, 0, 0, 2, centred, 0.5f, 0.25f, 0, 0},
        {"factor truncates the size", 101, 51, true, 200, 100, 2, 0, 0, 1, centred, 0.5f, 0.25f, 0, 0},
        {"odd image at a corner offset", 101, 51, false, 200, 100, 1, 0, 0, 1, corner, 1.01f, 0.51f, 0.005f, -0.005f},
        {"even image at a corner offset", 100, 50, false, 200, 100, 1, 0, 0, 1, corner, 1, 0.5f, 0, 0},
        {"odd viewport width", 100, 50, false, 201, 100, 1, 0, 0, 1, centred, 200 / 201.f, 100 / 201.f, 200 / 201.f - 1,
         200 / 201.f - 1 + 1 / 201.f},
        {"odd viewport height", 100, 50, false, 200, 101, 1, 0, 0, 1, centred, 1, 0.5f, 0, -0.005f},
        {"NaN offset never matches", 101, 51, false, 200, 100, 1, 0, 0, 1, RynPoint2d_make(nan_, nan_), 1.01f, 0.51f, 0,
         0},
        {"no viewport", 100, 50, false, 0, 0, 1, 0.3, -0.7, 1, centred, 0, 0, 0.3f, -0.7f},
        {"negative viewport", 100, 50, false, -5, 10, 1, 0.3, -0.7, 1, centred, 0, 0, 0.3f, -0.7f},
        // An image without width has no aspect: its height still scales by the viewport width.
        {"no image width", 0, 50, false, 200, 100, 1, 0, 0, 1, centred, 0, 0.5f, 0, 0},
        {"factor of nothing", 100, 50, true, 200, 100, 0, 0, 0, 0, centred, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        float m[16];
        // Filled before the call, so the check sees only the entries the function writes.
        memset(m, 0xff, sizeof m);
        RynTransform_getBillboardMatrix(c.imageWidth, c.imageHeight, c.useFactor, c.viewportWidth, c.viewportHeight, m,
                                        c.divisor, c.x, c.y, c.multiplier, c.offset);
        // Only the diagonal scales and the move in entries 12 and 13 vary; z keeps scale 1 and
        // move 0.
        const float expected[16] = {c.scaleX, 0, 0, 0, 0, c.scaleY, 0, 0, 0, 0, 1, 0, c.moveX, c.moveY, 0, 1};
        EXPECT_TRUE(nearMatrices(expected, m, 1e-6f));
    }
}

}  // namespace
