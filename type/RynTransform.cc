// RynTransform's constructors, its decomposition from a matrix, composition and the rotation read-outs.
#include "RynTransform.h"

#include <math.h>
#include <stddef.h>
#include <string.h>

#include "RynTypeModule.h"

// Geometry code and shaders read these records field by field; keep their layout fixed.
static_assert(sizeof(RynTransformType) == 4, "a 32-bit enumeration");
static_assert(offsetof(RynTransform, translation) == 0 && offsetof(RynTransform, rotation) == 16 &&
                  offsetof(RynTransform, scale) == 64 && offsetof(RynTransform, type) == 80 &&
                  offsetof(RynTransform, eulerRotation) == 96 && offsetof(RynTransform, quaternionRotation) == 112 &&
                  offsetof(RynTransform, target) == 128 && offsetof(RynTransform, upDirection) == 144 &&
                  sizeof(RynTransform) == 160,
              "RynTransform layout");
static_assert(offsetof(RynTransform2d, translation) == 0 && offsetof(RynTransform2d, rotation) == 8 &&
                  offsetof(RynTransform2d, scale) == 16 && sizeof(RynTransform2d) == 24,
              "RynTransform2d layout");

namespace {

using ryn::typemodule::narrowToFloat;

// Double-precision working vector, so normalizing, cross products and the decomposition run wider
// than the float fields they are read from and written back to.
struct Vector {
    double x, y, z;
};

Vector operator-(Vector a, Vector b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vector operator*(Vector a, double f) {
    return {a.x * f, a.y * f, a.z * f};
}
double dot(Vector a, Vector b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vector cross(Vector a, Vector b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(Vector a) {
    return sqrt(dot(a, a));
}
Vector vectorOf(RynPoint3d p) {
    return {p.x, p.y, p.z};
}

/// `a` divided by its length; false (and `a` untouched) when there is no direction to keep.
bool normalize(Vector &a) {
    const double l = length(a);
    // Written as !(l > 0) so that a NaN length fails too; an infinite length also fails, since
    // dividing by it would zero every finite component.
    if (!(l > 0) || !isfinite(l)) return false;
    a = a * (1 / l);
    return true;
}

/// A unit vector at right angles to the unit vector `u`.
Vector perpendicular(Vector u) {
    // Project out of the axis that `u` leans on least, so the difference never vanishes.
    const double ax = fabs(u.x), ay = fabs(u.y), az = fabs(u.z);
    // Example: u = (0, 0, 1) leans least on x (ties go to x, then y), so p = (1, 0, 0) − u·0 = (1,
    // 0, 0).
    const Vector axis = ax <= ay && ax <= az ? Vector{1, 0, 0} : ay <= az ? Vector{0, 1, 0} : Vector{0, 0, 1};
    Vector p = axis - u * dot(axis, u);
    normalize(p);
    return p;
}

// Column c of a 9-float rotation matrix occupies indices 3c to 3c + 2, the same layout as
// RynTransform::rotation and the R(row, col) accessor below.
void setColumn(float *rotation, int column, Vector v) {
    rotation[3 * column] = narrowToFloat(v.x);
    rotation[3 * column + 1] = narrowToFloat(v.y);
    rotation[3 * column + 2] = narrowToFloat(v.z);
}

Vector column(const float *rotation, int column) {
    return {rotation[3 * column], rotation[3 * column + 1], rotation[3 * column + 2]};
}

/// Rotation columns of a decomposed matrix; a column whose length is 0 (a zero scale) has no direction, so it is
/// completed from the others to keep the basis a rotation.
void completeBasis(Vector columns[3], const bool valid[3]) {
    const int validCount = valid[0] + valid[1] + valid[2];
    if (validCount == 3) return;
    if (validCount == 0) {
        columns[0] = {1, 0, 0};
        columns[1] = {0, 1, 0};
        columns[2] = {0, 0, 1};
        return;
    }
    if (validCount == 1) {
        const int i = valid[0] ? 0 : valid[1] ? 1 : 2;
        // The missing columns are filled in cyclic order i+1, i+2, the second as the cross of the
        // first two; both inputs are unit and at right angles, so the result is unit and the basis
        // stays right-handed.
        columns[(i + 1) % 3] = perpendicular(columns[i]);
        columns[(i + 2) % 3] = cross(columns[i], columns[(i + 1) % 3]);
        return;
    }
    const int i = !valid[0] ? 0 : !valid[1] ? 1 : 2;
    // The cross of the next two columns in cyclic order fills the one missing column; if those two
    // are parallel the cross is zero, normalization fails, and a perpendicular of column i+1 is
    // used instead.
    columns[i] = cross(columns[(i + 1) % 3], columns[(i + 2) % 3]);
    if (!normalize(columns[i])) columns[i] = perpendicular(columns[(i + 1) % 3]);
}

/// The quaternion of a rotation matrix (9 floats, column by column), the branch chosen by the diagonal so that
/// the root stays well away from 0.
RynPoint4d quaternionFromRotation(const float *rotation) {
    auto R = [&](int row, int col) { return static_cast<double>(rotation[3 * col + row]); };
    double t, x, y, z, w;
    // The branches pick whichever of 4w², 4x², 4y², 4z² the diagonal makes largest as t; that
    // component becomes t·factor = √t / 2, and the others are off-diagonal sums or differences
    // scaled by the same factor. Example: the identity takes the first branch with t = 4 and
    // factor 0.25, giving (0, 0, 0, 1).
    if (R(2, 2) >= 0) {
        if (R(0, 0) >= -R(1, 1)) {
            t = 1 + R(0, 0) + R(1, 1) + R(2, 2);
            x = R(2, 1) - R(1, 2), y = R(0, 2) - R(2, 0), z = R(1, 0) - R(0, 1), w = t;
        } else {
            t = 1 - R(0, 0) - R(1, 1) + R(2, 2);
            x = R(0, 2) + R(2, 0), y = R(1, 2) + R(2, 1), z = t, w = R(1, 0) - R(0, 1);
        }
    } else {
        if (R(0, 0) <= R(1, 1)) {
            t = 1 - R(0, 0) + R(1, 1) - R(2, 2);
            x = R(1, 0) + R(0, 1), y = t, z = R(2, 1) + R(1, 2), w = R(0, 2) - R(2, 0);
        } else {
            t = 1 + R(0, 0) - R(1, 1) - R(2, 2);
            x = t, y = R(1, 0) + R(0, 1), z = R(0, 2) + R(2, 0), w = R(2, 1) - R(1, 2);
        }
    }
    const double factor = 0.5 / sqrt(t);
    return RynPoint4d_make(narrowToFloat(x * factor), narrowToFloat(y * factor), narrowToFloat(z * factor),
                           narrowToFloat(w * factor));
}

RynTransform emptyTransform() {
    RynTransform transform;
    // Zeroing every byte makes the source fields that the chosen type doesn't use zero, as the
    // header's invariant requires.
    memset(&transform, 0, sizeof transform);
    return transform;
}

}  // namespace

extern "C" {

RynTransform RynTransform_makeIdentity(void) {
    // Built through the Euler constructor, so the identity is of Euler type and holds the identity
    // rotation matrix.
    return RynTransform_makeEuler(RynPoint3d_make(0, 0, 0), RynPoint3d_make(0, 0, 0), RynPoint3d_make(1, 1, 1));
}

RynTransform RynTransform_makeEuler(RynPoint3d translation, RynPoint3d eulerRotation, RynPoint3d scale) {
    RynTransform transform = emptyTransform();
    transform.translation = translation;
    transform.scale = scale;
    transform.type = RynTransformTypeEuler;
    transform.eulerRotation = eulerRotation;
    RynTransform_rotationMatrixFromEuler(eulerRotation, transform.rotation);
    return transform;
}

RynTransform RynTransform_makeQuaternion(RynPoint3d translation, RynPoint4d quaternionRotation, RynPoint3d scale) {
    const double x = quaternionRotation.x, y = quaternionRotation.y, z = quaternionRotation.z, w = quaternionRotation.w;
    // The length is taken in double; for example, (0, 0, 0, 2) has length 2 and is stored as (0,
    // 0, 0, 1).
    const double l = sqrt(x * x + y * y + z * z + w * w);
    // A zero quaternion names no rotation; dividing by its length would fill the matrix with NaN.
    const RynPoint4d unit = l > 0 && isfinite(l) ? RynPoint4d_make(narrowToFloat(x / l), narrowToFloat(y / l),
                                                                   narrowToFloat(z / l), narrowToFloat(w / l))
                                                 : RynPoint4d_make(0, 0, 0, 1);
    RynTransform transform = emptyTransform();
    transform.translation = translation;
    transform.scale = scale;
    transform.type = RynTransformTypeQuaternion;
    transform.quaternionRotation = unit;
    RynTransform_rotationMatrixFromQuaternion(unit, transform.rotation);
    return transform;
}

RynTransform RynTransform_makeFromTarget(RynPoint3d position, RynPoint3d target, RynPoint3d upDirection) {
    // A position on the target, or an up direction along the line of sight, leave the look-at open; take the
    // unrotated view direction and any perpendicular up rather than a matrix of NaN.
    Vector n = vectorOf(position) - vectorOf(target);
    // n points from the target back to the position and becomes the z column, so the rotated −z
    // axis faces the target. Example: position (0, 0, 5), target at the origin and up (0, 1, 0)
    // give n = (0, 0, 1), r = (1, 0, 0) and column 1 = n × r = (0, 1, 0), the identity rotation.
    if (!normalize(n)) n = {0, 0, 1};
    Vector r = cross(vectorOf(upDirection), n);
    if (!normalize(r)) r = perpendicular(n);

    RynTransform transform = emptyTransform();
    transform.translation = position;
    // A targeted transform is always unscaled, and its Euler and quaternion fields stay zero.
    transform.scale = RynPoint3d_make(1, 1, 1);
    transform.type = RynTransformTypeTargeted;
    transform.target = target;
    transform.upDirection = upDirection;
    setColumn(transform.rotation, 0, r);
    // n and r are unit vectors at right angles, so their cross needs no normalizing.
    setColumn(transform.rotation, 1, cross(n, r));
    setColumn(transform.rotation, 2, n);
    return transform;
}

RynTransform RynTransform_makeFromMatrix4x4(const float *matrix) {
    Vector columns[3];
    bool valid[3];
    float scale[3];
    for (int c = 0; c < 3; ++c) {
        // Columns are read with a stride of 4, skipping each column's fourth row; the translation
        // is the fourth column, at indices 12 to 14.
        columns[c] = {matrix[4 * c], matrix[4 * c + 1], matrix[4 * c + 2]};
        const double l = length(columns[c]);
        // Each scale is the column's length, taken before normalizing; a zero column gives scale 0
        // and is marked invalid for completeBasis.
        scale[c] = narrowToFloat(l);
        valid[c] = normalize(columns[c]);
    }
    completeBasis(columns, valid);

    RynTransform transform = emptyTransform();
    transform.translation = RynPoint3d_make(matrix[12], matrix[13], matrix[14]);
    transform.scale = RynPoint3d_make(scale[0], scale[1], scale[2]);
    transform.type = RynTransformTypeQuaternion;
    for (int c = 0; c < 3; ++c)
        setColumn(transform.rotation, c, columns[c]);
    // The quaternion is derived from the float matrix just written, so both fields describe the
    // same rounded rotation.
    transform.quaternionRotation = quaternionFromRotation(transform.rotation);
    return transform;
}

RynTransform RynTransform_composite(RynTransform a, RynTransform b) {
    float ma[16], mb[16], product[16];
    // Going through matrices drops whatever form a and b kept their rotations in; only the product
    // is decomposed.
    RynTransform_getMatrix(a, ma);
    RynTransform_getMatrix(b, mb);
    RynTransform_multiplyMatrices4x4(ma, mb, product);
    return RynTransform_makeFromMatrix4x4(product);
}

RynTransform RynTransform_makeFrom2d(RynTransform2d transform2d) {
    // The 2D rotation becomes a turn about z, with z translation 0 and z scale 1, so get2d returns
    // the same x and y parts and the same angle.
    return RynTransform_makeEuler(RynPoint3d_make(transform2d.translation.x, transform2d.translation.y, 0),
                                  RynPoint3d_make(0, 0, narrowToFloat(transform2d.rotation)),
                                  RynPoint3d_make(transform2d.scale.x, transform2d.scale.y, 1));
}

RynTransform2d RynTransform_get2d(RynTransform transform) {
    return RynTransform2d_make(RynPoint2d_make(transform.translation.x, transform.translation.y),
                               RynTransform_getEuler(transform).z,
                               RynPoint2d_make(transform.scale.x, transform.scale.y));
}

RynPoint3d RynTransform_getEuler(RynTransform transform) {
    if (transform.type == RynTransformTypeEuler) return transform.eulerRotation;
    const double x = transform.quaternionRotation.x, y = transform.quaternionRotation.y,
                 z = transform.quaternionRotation.z, w = transform.quaternionRotation.w;
    // c is the sine of the y angle; rounding can push it just past ±1, where asin would return
    // NaN, hence the clamp.
    double c = 2 * (w * y - z * x);
    c = c > 1 ? 1 : c < -1 ? -1 : c;
    // Angles follow the Rz·Ry·Rx order of rotationMatrixFromEuler. Example: (0, 0, sin 0.5, cos
    // 0.5), a 1-radian turn about z, gives z = atan2(sin 1, cos 1) = 1 and x = y = 0.
    return RynPoint3d_make(narrowToFloat(atan2(2 * (w * x + y * z), 1 - 2 * (x * x + y * y))), narrowToFloat(asin(c)),
                           narrowToFloat(atan2(2 * (w * z + x * y), 1 - 2 * (y * y + z * z))));
}

RynPoint4d RynTransform_getQuaternion(RynTransform transform) {
    if (transform.type == RynTransformTypeQuaternion) return transform.quaternionRotation;
    const double sx = sin(transform.eulerRotation.x / 2.), cx = cos(transform.eulerRotation.x / 2.);
    const double sy = sin(transform.eulerRotation.y / 2.), cy = cos(transform.eulerRotation.y / 2.);
    const double sz = sin(transform.eulerRotation.z / 2.), cz = cos(transform.eulerRotation.z / 2.);
    // Half-angle products of the three single-axis quaternions composed as z·y·x, matching the
    // Rz·Ry·Rx matrix.
    const double x = sx * cy * cz - cx * sy * sz;
    const double y = cx * sy * cz + sx * cy * sz;
    const double z = cx * cy * sz - sx * sy * cz;
    const double w = cx * cy * cz + sx * sy * sz;
    const double l = sqrt(x * x + y * y + z * z + w * w);  // 1 up to rounding: never 0
    return RynPoint4d_make(narrowToFloat(x / l), narrowToFloat(y / l), narrowToFloat(z / l), narrowToFloat(w / l));
}

RynPoint3d RynTransform_getDirection(RynTransform transform) {
    float rotation[9];
    if (transform.type == RynTransformTypeEuler) {
        RynTransform_rotationMatrixFromEuler(transform.eulerRotation, rotation);
    } else if (transform.type == RynTransformTypeQuaternion) {
        const RynPoint4d q = transform.quaternionRotation;
        const double l = sqrt(static_cast<double>(q.x) * q.x + static_cast<double>(q.y) * q.y +
                              static_cast<double>(q.z) * q.z + static_cast<double>(q.w) * q.w);
        // The stored quaternion is renormalized in double before use; one of length 0, or not
        // finite, falls back to the stored matrix.
        if (l > 0 && isfinite(l))
            RynTransform_rotationMatrixFromQuaternion(RynPoint4d_make(narrowToFloat(q.x / l), narrowToFloat(q.y / l),
                                                                      narrowToFloat(q.z / l), narrowToFloat(q.w / l)),
                                                      rotation);
        else
            memcpy(rotation, transform.rotation, sizeof rotation);
    } else {
        // A targeted transform stores no quaternion; its rotation matrix already holds the rotated x axis.
        memcpy(rotation, transform.rotation, sizeof rotation);
    }
    // Column 0 of a rotation matrix is where the x axis lands.
    const Vector x = column(rotation, 0);
    return RynPoint3d_make(narrowToFloat(x.x), narrowToFloat(x.y), narrowToFloat(x.z));
}

RynPoint4d RynTransform_quaternionFromBasis(RynPoint3d a, RynPoint3d b, RynPoint3d c) {
    // For a rotation whose rows are a, b and c, 1 + trace equals 4w², so at a half turn it reaches
    // 0.
    const double trace = 1. + a.x + b.y + c.z;
    // Near a half turn the root below goes to 0 and the division blows up; the diagonal-branch form stays exact.
    if (!(trace > 0.0001)) {
        // Laid out column by column: index 3·col + row holds component col of that row, which is
        // how quaternionFromRotation's accessor reads it.
        const float rotation[9] = {a.x, b.x, c.x, a.y, b.y, c.y, a.z, b.z, c.z};
        return quaternionFromRotation(rotation);
    }
    const double w = 0.5 * sqrt(trace);
    // Example: the identity rows give trace 4 and w = 1, so x = y = z = 0.
    return RynPoint4d_make(narrowToFloat((c.y - b.z) / (4 * w)), narrowToFloat((a.z - c.x) / (4 * w)),
                           narrowToFloat((b.x - a.y) / (4 * w)), narrowToFloat(w));
}

}  // extern "C"
