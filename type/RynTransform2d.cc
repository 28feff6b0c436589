// RynTransform2d: constructors and type-module functions.
#include "RynTransform2d.h"

#include <json-c/json.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "RynTypeModule.h"

extern "C" const char *const RynTransform2d__moduleDetails =
    "{ \"title\" : \"2D Transform\", "
    "\"description\" : \"A 2D transformation (scale, rotation, translation).\", "
    "\"keywords\" : [ ], "
    "\"version\" : \"1.0.0\", "
    "\"dependencies\" : [ \"RynPoint2d\", \"RynReal\", \"RynText\" ] }";

namespace {

using ryn::typemodule::narrowToFloat;

bool isIdentity(const RynTransform2d &t) {
    // Every part must lie within 0.00001 of the identity, so translation (0.000001, 0) with no
    // other change still counts as identity and getJson writes it as "identity".
    return fabs(t.translation.x) < 0.00001 && fabs(t.translation.y) < 0.00001 && fabs(t.scale.x - 1) < 0.00001 &&
           fabs(t.scale.y - 1) < 0.00001 && fabs(t.rotation) < 0.00001;
}

// A two-element array of doubles, the form readPoint reads back.
json_object *arrayOf(RynPoint2d p) {
    json_object *array = json_object_new_array();
    json_object_array_add(array, json_object_new_double(p.x));
    json_object_array_add(array, json_object_new_double(p.y));
    return array;
}

/// Reads [x, y] under `key` into `point`; a key that is absent or doesn't hold an array leaves it alone.
void readPoint(json_object *js, const char *key, RynPoint2d *point) {
    json_object *array = nullptr;
    if (!json_object_object_get_ex(js, key, &array) || !json_object_is_type(array, json_type_array)) return;
    const size_t length = json_object_array_length(array);
    // Missing elements become 0, so [3] reads as (3, 0); for a scale, that sets y to 0 rather than
    // keeping the identity's 1.
    const float x = length > 0 ? narrowToFloat(json_object_get_double(json_object_array_get_idx(array, 0))) : 0;
    const float y = length > 1 ? narrowToFloat(json_object_get_double(json_object_array_get_idx(array, 1))) : 0;
    *point = RynPoint2d_make(x, y);
}

}  // namespace

extern "C" {

RynTransform2d RynTransform2d_makeIdentity(void) {
    // The scale is (1, 1), not 0, so the identity leaves sizes unchanged.
    return RynTransform2d_make(RynPoint2d_make(0, 0), 0, RynPoint2d_make(1, 1));
}

RynTransform2d RynTransform2d_make(RynPoint2d translation, RynReal rotation, RynPoint2d scale) {
    RynTransform2d transform;
    transform.translation = translation;
    transform.rotation = rotation;
    transform.scale = scale;
    return transform;
}

RynTransform2d RynTransform2d_makeFromJson(json_object *js) {
    RynTransform2d transform = RynTransform2d_makeIdentity();
    // Anything but an object, including the "identity" string and null, returns the identity. Keys
    // that are present override its parts one by one, so {"rotation": 1} keeps translation (0, 0)
    // and scale (1, 1).
    if (!json_object_is_type(js, json_type_object)) return transform;
    json_object *rotation = nullptr;
    if (json_object_object_get_ex(js, "rotation", &rotation)) transform.rotation = json_object_get_double(rotation);
    readPoint(js, "translation", &transform.translation);
    readPoint(js, "scale", &transform.scale);
    return transform;
}

json_object *RynTransform2d_getJson(RynTransform2d value) {
    if (isIdentity(value)) return json_object_new_string("identity");
    json_object *js = json_object_new_object();
    json_object_object_add(js, "translation", arrayOf(value.translation));
    // The rotation is written in radians, as stored, so makeFromJson reads it back unchanged.
    json_object_object_add(js, "rotation", json_object_new_double(value.rotation));
    json_object_object_add(js, "scale", arrayOf(value.scale));
    return js;
}

char *RynTransform2d_getSummary(RynTransform2d value) {
    if (isIdentity(value)) return strdup("identity transform (no change)");
    // The rotation is shown in degrees: 1.5707963 radians prints as 90, since %g keeps six
    // significant digits.
    return ryn::typemodule::format("<div>translation (%g, %g)</div><div>rotation %g°</div><div>scale (%g, %g)</div>",
                                   value.translation.x, value.translation.y, value.rotation * 180 / 3.141592653589793,
                                   value.scale.x, value.scale.y);
}

RynTransform2d RynTransform2d_makeFromString(const char *text) {
    return ryn::typemodule::makeFromString(text, RynTransform2d_makeFromJson);
}

char *RynTransform2d_getString(RynTransform2d value) {
    return ryn::typemodule::takeJsonString(RynTransform2d_getJson(value));
}

void RynTransform2d_retain(RynTransform2d) {}
void RynTransform2d_release(RynTransform2d) {}

}  // extern "C"
