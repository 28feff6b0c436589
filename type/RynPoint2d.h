/**
 * RynPoint2d: a point of 2 32-bit floats (x, y), default all 0. Plain value (8 bytes, like a two-lane float vector):
 * retain and release do nothing. Every function is re-entrant; the random functions draw from the process's shared
 * generator, and the `WithState` forms change only the caller's state.
 */
#pragma once

#include <json-c/json.h>
#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct __attribute__((aligned(8))) RynPoint2d {
    float x, y;
} RynPoint2d;

/// Describes the module (a constant JSON text).
extern const char *const RynPoint2d__moduleDetails;

RynPoint2d RynPoint2d_make(float x, float y);
/// Reads an array of numbers, a text "1, 1" or an object with the keys x, y (or upper case);
/// missing components are 0. Doesn't take `json`.
RynPoint2d RynPoint2d_makeFromJson(json_object *json);
/// Returns a new JSON object {"x", "y"} the caller releases.
json_object *RynPoint2d_getJson(RynPoint2d value);
/// Returns the "%g, %g" text as a new text the caller frees.
char *RynPoint2d_getSummary(RynPoint2d value);
/// Reads a JSON text (null and non-JSON give the default).
RynPoint2d RynPoint2d_makeFromString(const char *text);
/// Returns the plain JSON text as a new text the caller frees.
char *RynPoint2d_getString(RynPoint2d value);
void RynPoint2d_retain(RynPoint2d value);
void RynPoint2d_release(RynPoint2d value);
/// Equal when every component differs by less than 0.00001 (differences taken in single precision); NaN is
/// equal to nothing.
bool RynPoint2d_areEqual(RynPoint2d a, RynPoint2d b);
/// Lexicographic order over x, y.
bool RynPoint2d_isLessThan(RynPoint2d a, RynPoint2d b);
/// Each component drawn with RynReal_random between the two points' components, in the order x, y.
RynPoint2d RynPoint2d_random(RynPoint2d minimum, RynPoint2d maximum);
/// As RynPoint2d_random, drawn from (and advancing) `state` (see RynInteger_setRandomState).
RynPoint2d RynPoint2d_randomWithState(unsigned short state[3], RynPoint2d minimum, RynPoint2d maximum);
/// Multiplies the components pairwise.
RynPoint2d RynPoint2d_scale(RynPoint2d a, RynPoint2d b);

#ifdef __cplusplus
}
#endif
