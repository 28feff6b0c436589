// RynTransform's type-module functions: JSON and text forms, summary, module details.
#include <json-c/json.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "RynTransform.h"
#include "RynTypeModule.h"

// Converts RynTransform values to and from JSON, JSON text and an HTML-like summary, and publishes
// the module's details as a JSON text. Reading accepts a look-at object (keyed by "target"), a
// quaternion or Euler rotation object, or anything else, which yields the identity. Writing emits
// the bare string "identity" for transforms within tolerance of the identity, and otherwise an
// object keyed by the transform's variant. The string forms go through the shared helpers in
// ryn::typemodule, and retain and release do nothing.
extern "C" const char *const RynTransform__moduleDetails =
    "{ \"title\" : \"3D Transform\", "
    "\"description\" : \"A 3D transformation (scale, rotation, translation).\", "
    "\"keywords\" : [ ], "
    "\"version\" : \"1.0.0\", "
    "\"dependencies\" : [ \"RynInteger\", \"RynPoint3d\", \"RynPoint4d\", \"RynText\", \"RynTransform2d\" ] }";

namespace {

using ryn::typemodule::format;
using ryn::typemodule::narrowToFloat;

// Absolute, not relative: a scale of 1.000004 counts as 1, but so does a translation of 0.000009.
constexpr double tolerance = 0.00001;
/// Components smaller than single-precision epsilon are written as 0, so rounding noise doesn't show.
constexpr double writtenEpsilon = 1.1920929e-07;

bool isNear(double value, double expected) {
    // The comparison is strict, and NaN compares false, so a NaN component never counts as near
    // and keeps a transform from being treated as identity.
    return fabs(value - expected) < tolerance;
}

bool isIdentity(const RynTransform &t) {
    if (!isNear(t.translation.x, 0) || !isNear(t.translation.y, 0) || !isNear(t.translation.z, 0)) return false;
    if (!isNear(t.scale.x, 1) || !isNear(t.scale.y, 1) || !isNear(t.scale.z, 1)) return false;
    switch (t.type) {
        case RynTransformTypeEuler:
            return isNear(t.eulerRotation.x, 0) && isNear(t.eulerRotation.y, 0) && isNear(t.eulerRotation.z, 0);
        case RynTransformTypeQuaternion:
            // Both w = 1 and w = -1 are accepted because q and -q describe the same rotation.
            return isNear(t.quaternionRotation.x, 0) && isNear(t.quaternionRotation.y, 0) &&
                   isNear(t.quaternionRotation.z, 0) &&
                   (isNear(t.quaternionRotation.w, 1) || isNear(t.quaternionRotation.w, -1));
        case RynTransformTypeTargeted:
            // A look-at is the identity when it leaves the axes where they are; judging it by its target alone
            // would call real rotations "identity" and lose them in the JSON form.
            for (int c = 0; c < 3; ++c)
                for (int r = 0; r < 3; ++r)
                    if (!isNear(t.rotation[3 * c + r], r == c ? 1 : 0)) return false;
            return true;
    }
    // Reached only for a type outside the three handled enumerators.
    return false;
}

json_object *writtenArray(const float *components, int count) {
    json_object *array = json_object_new_array();
    for (int i = 0; i < count; ++i) {
        const double value = components[i];
        // The test applies to the value widened to double and uses fabs, so both 1e-8 and -1e-7
        // are written as 0.
        json_object_array_add(array, json_object_new_double(fabs(value) < writtenEpsilon ? 0 : value));
    }
    return array;
}

json_object *writtenArray(RynPoint3d p) {
    const float components[] = {p.x, p.y, p.z};
    return writtenArray(components, 3);
}

/// Reads `count` numbers from the array under `key`; false when the key is absent or doesn't hold an array,
/// which counts as absent. Missing elements read 0.
bool readArray(json_object *js, const char *key, float *components, int count) {
    json_object *array = nullptr;
    if (!json_object_object_get_ex(js, key, &array) || !json_object_is_type(array, json_type_array)) return false;
    const size_t length = json_object_array_length(array);
    // Extra elements beyond `count` are ignored: [1, 2] read with count 4 gives 1, 2, 0, 0.
    for (int i = 0; i < count; ++i)
        components[i] = static_cast<size_t>(i) < length
                            ? narrowToFloat(json_object_get_double(json_object_array_get_idx(array, i)))
                            : 0;
    return true;
}

// On failure `point` is left untouched, so callers preset their defaults before calling.
bool readPoint3d(json_object *js, const char *key, RynPoint3d *point) {
    float c[3];
    if (!readArray(js, key, c, 3)) return false;
    *point = RynPoint3d_make(c[0], c[1], c[2]);
    return true;
}

}  // namespace

