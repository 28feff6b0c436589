/**
 * RynPoint4d: a point of 4 32-bit floats (x, y, z, w), default all 0. Plain value (16 bytes, like a four-lane float
 * vector): retain and release do nothing. Every function is re-entrant; the random functions draw from the process's
 * shared generator, and the `WithState` forms change only the caller's state.
 */
#pragma once

#include <json-c/json.h>
#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct __attribute__((aligned(16))) RynPoint4d {
    float x, y, z, w;
} RynPoint4d;

/// Describes the module (a constant JSON text).
extern const char *const RynPoint4d__moduleDetails;

RynPoint4d RynPoint4d_make(float x, float y, float z, float w);
/// Reads an array of numbers, a text "1, 1, 1, 1" or an object with the keys x, y, z, w (or upper case);
/// missing components are 0. Doesn't take `json`.
RynPoint4d RynPoint4d_makeFromJson(json_object *json);
/// Returns a new JSON object {"x", "y", "z", "w"} the caller releases.
json_object *RynPoint4d_getJson(RynPoint4d value);
/// Returns the "%g, %g, %g, %g" text as a new text the caller frees.
char *RynPoint4d_getSummary(RynPoint4d value);
/// Reads a JSON text (null and non-JSON give the default).
RynPoint4d RynPoint4d_makeFromString(const char *text);
/// Returns the plain JSON text as a new text the caller frees.
char *RynPoint4d_getString(RynPoint4d value);
void RynPoint4d_retain(RynPoint4d value);
void RynPoint4d_release(RynPoint4d value);
/// Equal when every component pair is equal by RynReal_areEqual.
bool RynPoint4d_areEqual(RynPoint4d a, RynPoint4d b);
/// Lexicographic order over x, y, z, w.
bool RynPoint4d_isLessThan(RynPoint4d a, RynPoint4d b);
/// Each component drawn with RynReal_random between the two points' components, in the order x, y, z, w.
RynPoint4d RynPoint4d_random(RynPoint4d minimum, RynPoint4d maximum);
/// As RynPoint4d_random, drawn from (and advancing) `state` (see RynInteger_setRandomState).
RynPoint4d RynPoint4d_randomWithState(unsigned short state[3], RynPoint4d minimum, RynPoint4d maximum);

#ifdef __cplusplus
}
#endif
