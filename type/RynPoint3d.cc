/*
 * Builds and serialises the three-float point value. RynPoint3d_make is the one constructor. The
 * JSON reader accepts three input shapes and funnels each one into it, and the string functions
 * wrap the JSON ones through the type-module helpers. Comparison and random drawing work component
 * by component through RynReal, converting each double result to float. No heap state is involved,
 * so retain and release are empty.
 */
#include "RynPoint3d.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

#include "RynReal.h"
#include "RynTypeModule.h"

// The C struct's alignment attribute leaves a fourth 4-byte lane after z. These checks fail the
// build if that layout or the component offsets ever change.
static_assert(sizeof(RynPoint3d) == 16 && alignof(RynPoint3d) == 16, "RynPoint3d is laid out like a float vector");
static_assert(offsetof(RynPoint3d, x) == 0, "component x");
static_assert(offsetof(RynPoint3d, y) == 4, "component y");
static_assert(offsetof(RynPoint3d, z) == 8, "component z");

const char *const RynPoint3d__moduleDetails =
    "{ \"title\" : \"3D Point\", \"description\" : \"A floating-point 3-dimensional Cartesian spatial location.\", "
    "\"keywords\" : [ \"coordinate\" ], \"version\" : \"1.0.0\", \"dependencies\" : [ \"RynBoolean\", \"RynReal\", "
    "\"RynText\" ] }";

RynPoint3d RynPoint3d_make(float x, float y, float z) {
    RynPoint3d point = {};
    point.x = x;
    point.y = y;
    point.z = z;
    return point;
}

RynPoint3d RynPoint3d_makeFromJson(json_object *json) {
    // Zero-initialised so that any component the input doesn't supply stays 0.
    float components[3] = {};
    if (json_object_is_type(json, json_type_array)) {
        size_t length = json_object_array_length(json);
        // Bounded by both 3 and the array length: [1, 2] gives (1, 2, 0), and a fourth element is
        // ignored.
        for (size_t i = 0; i < 3 && i < length; ++i)
            components[i] = ryn::typemodule::narrowToFloat(json_object_get_double(json_object_array_get_idx(json, i)));
    } else if (json_object_is_type(json, json_type_string)) {
        // sscanf stops at the first field that doesn't match and keeps the fields already read, so
        // "1, 2" gives (1, 2, 0). Its return value isn't checked. %g with a float pointer stores a
        // float, and each number is read from at most 20 characters.
        sscanf(json_object_get_string(json), "%20g, %20g, %20g", &components[0], &components[1], &components[2]);
    } else {
        // An object (anything else finds no keys): lower-case keys first, then upper case; values read as plain
        // doubles.
        static const char *const lower[3] = {"x", "y", "z"};
        static const char *const upper[3] = {"X", "Y", "Z"};
        for (int i = 0; i < 3; ++i) {
            json_object *found = nullptr;
            // The lower-case key is tried first, so when both "x" and "X" are present the
            // lower-case one wins.
            if (json_object_object_get_ex(json, lower[i], &found) || json_object_object_get_ex(json, upper[i], &found))
                components[i] = ryn::typemodule::narrowToFloat(json_object_get_double(found));
        }
    }
    return RynPoint3d_make(components[0], components[1], components[2]);
}

json_object *RynPoint3d_getJson(RynPoint3d value) {
    json_object *json = json_object_new_object();
    // Each float is widened to double and written as a plain JSON number.
    json_object_object_add(json, "x", json_object_new_double(value.x));
    json_object_object_add(json, "y", json_object_new_double(value.y));
    json_object_object_add(json, "z", json_object_new_double(value.z));
    return json;
}

char *RynPoint3d_getSummary(RynPoint3d value) {
    // %g keeps six significant digits, so (1.5, 2, 3) gives "1.5, 2, 3" and 1234567 shows as
    // 1.23457e+06.
    return ryn::typemodule::format("%g, %g, %g", static_cast<double>(value.x), static_cast<double>(value.y),
                                   static_cast<double>(value.z));
}

RynPoint3d RynPoint3d_makeFromString(const char *text) {
    // The helper parses the text and hands the resulting JSON to RynPoint3d_makeFromJson.
    return ryn::typemodule::makeFromString(text, RynPoint3d_makeFromJson);
}

char *RynPoint3d_getString(RynPoint3d value) {
    return ryn::typemodule::takeJsonString(RynPoint3d_getJson(value));
}

// A plain value owns nothing, so there is nothing to count.
void RynPoint3d_retain(RynPoint3d) {}

void RynPoint3d_release(RynPoint3d) {}

bool RynPoint3d_areEqual(RynPoint3d a, RynPoint3d b) {
    // Uses RynReal's absolute 0.00001 tolerance per component. A NaN component makes the points
    // unequal, even to themselves.
    return RynReal_areEqual(a.x, b.x) && RynReal_areEqual(a.y, b.y) && RynReal_areEqual(a.z, b.z);
}

bool RynPoint3d_isLessThan(RynPoint3d a, RynPoint3d b) {
    // The first component that differs decides: (1, 5, 0) is less than (2, 0, 0). A comparison
    // involving NaN is false both ways, so that component is passed over. Equal points give false.
    if (a.x < b.x) return true;
    if (b.x < a.x) return false;
    if (a.y < b.y) return true;
    if (b.y < a.y) return false;
    if (a.z < b.z) return true;
    if (b.z < a.z) return false;
    return false;
}

RynPoint3d RynPoint3d_random(RynPoint3d minimum, RynPoint3d maximum) {
    // Drawn in the order x, y, z.
    RynPoint3d point = {};
    // RynReal_random returns a double between the bounds, and narrowToFloat brings it to the
    // component's float.
    point.x = ryn::typemodule::narrowToFloat(RynReal_random(minimum.x, maximum.x));
    point.y = ryn::typemodule::narrowToFloat(RynReal_random(minimum.y, maximum.y));
    point.z = ryn::typemodule::narrowToFloat(RynReal_random(minimum.z, maximum.z));
    return point;
}

RynPoint3d RynPoint3d_randomWithState(unsigned short state[3], RynPoint3d minimum, RynPoint3d maximum) {
    RynPoint3d point = {};
    // Each call advances `state`, so the three components take successive draws. The same starting
    // state gives the same point.
    point.x = ryn::typemodule::narrowToFloat(RynReal_randomWithState(state, minimum.x, maximum.x));
    point.y = ryn::typemodule::narrowToFloat(RynReal_randomWithState(state, minimum.y, maximum.y));
    point.z = ryn::typemodule::narrowToFloat(RynReal_randomWithState(state, minimum.z, maximum.z));
    return point;
}
