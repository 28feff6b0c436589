/**
 * RynBoolean: a true/false value type held in 64 bits (0 is false, anything else true; functions here produce 0
 * or 1). Plain value: retain and release do nothing. All functions are re-entrant.
 */
#pragma once

#include <json-c/json.h>
#include <stdint.h>

#include "RynList.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uint64_t RynBoolean;
RYN_LIST_HANDLE(RynBoolean)

/// Describes the module (a constant JSON text).
extern const char *const RynBoolean__moduleDetails;

/// A string starting with 'f' or 'n' (either case) is false; otherwise JSON truthiness (true, a non-zero number,
/// a non-empty string). Null, objects and arrays are false. Doesn't take `json`.
RynBoolean RynBoolean_makeFromJson(json_object *json);
/// Returns a new JSON value the caller releases.
json_object *RynBoolean_getJson(RynBoolean value);
/// Returns "True" or "False" as a new text the caller frees.
char *RynBoolean_getSummary(RynBoolean value);
/// Reads a JSON text (null and non-JSON give false).
RynBoolean RynBoolean_makeFromString(const char *text);
/// Returns "true" or "false" as a new text the caller frees.
char *RynBoolean_getString(RynBoolean value);
/// Returns a new list (count 0) holding false, then true.
RynList_RynBoolean RynBoolean_getAllowedValues(void);
void RynBoolean_retain(RynBoolean value);
void RynBoolean_release(RynBoolean value);

#ifdef __cplusplus
}
#endif
