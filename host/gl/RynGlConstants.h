/**
 * Names of GL enumerants, for messages and cache keys.
 */
#pragma once

#include "RynGl.h"

#ifdef __cplusplus
extern "C" {
#endif

/// Returns a new heap text (the caller frees it) naming `constant`, such as "GL_BGRA". Where several GL
/// names share a value, the name the image and shader code use is given ("GL_RGBA16F_ARB"). 0 gives
/// "GL_NONE"; a value not covered gives "(unknown: 0x%x)". Returns null only when out of memory.
char *RynGl_stringForConstant(GLenum constant);

#ifdef __cplusplus
}
#endif
