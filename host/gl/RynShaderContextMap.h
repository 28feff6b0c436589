/**
 * The process-wide record of which program a shader last made current on each GL context, so that a
 * shader can skip glUseProgram when its program is current already.
 *
 * Not guarded here: the shader module guards every access with its own lock.
 */
#pragma once

#include <map>

#include "RynGl.h"
#include "RynGlContext.h"

/// Context → program name last made current there by a shader (0: unknown, make it current again).
typedef std::map<RynGlContext, GLuint> RynShaderContextMap;

/// The process's one map; never destroyed.
RynShaderContextMap &RynShaderContextMap_get(void);