extern "C" {

RynTransform RynTransform_makeFromJson(json_object *js) {
    // Null and every non-object, including the "identity" string that RynTransform_getJson writes,
    // read back as the identity.
    if (!json_object_is_type(js, json_type_object)) return RynTransform_makeIdentity();

    const RynPoint3d zero = RynPoint3d_make(0, 0, 0);
    RynPoint3d target;
    // A "target" key takes precedence, and any rotation or scale keys are then ignored.
    if (readPoint3d(js, "target", &target)) {
        RynPoint3d position = zero, up = RynPoint3d_make(0, 1, 0);
        readPoint3d(js, "translation", &position);
        readPoint3d(js, "upDirection", &up);
        return RynTransform_makeFromTarget(position, target, up);
    }

    RynTransform transform;
    float c[4];
    RynPoint3d euler;
    // When both rotation keys are present, "quaternionRotation" is used.
    if (readArray(js, "quaternionRotation", c, 4))
        transform = RynTransform_makeQuaternion(zero, RynPoint4d_make(c[0], c[1], c[2], c[3]), zero);
    else if (readPoint3d(js, "eulerRotation", &euler))
        transform = RynTransform_makeEuler(zero, euler, zero);
    else
        transform = RynTransform_makeIdentity();
    // Translation and scale are read over the fields the constructor set, which stay as they are
    // when the key is absent.
    readPoint3d(js, "translation", &transform.translation);
    readPoint3d(js, "scale", &transform.scale);
    return transform;
}

json_object *RynTransform_getJson(RynTransform value) {
    if (isIdentity(value)) return json_object_new_string("identity");

    json_object *js = json_object_new_object();
    // For a look-at this is the position, which makeFromJson reads back from the same
    // "translation" key.
    json_object_object_add(js, "translation", writtenArray(value.translation));
    switch (value.type) {
        case RynTransformTypeQuaternion: {
            // The components are in x, y, z, w order, matching how makeFromJson passes c[0..3] to
            // RynPoint4d_make.
            const float q[] = {value.quaternionRotation.x, value.quaternionRotation.y, value.quaternionRotation.z,
                               value.quaternionRotation.w};
            json_object_object_add(js, "quaternionRotation", writtenArray(q, 4));
            break;
        }
        case RynTransformTypeEuler:
            json_object_object_add(js, "eulerRotation", writtenArray(value.eulerRotation));
            break;
        case RynTransformTypeTargeted:
            json_object_object_add(js, "target", writtenArray(value.target));
            json_object_object_add(js, "upDirection", writtenArray(value.upDirection));
            break;
    }
    // A look-at always has unit scale, so it doesn't write one.
    if (value.type != RynTransformTypeTargeted) json_object_object_add(js, "scale", writtenArray(value.scale));
    return js;
}

char *RynTransform_getSummary(RynTransform value) {
    // Every return path gives heap text that the caller frees.
    if (isIdentity(value)) return strdup("identity transform (no change)");

    const RynPoint3d t = value.translation;
    if (value.type == RynTransformTypeTargeted) {
        const RynPoint3d target = value.target, up = value.upDirection;
        return format("<div>position (%g, %g, %g)</div><div>target (%g, %g, %g)</div><div>up (%g, %g, %g)</div>", t.x,
                      t.y, t.z, target.x, target.y, target.z, up.x, up.y, up.z);
    }

    char *rotation;
    if (value.type == RynTransformTypeQuaternion) {
        const RynPoint4d q = value.quaternionRotation;
        rotation = format("(%g, %g, %g, %g) quaternion", q.x, q.y, q.z, q.w);
    } else {
        // This is 180/π, so the Euler angles are taken as radians: 1.5708 shows as about 90°.
        const float degreesPerRadian = 57.29578f;
        const RynPoint3d e = value.eulerRotation;
        rotation =
            format("(%g°, %g°, %g°) euler", e.x * degreesPerRadian, e.y * degreesPerRadian, e.z * degreesPerRadian);
    }
    const RynPoint3d s = value.scale;
    char *summary = format("<div>translation (%g, %g, %g)</div><div>rotation %s</div><div>scale (%g, %g, %g)</div>",
                           t.x, t.y, t.z, rotation, s.x, s.y, s.z);
    // Freeing here is possible because `format` has already copied the rotation text into the
    // summary through %s.
    free(rotation);
    return summary;
}

RynTransform RynTransform_makeFromString(const char *text) {
    return ryn::typemodule::makeFromString(text, RynTransform_makeFromJson);
}

char *RynTransform_getString(RynTransform value) {
    // takeJsonString releases the object that RynTransform_getJson created.
    return ryn::typemodule::takeJsonString(RynTransform_getJson(value));
}

// Both are no-ops, so calls to them need no pairing.
void RynTransform_retain(RynTransform) {}
void RynTransform_release(RynTransform) {}

}  // extern "C"
