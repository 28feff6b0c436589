/**
 * RynTransform: a 3D transformation made of a translation, a rotation and a scale, where the rotation keeps the
 * form it was made in (Euler angles, a quaternion, or a look-at target with an up direction). A plain value type:
 * passed by value, retain and release do nothing. Also the 4×4 matrix functions that geometry code uses.
 *
 * Matrices are 16 floats in column order: row r, column c is at index 4c + r; a point p maps to M·(p, 1).
 * 3×3 rotation matrices are 9 floats, column by column.
 *
 * All functions are pure and reentrant.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "RynPoint2d.h"
#include "RynPoint3d.h"
#include "RynPoint4d.h"
#include "RynTransform2d.h"

#ifdef __cplusplus
extern "C" {
#endif

struct json_object;

/// Which source field of a RynTransform its rotation came from.
typedef enum RynTransformType {
    RynTransformTypeEuler = 0,
    RynTransformTypeQuaternion = 1,
    RynTransformTypeTargeted = 2
} RynTransformType;

/// Invariant: `rotation` is the matrix of the source named by `type`; the other source fields are zero.
typedef struct RynTransform {
    RynPoint3d translation;  ///< for a targeted transform, the position that looks at the target
    float rotation[9];       ///< 3×3 rotation matrix, column by column
    RynPoint3d scale;
    RynTransformType type;
    RynPoint3d eulerRotation;       ///< radians about x, y, z (Euler type)
    RynPoint4d quaternionRotation;  ///< unit quaternion x, y, z, w (quaternion type)
    RynPoint3d target;              ///< the point looked at (targeted type)
    RynPoint3d upDirection;         ///< the up direction as given (targeted type)
} RynTransform;

/// A rectangle given by its centre and its size.
typedef struct RynRectangle {
    RynPoint2d center;
    RynPoint2d size;
} RynRectangle;

extern const char *const RynTransform__moduleDetails;

RynTransform RynTransform_makeIdentity(void);
RynTransform RynTransform_makeEuler(RynPoint3d translation, RynPoint3d eulerRotation, RynPoint3d scale);
/// The quaternion is divided by its length; one of length 0 (or not finite) stands for no rotation.
RynTransform RynTransform_makeQuaternion(RynPoint3d translation, RynPoint4d quaternionRotation, RynPoint3d scale);
RynTransform RynTransform_makeFromTarget(RynPoint3d position, RynPoint3d target, RynPoint3d upDirection);
/// Decomposes a translation·rotation·scale matrix into a quaternion-type transform.
RynTransform RynTransform_makeFromMatrix4x4(const float *matrix);
RynTransform RynTransform_makeFrom2d(RynTransform2d transform2d);
RynTransform2d RynTransform_get2d(RynTransform transform);

/// Fills `matrix` (16 floats) with translation · rotation · scale.
void RynTransform_getMatrix(RynTransform transform, float *matrix);
/// Fills `out` with the matrix that applies `a` first, then `b` (B·A). `out` may be `a` or `b`.
void RynTransform_multiplyMatrices4x4(const float *a, const float *b, float *out);
/// Fills `out` with the inverse of a translation·rotation·scale matrix. `out` may be `matrix`.
void RynTransform_invertMatrix4x4(const float *matrix, float *out);
/// The transform that applies `a` first, then `b`; always of quaternion type.
RynTransform RynTransform_composite(RynTransform a, RynTransform b);

RynPoint3d RynTransform_getEuler(RynTransform transform);
RynPoint4d RynTransform_getQuaternion(RynTransform transform);
/// The x axis after rotation (no translation or scale).
RynPoint3d RynTransform_getDirection(RynTransform transform);
/// The quaternion of the rotation matrix whose rows are `a`, `b` and `c`.
RynPoint4d RynTransform_quaternionFromBasis(RynPoint3d a, RynPoint3d b, RynPoint3d c);
/// Fills `rotation` (9 floats) with Rz(z)·Ry(y)·Rx(x).
void RynTransform_rotationMatrixFromEuler(RynPoint3d eulerRotation, float *rotation);
/// Fills `rotation` (9 floats) with the matrix of a unit quaternion.
void RynTransform_rotationMatrixFromQuaternion(RynPoint4d quaternion, float *rotation);

/// The axis-aligned bounds of `rectangle` (taken at z = 0) after `matrix`.
RynRectangle RynTransform_transformRectangle(const float *matrix, RynRectangle rectangle);
/// Fills `matrix` with a scale by the image's pixel size relative to the viewport width and a move to (x, y)
/// snapped to the viewport's pixel grid; x runs from −1 to 1 across the viewport width.
void RynTransform_getBillboardMatrix(uint64_t imageWidth, uint64_t imageHeight, bool useFactor, int64_t viewportWidth,
                                     int64_t viewportHeight, float *matrix, double divisor, double x, double y,
                                     double multiplier, RynPoint2d offset);

/// Reads the "identity" text or an object with "translation" and one rotation form; the value stays owned by the
/// caller. What can't be read yields the identity, or identity parts.
RynTransform RynTransform_makeFromJson(struct json_object *js);
/// Returns a new JSON value the caller releases: "identity" or an object.
struct json_object *RynTransform_getJson(RynTransform value);
/// Returns a new HTML text the caller frees.
char *RynTransform_getSummary(RynTransform value);
/// Parses `text` (borrowed, may be null) as JSON and reads it with RynTransform_makeFromJson.
RynTransform RynTransform_makeFromString(const char *text);
/// Returns a new text the caller frees: the plain JSON form.
char *RynTransform_getString(RynTransform value);
void RynTransform_retain(RynTransform value);
void RynTransform_release(RynTransform value);

#ifdef __cplusplus
}
#endif
