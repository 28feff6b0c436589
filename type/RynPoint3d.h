/**
 * RynPoint3d: a point of 3 32-bit floats (x, y, z), default all 0. Plain value (16 bytes: laid out like a four-lane
 * float vector, so arrays advance 16 bytes per element): retain and release do nothing. Every function is re-entrant;
 * the random functions draw from the process's shared generator, and the `WithState` forms change only the caller's
 * state.
 */
#pragma once

#include <json-c/json.h>
#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct __attribute__((aligned(16))) RynPoint3d {
    float x, y, z;
} RynPoint3d;

/// Describes the module (a constant JSON text).
extern const char *const RynPoint3d__moduleDetails;

RynPoint3d RynPoint3d_make(float x, float y, float z);
/// Reads an array of numbers, a text "1, 1, 1" or an object with the keys x, y, z (or upper case);
/// missing components are 0. Doesn't take `json`.
RynPoint3d RynPoint3d_makeFromJson(json_object *json);
/// Returns a new JSON object {"x", "y", "z"} the caller releases.
json_object *RynPoint3d_getJson(RynPoint3d value);
/// Returns the "%g, %g, %g" text as a new text the caller frees.
char *RynPoint3d_getSummary(RynPoint3d value);
/// Reads a JSON text (null and non-JSON give the default).
RynPoint3d RynPoint3d_makeFromString(const char *text);
/// Returns the plain JSON text as a new text the caller frees.
char *RynPoint3d_getString(RynPoint3d value);
void RynPoint3d_retain(RynPoint3d value);
void RynPoint3d_release(RynPoint3d value);
/// Equal when every component pair is equal by RynReal_areEqual.
bool RynPoint3d_areEqual(RynPoint3d a, RynPoint3d b);
/// Lexicographic order over x, y, z.
bool RynPoint3d_isLessThan(RynPoint3d a, RynPoint3d b);
/// Each component drawn with RynReal_random between the two points' components, in the order x, y, z.
RynPoint3d RynPoint3d_random(RynPoint3d minimum, RynPoint3d maximum);
/// As RynPoint3d_random, drawn from (and advancing) `state` (see RynInteger_setRandomState).
RynPoint3d RynPoint3d_randomWithState(unsigned short state[3], RynPoint3d minimum, RynPoint3d maximum);

#ifdef __cplusplus
}
#endif
