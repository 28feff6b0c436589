/**
 * RynReal: an IEEE 754 double value type (default 0). Plain value: retain and release do nothing. Every function
 * is re-entrant; the random functions draw from the process's shared generator, and the `WithState` forms change
 * only the caller's state.
 */
#pragma once

#include <json-c/json.h>
#include <stdbool.h>
#include <stdint.h>

#include "RynList.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef double RynReal;
RYN_LIST_HANDLE(RynReal)

/// Describes the module (a constant JSON text).
extern const char *const RynReal__moduleDetails;

/// Null gives 0; numbers their value; anything else its text read with `atof` ("nan", "inf", "-inf" included).
/// Doesn't take `json`.
RynReal RynReal_makeFromJson(json_object *json);
/// Returns a new JSON value the caller releases: a number, or the strings "nan", "inf", "-inf".
json_object *RynReal_getJson(RynReal value);
/// Returns the "%.11g" text as a new text the caller frees.
char *RynReal_getSummary(RynReal value);
/// Reads a JSON text (null and non-JSON give 0).
RynReal RynReal_makeFromString(const char *text);
/// Returns the plain JSON text as a new text the caller frees.
char *RynReal_getString(RynReal value);
void RynReal_retain(RynReal value);
void RynReal_release(RynReal value);
/// Equal within 0.00001; NaN is equal to nothing; an infinity only to itself.
bool RynReal_areEqual(RynReal a, RynReal b);
bool RynReal_isLessThan(RynReal a, RynReal b);

/// The smallest of `count` values and its 1-based position in `outIndex` (the first on ties; NaN never wins);
/// 0 and index 0 when count is 0; the largest finite double and index 0 when every value is NaN.
RynReal RynReal_min(RynReal *values, uint64_t count, uint64_t *outIndex);
/// The largest of `count` values and its 1-based position in `outIndex`; 0 and index 0 when count is 0; the
/// negative of the largest finite double and index 0 when every value is NaN.
RynReal RynReal_max(RynReal *values, uint64_t count, uint64_t *outIndex);
/// The mean of the list's elements; 0 for a null or empty list.
RynReal RynReal_average(RynList_RynReal values);
/// Wraps `value` into the range from `minimum` to `maximum` (the bounds are not reordered).
RynReal RynReal_wrap(RynReal value, RynReal minimum, RynReal maximum);
/// A random value between the bounds; thread-safe.
RynReal RynReal_random(RynReal minimum, RynReal maximum);
/// As RynReal_random, drawn from (and advancing) `state` (see RynInteger_setRandomState).
RynReal RynReal_randomWithState(unsigned short state[3], RynReal minimum, RynReal maximum);

#ifdef __cplusplus
}
#endif
