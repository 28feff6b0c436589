/**
 * RynImageColorDepth: the bits stored per colour channel of a GPU image (8: unsigned normalised bytes, 16: half
 * floats, 32: floats), and the one mapping from a base pixel format and a depth to a GL internal format. Plain value:
 * retain and release do nothing. All functions are re-entrant.
 */
#pragma once

#include <json-c/json.h>
#include <stdint.h>

#include "RynList.h"

#ifdef __cplusplus
extern "C" {
#endif

// 32 bits; any 32-bit value may be passed (values outside the table read as unknown, never as undefined).
typedef enum
#ifdef __cplusplus
    : uint32_t
#endif
{ RynImageColorDepth_8 = 0,
  RynImageColorDepth_16 = 1,
  RynImageColorDepth_32 = 2,
} RynImageColorDepth;
RYN_LIST_HANDLE(RynImageColorDepth)

/// Describes the module (a constant JSON text).
extern const char *const RynImageColorDepth__moduleDetails;

/// The JSON strings "8bpc", "16bpc", "32bpc" (exactly); anything else gives RynImageColorDepth_8. Doesn't take `json`.
RynImageColorDepth RynImageColorDepth_makeFromJson(json_object *json);
/// Returns a new JSON string the caller releases ("" for a value outside the table).
json_object *RynImageColorDepth_getJson(RynImageColorDepth value);
/// Returns a new list (count 0) of every value in value order.
RynList_RynImageColorDepth RynImageColorDepth_getAllowedValues(void);
/// Returns "8 bits per channel" and so on ("0 bits per channel" outside the table) as a new text the caller frees.
char *RynImageColorDepth_getSummary(RynImageColorDepth value);
/// Reads a JSON text (null and non-JSON give RynImageColorDepth_8).
RynImageColorDepth RynImageColorDepth_makeFromString(const char *text);
/// Returns the plain JSON text as a new text the caller frees.
char *RynImageColorDepth_getString(RynImageColorDepth value);
void RynImageColorDepth_retain(RynImageColorDepth value);
void RynImageColorDepth_release(RynImageColorDepth value);

/// The GL internal format for a base pixel format (GL_RGB, GL_BGR, GL_YCBCR_422_APPLE, GL_RGBA, GL_BGRA,
/// GL_LUMINANCE, GL_LUMINANCE_ALPHA) at `depth`; depths other than 16 and 32 bits count as 8. Any other base format
/// is logged and gives GL_RGB. Needs no GL context.
unsigned int RynImageColorDepth_getGlInternalFormat(unsigned int baseFormat, RynImageColorDepth depth);

#ifdef __cplusplus
}
#endif
