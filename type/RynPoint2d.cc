/*
 * A two-float point value with construction, JSON and text conversion, tolerant equality,
 * ordering, random drawing and scaling. Reading JSON accepts an array, an "x, y" text or an object
 * keyed x/y (or X/Y), leaving missing components at 0. The string read and write forms go through
 * makeFromJson and getJson, while the summary is formatted directly. Random draws delegate to
 * RynReal one component at a time, x before y, so a given state yields a repeatable pair.
 */
#include "RynPoint2d.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

#include "RynReal.h"
#include "RynTypeModule.h"

// Fixes the layout (x at byte 0, y at byte 4, 8 bytes, 8-aligned), so a point can be read as a
// pair of floats.
static_assert(sizeof(RynPoint2d) == 8 && alignof(RynPoint2d) == 8, "RynPoint2d is laid out like a float vector");
static_assert(offsetof(RynPoint2d, x) == 0, "component x");
static_assert(offsetof(RynPoint2d, y) == 4, "component y");

const char *const RynPoint2d__moduleDetails =
    "{ \"title\" : \"2D Point\", \"description\" : \"A floating-point 2-dimensional Cartesian spatial location.\", "
    "\"keywords\" : [ \"coordinate\" ], \"version\" : \"1.0.0\", \"dependencies\" : [ \"RynReal\", \"RynText\" ] }";

RynPoint2d RynPoint2d_make(float x, float y) {
    RynPoint2d point = {};
    point.x = x;
    point.y = y;
    return point;
}

RynPoint2d RynPoint2d_makeFromJson(json_object *json) {
    float components[2] = {};
    if (json_object_is_type(json, json_type_array)) {
        size_t length = json_object_array_length(json);
        // Extra elements are ignored and missing ones stay 0; e.g. [3] gives (3, 0).
        for (size_t i = 0; i < 2 && i < length; ++i)
            components[i] = ryn::typemodule::narrowToFloat(json_object_get_double(json_object_array_get_idx(json, i)));
    } else if (json_object_is_type(json, json_type_string)) {
        // The result of sscanf isn't checked: "1, 2" gives (1, 2), while text whose first number
        // can't be read leaves (0, 0).
        sscanf(json_object_get_string(json), "%20g, %20g", &components[0], &components[1]);
    } else {
        // An object (anything else finds no keys): lower-case keys first, then upper case; values read like reals (so
        // the text "nan" is NaN).
        static const char *const lower[2] = {"x", "y"};
        static const char *const upper[2] = {"X", "Y"};
        for (int i = 0; i < 2; ++i) {
            json_object *found = nullptr;
            // The lower-case key wins when both are present; e.g. {"x": 1, "X": 2} gives x = 1.
            if (json_object_object_get_ex(json, lower[i], &found) || json_object_object_get_ex(json, upper[i], &found))
                components[i] = ryn::typemodule::narrowToFloat(RynReal_makeFromJson(found));
        }
    }
    return RynPoint2d_make(components[0], components[1]);
}

json_object *RynPoint2d_getJson(RynPoint2d value) {
    json_object *json = json_object_new_object();
    json_object_object_add(json, "x", RynReal_getJson(value.x));
    json_object_object_add(json, "y", RynReal_getJson(value.y));
    return json;
}

char *RynPoint2d_getSummary(RynPoint2d value) {
    return ryn::typemodule::format("%g, %g", static_cast<double>(value.x), static_cast<double>(value.y));
}

RynPoint2d RynPoint2d_makeFromString(const char *text) {
    return ryn::typemodule::makeFromString(text, RynPoint2d_makeFromJson);
}

char *RynPoint2d_getString(RynPoint2d value) {
    return ryn::typemodule::takeJsonString(RynPoint2d_getJson(value));
}

void RynPoint2d_retain(RynPoint2d) {}

void RynPoint2d_release(RynPoint2d) {}

bool RynPoint2d_areEqual(RynPoint2d a, RynPoint2d b) {
    // Differences in single precision, compared in double; NaN (also from infinities) fails both tests.
    return std::fabs(static_cast<double>(a.x - b.x)) < 0.00001 && std::fabs(static_cast<double>(a.y - b.y)) < 0.00001;
}

bool RynPoint2d_isLessThan(RynPoint2d a, RynPoint2d b) {
    // A tie on x falls to y; e.g. (1, 5) is less than (1, 6). A NaN x compares false both ways and
    // so also falls through to y.
    if (a.x < b.x) return true;
    if (b.x < a.x) return false;
    if (a.y < b.y) return true;
    if (b.y < a.y) return false;
    return false;
}

RynPoint2d RynPoint2d_random(RynPoint2d minimum, RynPoint2d maximum) {
    // Drawn in the order x, y.
    RynPoint2d point = {};
    // Drawing x first fixes the order in which the shared generator is used.
    point.x = ryn::typemodule::narrowToFloat(RynReal_random(minimum.x, maximum.x));
    point.y = ryn::typemodule::narrowToFloat(RynReal_random(minimum.y, maximum.y));
    return point;
}

RynPoint2d RynPoint2d_randomWithState(unsigned short state[3], RynPoint2d minimum, RynPoint2d maximum) {
    RynPoint2d point = {};
    // The state is advanced twice, once for each component.
    point.x = ryn::typemodule::narrowToFloat(RynReal_randomWithState(state, minimum.x, maximum.x));
    point.y = ryn::typemodule::narrowToFloat(RynReal_randomWithState(state, minimum.y, maximum.y));
    return point;
}

RynPoint2d RynPoint2d_scale(RynPoint2d a, RynPoint2d b) {
    // E.g. (2, 3) scaled by (4, 5) gives (8, 15).
    return RynPoint2d_make(a.x * b.x, a.y * b.y);
}
