/*
 * Holds the four-float point value and mirrors the 3D point's construction, JSON reading,
 * comparison and random functions, with one more component, w. Its JSON differs from the 3D
 * point's in both directions. Object members are read with RynReal_makeFromJson, and components
 * are written with RynReal_getJson, so NaN and infinities survive as the strings "nan", "inf" and
 * "-inf". The string forms wrap the JSON ones through the type-module helpers.
 */
#include "RynPoint4d.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

#include "RynReal.h"
#include "RynTypeModule.h"

// Four floats fill the 16 bytes exactly, so unlike the 3D point there is no spare lane.
static_assert(sizeof(RynPoint4d) == 16 && alignof(RynPoint4d) == 16, "RynPoint4d is laid out like a float vector");
static_assert(offsetof(RynPoint4d, x) == 0, "component x");
static_assert(offsetof(RynPoint4d, y) == 4, "component y");
static_assert(offsetof(RynPoint4d, z) == 8, "component z");
static_assert(offsetof(RynPoint4d, w) == 12, "component w");

const char *const RynPoint4d__moduleDetails =
    "{ \"title\" : \"4D Point\", \"description\" : \"A floating-point 4-dimensional Cartesian spatial location.\", "
    "\"keywords\" : [ \"coordinate\" ], \"version\" : \"1.0.0\", \"dependencies\" : [ \"RynReal\", \"RynText\" ] }";

RynPoint4d RynPoint4d_make(float x, float y, float z, float w) {
    RynPoint4d point = {};
    point.x = x;
    point.y = y;
    point.z = z;
    point.w = w;
    return point;
}

RynPoint4d RynPoint4d_makeFromJson(json_object *json) {
    // Zero-initialised: components missing from the input stay 0.
    float components[4] = {};
    if (json_object_is_type(json, json_type_array)) {
        size_t length = json_object_array_length(json);
        // [1, 2, 3] gives (1, 2, 3, 0); elements past the fourth are ignored.
        for (size_t i = 0; i < 4 && i < length; ++i)
            components[i] = ryn::typemodule::narrowToFloat(json_object_get_double(json_object_array_get_idx(json, i)));
    } else if (json_object_is_type(json, json_type_string)) {
        // Fields are read until the first mismatch and the return value is ignored, so "1, 2, 3"
        // gives w = 0.
        sscanf(json_object_get_string(json), "%20g, %20g, %20g, %20g", &components[0], &components[1], &components[2],
               &components[3]);
    } else {
        // An object (anything else finds no keys): lower-case keys first, then upper case; values read like reals (so
        // the text "nan" is NaN).
        static const char *const lower[4] = {"x", "y", "z", "w"};
        static const char *const upper[4] = {"X", "Y", "Z", "W"};
        for (int i = 0; i < 4; ++i) {
            json_object *found = nullptr;
            // Lower-case keys win when both cases are present. The found value goes through
            // RynReal_makeFromJson, so a number gives its value and a string is read with atof.
            if (json_object_object_get_ex(json, lower[i], &found) || json_object_object_get_ex(json, upper[i], &found))
                components[i] = ryn::typemodule::narrowToFloat(RynReal_makeFromJson(found));
        }
    }
    // Every branch converges here, so the result is built the same way as any made point.
    return RynPoint4d_make(components[0], components[1], components[2], components[3]);
}

json_object *RynPoint4d_getJson(RynPoint4d value) {
    json_object *json = json_object_new_object();
    // RynReal_getJson writes NaN and infinities as strings. For example, (1, NaN, 0, inf) becomes
    // {"x": 1, "y": "nan", "z": 0, "w": "inf"}, which the object branch above reads back.
    json_object_object_add(json, "x", RynReal_getJson(value.x));
    json_object_object_add(json, "y", RynReal_getJson(value.y));
    json_object_object_add(json, "z", RynReal_getJson(value.z));
    json_object_object_add(json, "w", RynReal_getJson(value.w));
    return json;
}

char *RynPoint4d_getSummary(RynPoint4d value) {
    // Each float is cast to double to match the %g arguments, giving for example "1, 2, 3, 0.5".
    return ryn::typemodule::format("%g, %g, %g, %g", static_cast<double>(value.x), static_cast<double>(value.y),
                                   static_cast<double>(value.z), static_cast<double>(value.w));
}

RynPoint4d RynPoint4d_makeFromString(const char *text) {
    // The text is parsed as JSON first and then passed to RynPoint4d_makeFromJson.
    return ryn::typemodule::makeFromString(text, RynPoint4d_makeFromJson);
}

char *RynPoint4d_getString(RynPoint4d value) {
    return ryn::typemodule::takeJsonString(RynPoint4d_getJson(value));
}

// A plain value owns nothing, so retain and release have no work.
void RynPoint4d_retain(RynPoint4d) {}

void RynPoint4d_release(RynPoint4d) {}

bool RynPoint4d_areEqual(RynPoint4d a, RynPoint4d b) {
    // All four components must lie within RynReal's absolute tolerance; the && stops at the first
    // pair that differs.
    return RynReal_areEqual(a.x, b.x) && RynReal_areEqual(a.y, b.y) && RynReal_areEqual(a.z, b.z) &&
           RynReal_areEqual(a.w, b.w);
}

bool RynPoint4d_isLessThan(RynPoint4d a, RynPoint4d b) {
    // Lexicographic over x, y, z, w: (0, 0, 0, 9) is less than (0, 0, 1, 0) because z decides
    // before w is looked at. Equal points give false.
    if (a.x < b.x) return true;
    if (b.x < a.x) return false;
    if (a.y < b.y) return true;
    if (b.y < a.y) return false;
    if (a.z < b.z) return true;
    if (b.z < a.z) return false;
    if (a.w < b.w) return true;
    if (b.w < a.w) return false;
    return false;
}

RynPoint4d RynPoint4d_random(RynPoint4d minimum, RynPoint4d maximum) {
    // Drawn in the order x, y, z, w.
    RynPoint4d point = {};
    // Each component takes its own draw between the matching components of the bounds, converted
    // from double to float.
    point.x = ryn::typemodule::narrowToFloat(RynReal_random(minimum.x, maximum.x));
    point.y = ryn::typemodule::narrowToFloat(RynReal_random(minimum.y, maximum.y));
    point.z = ryn::typemodule::narrowToFloat(RynReal_random(minimum.z, maximum.z));
    point.w = ryn::typemodule::narrowToFloat(RynReal_random(minimum.w, maximum.w));
    return point;
}

RynPoint4d RynPoint4d_randomWithState(unsigned short state[3], RynPoint4d minimum, RynPoint4d maximum) {
    RynPoint4d point = {};
    // The four draws advance the same caller-owned state one after another, so a given starting
    // state always yields the same point.
    point.x = ryn::typemodule::narrowToFloat(RynReal_randomWithState(state, minimum.x, maximum.x));
    point.y = ryn::typemodule::narrowToFloat(RynReal_randomWithState(state, minimum.y, maximum.y));
    point.z = ryn::typemodule::narrowToFloat(RynReal_randomWithState(state, minimum.z, maximum.z));
    point.w = ryn::typemodule::narrowToFloat(RynReal_randomWithState(state, minimum.w, maximum.w));
    return point;
}
