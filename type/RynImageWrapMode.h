/**
 * RynImageWrapMode: what a texture gives when sampled outside its edges. Plain value: retain and release do
 * nothing. All functions are re-entrant.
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
{ RynImageWrapMode_None = 0,            ///< GL_CLAMP_TO_BORDER
  RynImageWrapMode_ClampEdge = 1,       ///< GL_CLAMP_TO_EDGE
  RynImageWrapMode_Repeat = 2,          ///< GL_REPEAT
  RynImageWrapMode_MirroredRepeat = 3,  ///< GL_MIRRORED_REPEAT
} RynImageWrapMode;
RYN_LIST_HANDLE(RynImageWrapMode)

/// Describes the module (a constant JSON text).
extern const char *const RynImageWrapMode__moduleDetails;

/// The JSON strings "none", "clamp", "repeat", "mirror" (exactly); anything else gives RynImageWrapMode_None.
/// Doesn't take `json`.
RynImageWrapMode RynImageWrapMode_makeFromJson(json_object *json);
/// Returns a new JSON string the caller releases ("" for a value outside the table).
json_object *RynImageWrapMode_getJson(RynImageWrapMode value);
/// Returns a new list (count 0) of every value in value order.
RynList_RynImageWrapMode RynImageWrapMode_getAllowedValues(void);
/// Returns the title ("Clamp Edge", ...; "" outside the table) as a new text the caller frees.
char *RynImageWrapMode_getSummary(RynImageWrapMode value);
/// Reads a JSON text (null and non-JSON give RynImageWrapMode_None).
RynImageWrapMode RynImageWrapMode_makeFromString(const char *text);
/// Returns the plain JSON text as a new text the caller frees.
char *RynImageWrapMode_getString(RynImageWrapMode value);
void RynImageWrapMode_retain(RynImageWrapMode value);
void RynImageWrapMode_release(RynImageWrapMode value);

#ifdef __cplusplus
}
#endif
