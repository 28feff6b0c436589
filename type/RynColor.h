/**
 * RynColor: red, green, blue and straight (not premultiplied) alpha as single-precision floats, nominally
 * 0 to 1. A plain value type: it owns no heap data, so retain and release do nothing.
 *
 * Components are not clamped on input; only the functions that say so clamp (HSL input, 8-bit output).
 * All functions are pure and reentrant.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "RynList.h"

#ifdef __cplusplus
extern "C" {
#endif

struct json_object;

typedef struct RynColor {
    float r;
    float g;
    float b;
    float a;
} RynColor;

RYN_LIST_HANDLE(RynColor)

extern const char *const RynColor__moduleDetails;

RynColor RynColor_makeWithRGBA(float r, float g, float b, float a);

/// Reads every JSON form a colour arrives in (array, "#" hex text, "r, g, b, a" text, object); the value stays
/// owned by the caller. What can't be read yields zero components.
RynColor RynColor_makeFromJson(struct json_object *js);
/// Returns a new JSON object {"r", "g", "b", "a"} the caller releases.
struct json_object *RynColor_getJson(RynColor value);
/// Parses `text` (borrowed, may be null) as JSON and reads it with RynColor_makeFromJson.
RynColor RynColor_makeFromString(const char *text);
/// Returns a new text the caller frees: the plain JSON form.
char *RynColor_getString(RynColor value);
/// Returns a new HTML text the caller frees: a swatch and the four components.
char *RynColor_getShortSummary(RynColor value);
/// Returns a new HTML text the caller frees: a table of the normalized, 8-bit and hex forms.
char *RynColor_getSummary(RynColor value);
/// Returns a new registered text (reference count 0; the caller retains it): "#rrggbb" or "#rrggbbaa".
char *RynColor_getHex(RynColor value, bool includeAlpha);

/// The 8-bit form of one component: 255 at or above 1, the truncated 255 × c inside (0, 1), else 0 (NaN too).
uint8_t RynColor__to8Bit(float component);

RynColor RynColor_makeWithHSLA(double hue, double saturation, double lightness, double alpha);
void RynColor_getHSLA(RynColor value, double *hue, double *saturation, double *lightness, double *alpha);
double RynColor_getLightness(RynColor value);
RynColor RynColor_makeWithCMYKA(double cyan, double magenta, double yellow, double black, double alpha);
void RynColor_getCMYKA(RynColor value, double *cyan, double *magenta, double *yellow, double *black, double *alpha);
/// Brightness of the colour premultiplied by its alpha; `measure` picks the formula (0 to 8), anything else
/// gives the alpha.
double RynColor_brightness(RynColor value, int64_t measure);

/// The alpha-weighted mean colour with the mean alpha; transparent black when the alphas sum to (nearly) 0.
/// The list (may be null) stays the caller's.
RynColor RynColor_average(RynList_RynColor colors);
/// Whether the list has colours and every alpha is at least 1. The list (may be null) stays the caller's.
bool RynColor_areAllOpaque(RynList_RynColor colors);

bool RynColor_areEqual(RynColor a, RynColor b);
bool RynColor_areEqualWithinTolerance(RynColor a, RynColor b, float tolerance);
bool RynColor_isLessThan(RynColor a, RynColor b);

void RynColor_retain(RynColor value);
void RynColor_release(RynColor value);

#ifdef __cplusplus
}
#endif
