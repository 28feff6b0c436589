/**
 * The OpenGL headers as Ryn uses them: desktop OpenGL (compatibility profile) with every entry point
 * declared, plus the mapping of Apple-only calls onto their plain forms, so that code written against
 * the Apple names builds and behaves the same here:
 *
 * - glFlushRenderAPPLE → glFlush.
 * - The APPLE vertex-array calls → the core vertex-array-object calls.
 * - Client storage (GL_UNPACK_CLIENT_STORAGE_APPLE) → an ordinary upload: setting that pixel-store
 *   parameter does nothing (GL here would reject it with GL_INVALID_ENUM and leave a pending error).
 *
 * Every GL call must run inside a RynGlContext_perform block (RynGlContext.h).
 */
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#ifdef __cplusplus
extern "C" {
#endif

/// glPixelStorei, except that GL_UNPACK_CLIENT_STORAGE_APPLE is accepted and ignored.
void RynGl__pixelStorei(GLenum parameter, GLint value);

#ifdef __cplusplus
}
#endif

#define glFlushRenderAPPLE glFlush
#define glGenVertexArraysAPPLE glGenVertexArrays
#define glBindVertexArrayAPPLE glBindVertexArray
#define glDeleteVertexArraysAPPLE glDeleteVertexArrays
#define glIsVertexArrayAPPLE glIsVertexArray
#define glPixelStorei(parameter, value) RynGl__pixelStorei(parameter, value)
