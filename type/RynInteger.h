/**
 * RynInteger: a signed 64-bit integer value type (default 0). Plain value: retain and release do nothing.
 * Every function is re-entrant; the random functions draw from the process's shared generator, and the
 * `WithState` forms change only the caller's state.
 */
#pragma once

#include <json-c/json.h>
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int64_t RynInteger;

/// Describes the module (a constant JSON text).
extern const char *const RynInteger__moduleDetails;

/// Value of each byte read as a hexadecimal digit ('0'-'9', 'A'-'F', 'a'-'f'); every other byte gives 0.
extern const uint8_t RynInteger_hexToDec[256];

/// Null gives 0, a JSON integer its value, anything else its text read as a number (truncated toward zero,
/// saturated at the 64-bit limits, 0 when the text isn't a number). Doesn't take `json`.
RynInteger RynInteger_makeFromJson(json_object *json);
/// Returns a new JSON value the caller releases.
json_object *RynInteger_getJson(RynInteger value);
/// Returns the decimal text as a new text the caller frees.
char *RynInteger_getSummary(RynInteger value);
/// Reads a JSON text (null and non-JSON give 0).
RynInteger RynInteger_makeFromString(const char *text);
/// Returns the decimal text as a new text the caller frees.
char *RynInteger_getString(RynInteger value);
void RynInteger_retain(RynInteger value);
void RynInteger_release(RynInteger value);
bool RynInteger_areEqual(RynInteger a, RynInteger b);
bool RynInteger_isLessThan(RynInteger a, RynInteger b);

/// The smallest of `count` values and its 1-based position in `outIndex` (the first on ties); 0 and index 0 when
/// count is 0.
RynInteger RynInteger_min(RynInteger *values, uint64_t count, uint64_t *outIndex);
/// The largest of `count` values and its 1-based position in `outIndex`; 0 and index 0 when count is 0.
RynInteger RynInteger_max(RynInteger *values, uint64_t count, uint64_t *outIndex);
/// Wraps `value` into the range between the bounds (in either order), both included.
RynInteger RynInteger_wrap(RynInteger value, RynInteger minimum, RynInteger maximum);
RynInteger RynInteger_clamp(RynInteger value, RynInteger minimum, RynInteger maximum);
/// A uniformly distributed value between the two bounds (in either order), both included; thread-safe.
RynInteger RynInteger_random(RynInteger minimum, RynInteger maximum);
/// Seeds a 48-bit generator state from the low 48 bits of `seed`.
void RynInteger_setRandomState(unsigned short state[3], RynInteger seed);
/// As RynInteger_random but reproducible: draws from (and advances) `state`, the same sequence on every machine.
RynInteger RynInteger_randomWithState(unsigned short state[3], RynInteger minimum, RynInteger maximum);
/// The value of one hexadecimal digit (0 for any other character).
RynInteger RynInteger_makeFromHexByte(char digit);

#ifdef __cplusplus
}
#endif
