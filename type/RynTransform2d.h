/**
 * RynTransform2d: a 2D transformation made of a translation, a counter-clockwise rotation in radians and a scale.
 * A plain value type: passed by value, retain and release do nothing. All functions are pure and reentrant.
 */
#pragma once

#include "RynPoint2d.h"
#include "RynReal.h"

#ifdef __cplusplus
extern "C" {
#endif

struct json_object;

typedef struct RynTransform2d {
    RynPoint2d translation;
    RynReal rotation;  ///< radians, counter-clockwise
    RynPoint2d scale;
} RynTransform2d;

extern const char *const RynTransform2d__moduleDetails;

RynTransform2d RynTransform2d_makeIdentity(void);
RynTransform2d RynTransform2d_make(RynPoint2d translation, RynReal rotation, RynPoint2d scale);

/// Reads "identity" or an object {"translation", "rotation", "scale"}; the value stays owned by the caller.
/// What can't be read yields the identity, or identity parts.
RynTransform2d RynTransform2d_makeFromJson(struct json_object *js);
/// Returns a new JSON value the caller releases: "identity" or an object.
struct json_object *RynTransform2d_getJson(RynTransform2d value);
/// Returns a new HTML text the caller frees.
char *RynTransform2d_getSummary(RynTransform2d value);
/// Parses `text` (borrowed, may be null) as JSON and reads it with RynTransform2d_makeFromJson.
RynTransform2d RynTransform2d_makeFromString(const char *text);
/// Returns a new text the caller frees: the plain JSON form.
char *RynTransform2d_getString(RynTransform2d value);
void RynTransform2d_retain(RynTransform2d value);
void RynTransform2d_release(RynTransform2d value);

#ifdef __cplusplus
}
#endif
