/**
 * Compiled shader objects, cached by source, and linked programs, cached by their shader objects.
 *
 * All functions may be called from any thread; those that compile, link or look up make GL calls and
 * must run inside a RynGlContext_perform block. Cached shader objects and programs live as long as the
 * process (they belong to the caches; callers never delete them).
 */
#pragma once

#include <stdint.h>

#include "RynGl.h"
#include "RynGlContext.h"
#include "RynShaderIssues.h"

#ifdef __cplusplus
extern "C" {
#endif

/// Opaque: a program's uniform-location cache.
typedef struct RynGlUniformLocations RynGlUniformLocations;

/// A linked program and its uniform-location cache; program name 0 means "not linked".
typedef struct {
    GLuint programName;
    RynGlUniformLocations *uniformLocations;
} RynGlProgram;

/**
 * Returns a compiled shader object of `type` (GL_VERTEX_SHADER, GL_GEOMETRY_SHADER_EXT, GL_FRAGMENT_SHADER)
 * for exactly `source`, compiling it the first time. `include(...)` lines are expanded first (see
 * RynGlSnippets.h). A geometry stage is compiled as GLSL 1.50 compatibility (its `#version` is raised
 * when lower): this GL has geometry shaders only from GLSL 1.50 on.
 *
 * On failure returns 0 and reports: with `issues`, each compiler message as an issue of the stage with
 * the line the compiler gave (or RynShaderIssues::NoLine); without, in the log. Failures aren't cached,
 * so a later call reports them again. Compiler warnings of a successful compile go to `issues`, or to
 * the log with debug logging on.
 */
GLuint RynGlShader_use(RynGlContext context, GLenum type, const char *source, RynShaderIssues *issues);

/**
 * Returns the program linked from these shader objects (geometry and fragment may be 0), linking it the
 * first time; `name` only labels messages. "position" is bound to attribute 0.
 *
 * With a geometry stage, `inputPrimitiveMode` (the mesh's element assembly method: 0–2 triangles, 3–4
 * lines, 5 points) and `expectedOutputPrimitiveCount` configure the stage where GL takes that
 * configuration from the program (EXT/ARB_geometry_shader4); otherwise the stage's own layout
 * qualifiers do (as in the trianglePoint and triangleLine snippets) and both are part of the cache key.
 * Without a fragment stage the program captures, by transform feedback (interleaved), those of the
 * outputs `outPosition`, `outNormal`, `outTangent`, `outBitangent`, `outTextureCoordinate` that the last
 * stage before rasterisation declares.
 *
 * On failure the program name is 0 and the linker's messages go to `issues` (stage
 * RynShaderIssues::Program) or the log.
 */
RynGlProgram RynGlProgram_use(RynGlContext context, const char *name, GLuint vertexShader, GLuint geometryShader,
                              GLuint fragmentShader, unsigned int inputPrimitiveMode,
                              unsigned int expectedOutputPrimitiveCount, RynShaderIssues *issues);

/// The location of the uniform `uniformName` in `program` (cached), −1 when the program has none.
GLint RynGlProgram_getUniformLocation(RynGlProgram program, const char *uniformName);

#ifdef __cplusplus
}
#endif
