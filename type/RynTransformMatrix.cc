// RynTransform's matrix functions: rotation matrices, the 4×4 matrix of a transform, product, inverse, the
// bounds of a transformed rectangle and the pixel-aligned billboard matrix.
#include <math.h>
#include <string.h>

#include <algorithm>

#include "RynTransform.h"
#include "RynTypeModule.h"

namespace {

using ryn::typemodule::narrowToFloat;

const float identity4x4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

/// Truncates toward zero like an integer conversion, but gives 0 for NaN and saturates out of range, where the
/// plain conversion is undefined.
int64_t truncateToInteger(double value) {
    if (!(value == value)) return 0;
    if (value >= 9.2e18) return INT64_C(9200000000000000000);
    if (value <= -9.2e18) return -INT64_C(9200000000000000000);
    return static_cast<int64_t>(value);
}

}  // namespace

extern "C" {

void RynTransform_rotationMatrixFromEuler(RynPoint3d eulerRotation, float *rotation) {
    const double sx = sin(eulerRotation.x), cx = cos(eulerRotation.x);
    const double sy = sin(eulerRotation.y), cy = cos(eulerRotation.y);
    const double sz = sin(eulerRotation.z), cz = cos(eulerRotation.z);
    const double m[9] = {cy * cz,
                         cy * sz,
                         -sy,
                         sx * sy * cz - cx * sz,
                         sx * sy * sz + cx * cz,
                         sx * cy,
                         cx * sy * cz + sx * sz,
                         cx * sy * sz - sx * cz,
                         cx * cy};
    for (int i = 0; i < 9; ++i)
        rotation[i] = narrowToFloat(m[i]);
}

void RynTransform_rotationMatrixFromQuaternion(RynPoint4d q, float *rotation) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float m[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z),     2 * (x * z - w * y),
                        2 * (x * y - w * z),     1 - 2 * (x * x + z * z), 2 * (y * z + w * x),
                        2 * (x * z + w * y),     2 * (y * z - w * x),     1 - 2 * (x * x + y * y)};
    memcpy(rotation, m, sizeof m);
}

void RynTransform_getMatrix(RynTransform transform, float *matrix) {
    const float scale[3] = {transform.scale.x, transform.scale.y, transform.scale.z};
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r)
            matrix[4 * c + r] = transform.rotation[3 * c + r] * scale[c];
        matrix[4 * c + 3] = 0;
    }
    matrix[12] = transform.translation.x;
    matrix[13] = transform.translation.y;
    matrix[14] = transform.translation.z;
    matrix[15] = 1;
}

void RynTransform_multiplyMatrices4x4(const float *a, const float *b, float *out) {
    // Formed in a local copy: `out` may be `a` or `b`, whose elements every product still needs.
    float product[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[4 * i + k] * b[4 * k + j];
            product[4 * i + j] = sum;
        }
    memcpy(out, product, sizeof product);
}

void RynTransform_invertMatrix4x4(const float *matrix, float *out) {
    float translation[16], rotation[16], scale[16];
    memcpy(translation, identity4x4, sizeof translation);
    translation[12] = -matrix[12];
    translation[13] = -matrix[13];
    translation[14] = -matrix[14];

    memcpy(rotation, identity4x4, sizeof rotation);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            rotation[4 * c + r] = matrix[4 * r + c];

    // The transposed upper 3×3 is scale · rotationᵀ, so the inverse scale goes on twice.
    memcpy(scale, identity4x4, sizeof scale);
    for (int c = 0; c < 3; ++c) {
        const double x = matrix[4 * c], y = matrix[4 * c + 1], z = matrix[4 * c + 2];
        scale[5 * c] = narrowToFloat(1 / sqrt(x * x + y * y + z * z));
    }

    float result[16];
    RynTransform_multiplyMatrices4x4(translation, rotation, result);
    RynTransform_multiplyMatrices4x4(result, scale, result);
    RynTransform_multiplyMatrices4x4(result, scale, result);
    memcpy(out, result, sizeof result);
}

RynRectangle RynTransform_transformRectangle(const float *matrix, RynRectangle rectangle) {
    const float halfWidth = rectangle.size.x / 2, halfHeight = rectangle.size.y / 2;
    const float corners[4][2] = {{rectangle.center.x - halfWidth, rectangle.center.y - halfHeight},
                                 {rectangle.center.x + halfWidth, rectangle.center.y - halfHeight},
                                 {rectangle.center.x - halfWidth, rectangle.center.y + halfHeight},
                                 {rectangle.center.x + halfWidth, rectangle.center.y + halfHeight}};
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        const float x = matrix[0] * corners[i][0] + matrix[4] * corners[i][1] + matrix[12];
        const float y = matrix[1] * corners[i][0] + matrix[5] * corners[i][1] + matrix[13];
        minX = i == 0 ? x : std::min(minX, x);
        maxX = i == 0 ? x : std::max(maxX, x);
        minY = i == 0 ? y : std::min(minY, y);
        maxY = i == 0 ? y : std::max(maxY, y);
    }
    RynRectangle result;
    result.center = RynPoint2d_make((minX + maxX) / 2, (minY + maxY) / 2);
    result.size = RynPoint2d_make(maxX - minX, maxY - minY);
    return result;
}

void RynTransform_getBillboardMatrix(uint64_t imageWidth, uint64_t imageHeight, bool useFactor, int64_t viewportWidth,
                                     int64_t viewportHeight, float *matrix, double divisor, double x, double y,
                                     double multiplier, RynPoint2d offset) {
    const double factor = useFactor ? multiplier / divisor : 1;
    memcpy(matrix, identity4x4, sizeof identity4x4);
    if (viewportWidth <= 0) {
        matrix[0] = 0;
        matrix[5] = 0;
        matrix[12] = narrowToFloat(x);
        matrix[13] = narrowToFloat(y);
        return;
    }

    const int64_t w = truncateToInteger(static_cast<double>(imageWidth) * factor);
    const int64_t h = truncateToInteger(static_cast<double>(imageHeight) * factor);
    const double v = static_cast<double>(viewportWidth);

    matrix[0] = narrowToFloat(2. * w / v);
    // The height keeps the image's aspect; an image 0 wide has no aspect, so its height scale is taken directly.
    matrix[5] = w != 0 ? narrowToFloat(h) * matrix[0] / narrowToFloat(w) : narrowToFloat(2. * h / v);

    // The viewport width serves for y too: in these coordinates y also advances 2/V per pixel.
    matrix[12] = narrowToFloat(floor((x + 1) / 2 * v) / v * 2 - 1);
    matrix[13] = narrowToFloat(floor((y + 1) / 2 * v) / v * 2 - 1);

    // Odd sizes centre on a pixel boundary; shift half a pixel grid step back onto the grid.
    if (fabs(offset.x + 0.5) < 0.00001 && w % 2 != 0) matrix[12] += narrowToFloat(1 / v);
    if (fabs(offset.y + 0.5) < 0.00001 && h % 2 != 0) matrix[13] -= narrowToFloat(1 / v);
    if (viewportWidth % 2 != 0) matrix[13] += narrowToFloat(1 / v);
    if (viewportHeight % 2 != 0) matrix[13] -= narrowToFloat(1 / v);
}

}  // extern "C"
