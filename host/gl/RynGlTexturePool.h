/**
 * The texture pool: texture names recycled by description (mode, target, internal format, size). Free textures are
 * kept within RynGlIdleLimits (by default 8 of one description, 64 and 64 MiB in all, idle for 5 seconds at most).
 *
 * All functions may be called from any thread. RynGlTexturePool_use issues GL calls and must run inside
 * a RynGlContext_perform block; RynGlTexturePool_disuse may be called anywhere (textures the pool
 * doesn't keep are deleted in a block of its own).
 */
#pragma once

#include <stdint.h>

#include "RynGl.h"
#include "RynGlContext.h"
#include "RynGlIdleLimits.h"
#include "RynIoSurface.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    /// A texture name; the caller specifies its storage.
    RynGlTexturePool_NameOnly = 0,
    /// A texture with storage of the given description (contents undefined).
    RynGlTexturePool_Allocate = 1,
    /// A rectangle texture holding a copy of a shared surface's pixels (see RynIoSurface.h).
    RynGlTexturePool_IOSurface = 2,
} RynGlTexturePool_AllocationMode;

/// Returns a texture name of that description, recycled or new; 0 on failure. The pool gives up the
/// name to the caller until RynGlTexturePool_disuse (or RynGlTexture_release) hands it back.
/// Textures come with linear filtering and edge clamping. With RynGlTexturePool_IOSurface, `surface`
/// must be a surface of exactly `width` x `height` and `target` GL_TEXTURE_RECTANGLE; its pixels are
/// copied in (the caller keeps its surface reference). `format` is the base format of the storage.
GLuint RynGlTexturePool_use(RynGlContext context, RynGlTexturePool_AllocationMode mode, GLenum target,
                            GLenum internalFormat, uint16_t width, uint16_t height, GLenum format,
                            RynIoSurfaceRef surface);

/// Takes the texture back into the pool under that description. Handing back a name that is already in
/// the pool is a broken invariant and aborts.
void RynGlTexturePool_disuse(RynGlTexturePool_AllocationMode mode, GLenum target, GLenum internalFormat, uint16_t width,
                             uint16_t height, GLuint name);

/// Deletes every texture the pool holds (not those handed out). For shutdown and tests.
void RynGlTexturePool_flush(void);

/// How many textures the pool holds now (for tests and diagnostics).
unsigned long RynGlTexturePool_countHeld(void);

/// The storage of the textures the pool holds now, in bytes (for tests and diagnostics).
unsigned long long RynGlTexturePool_getHeldBytes(void);

/// For tests and benchmarks: the limits on free textures; setting them releases what they no longer allow.
RynGlIdleLimits RynGlTexturePool__getIdleLimits(void);
void RynGlTexturePool__setIdleLimits(RynGlIdleLimits limits);
RynGlIdleLimits RynGlTexturePool__getDefaultIdleLimits(void);

#ifdef __cplusplus
}
#endif
