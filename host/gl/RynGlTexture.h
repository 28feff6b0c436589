/**
 * Texture reference counting with client free callbacks, and facts about GL pixel formats.
 *
 * All functions may be called from any thread and make no GL calls of their own (a texture returned to
 * the pool may be deleted by the pool in a RynGlContext_perform block of its own).
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "RynGl.h"
#include "RynGlTexturePool.h"

#ifdef __cplusplus
extern "C" {
#endif

/// What a client free callback is told about its texture, in the image record's field order.
typedef struct {
    GLuint glTextureName;
    GLenum glInternalFormat;
    GLenum glTextureTarget;
    uint64_t pixelsWide;
    uint64_t pixelsHigh;
} RynGlTextureDescription;

/// Called when a client-owned texture's count returns to 0; the texture stays the client's.
typedef void (*RynGlTextureFreeCallback)(RynGlTextureDescription texture, void *freeContext);

/// Count + 1. A non-null `freeCallback` is remembered (with `freeContext`) for when the count returns to
/// 0; a later retain without a callback keeps it. Name 0 is ignored.
void RynGlTexture_retain(GLuint name, RynGlTextureFreeCallback freeCallback, void *freeContext);

/// Count − 1. At 0 the client callback, if one was registered, is called (on this thread, outside any
/// lock of this module) with the texture's description; otherwise the texture goes back to the pool
/// under the description given here. Releasing a texture whose count is 0 is a broken invariant and
/// aborts. Name 0 is ignored.
void RynGlTexture_release(RynGlTexturePool_AllocationMode mode, GLenum target, GLenum internalFormat, uint16_t width,
                          uint16_t height, GLuint name);

/// The count of `name` (0 when it isn't retained). For tests and diagnostics.
unsigned long RynGlTexture_getRetainCount(GLuint name);

/// The pixel type to use with an 8-bit-per-channel `format`: GL_UNSIGNED_INT_8_8_8_8_REV for GL_BGRA,
/// GL_UNSIGNED_SHORT for GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE otherwise.
GLenum RynGlTexture_getType(GLenum format);

/// Channels of a base or internal format (bytes per pixel at 8 bits per channel): 1 for red, luminance,
/// alpha, intensity and depth formats, 2 for luminance-alpha and red-green, 3 for RGB/BGR, 4 for RGBA/BGRA.
/// Formats not covered are logged and count as 4.
unsigned int RynGlTexture_getChannelCount(GLenum format);

/// Whether a base or internal format carries an alpha channel.
bool RynGlTexture_formatHasAlphaChannel(GLenum format);

#ifdef __cplusplus
}
#endif
