/**
 * The sender's shared-surface pool: surfaces (RynIoSurface.h), recycled by size, each with a rectangle texture of its
 * own once it is drawn into (RynIoSurfacePool_use with a texture asked for). The texture can't be bound to the shared
 * memory itself here, so the pool copies: drawing goes into the surface's texture, and handing the surface out
 * (RynIoSurfacePool_disuse with the quarantine flag) reads the texture back into the segment (8-bit BGRA, rows
 * bottom-up; RynGlTextureReadback.h) before any other process can learn its ID. A process whose receiver asked for
 * deeper frames (RYN_SURFACE_PIXEL_FORMAT=rgba16 or rgba32f in its environment, see
 * RynIoSurfacePool_getPublishedPixelFormat) publishes 16-bit or float RGBA instead, and one whose receiver asked for
 * upright frames (rgba8-upright) 8-bit RGBA with plain colours, top row first.
 *
 * A surface handed out stays out of reuse (quarantine) until a receiver signals that it has copied the
 * pixels. So that receivers that never signal can't exhaust shared memory, a surface quarantined for
 * more than 10 seconds, or beyond the 32 most recent ones, is destroyed (its segment unlinked; never
 * reused): a late receiver then fails to open it instead of reading another frame. Every segment the
 * process created is unlinked when it exits normally, and by RynIoSurfacePool_fini.
 *
 * Free surfaces (given back without quarantine, or signalled) are kept within RynGlIdleLimits: by default 4 of one
 * size, 16 and 64 MiB in all (a surface counts its segment and its texture), idle for 5 seconds at most; a timer
 * releases them even when the pool isn't used again.
 *
 * All functions may be called from any thread; those that touch textures enter RynGlContext_perform
 * themselves (inline when already inside a block).
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "RynGl.h"
#include "RynGlContext.h"
#include "RynGlIdleLimits.h"
#include "RynIoSurface.h"

#ifdef __cplusplus
extern "C" {
#endif

/// A surface of that size, in the published pixel format, for this process to draw into, and through `outTexture`
/// its rectangle texture (GL_RGBA8, or GL_RGBA16 for 16-bit surfaces, GL_RGBA32F for float ones). The pool keeps the
/// surface: give it back with RynIoSurfacePool_disuse. Null (and texture 0) on failure.
RynIoSurfaceRef RynIoSurfacePool_use(RynGlContext context, uint16_t width, uint16_t height, GLuint *outTexture);

/// The surface's system-wide ID, which a receiver passes to RynIoSurface_lookup; 0 for null.
uint32_t RynIoSurfacePool_getId(RynIoSurfaceRef surface);

/// Gives the surface back. With `quarantine` its texture's pixels are first published into the segment
/// and the surface is kept out of reuse until a receiver signals (or the quarantine ends as above);
/// without, it is free for reuse at once.
void RynIoSurfacePool_disuse(RynIoSurfaceRef surface, bool quarantine);

/// Gives the surface back published, like RynIoSurfacePool_disuse with `quarantine`, but with the pixels of
/// `texture` (GL_TEXTURE_2D or GL_TEXTURE_RECTANGLE, of the surface's size, with red, green and blue channels; any
/// depth) read back directly: an image already drawn needn't be drawn again into the surface's own texture.
void RynIoSurfacePool_disusePublishingTexture(RynIoSurfaceRef surface, GLenum target, GLuint texture);
/// RynIoSurfacePool_disusePublishingTexture with `eightBitCopy`, when not 0, a texture of the same target and size
/// that holds the same picture as 8-bit RGBA (drawn beside it): an 8-bit surface reads the copy as it is, with no
/// conversion; deeper surfaces read `texture` as usual.
void RynIoSurfacePool_disusePublishingTextures(RynIoSurfaceRef surface, GLenum target, GLuint texture,
                                               GLuint eightBitCopy);

/**
 * The pixel format this process publishes its surfaces in: RynIoSurface_pixelFormatRgba16 when the environment
 * variable RYN_SURFACE_PIXEL_FORMAT is "rgba16", RynIoSurface_pixelFormatRgba32f when it is "rgba32f" (a runner that
 * takes deeper frames starts its composition so), RynIoSurface_pixelFormatRgba8Upright when it is "rgba8-upright" (a
 * runner that writes the frames out as they come), else RynIoSurface_pixelFormatBgra8, as receivers that don't ask
 * expect. Read once.
 */
uint32_t RynIoSurfacePool_getPublishedPixelFormat(void);
/// For tests: changes the published pixel format (surfaces made before keep theirs).
void RynIoSurfacePool__setPublishedPixelFormat(uint32_t pixelFormat);

/// For the receiver, after copying the pixels: marks the surface received so its sender may reuse it.
/// Works on a looked-up surface and on one of this process's own.
void RynIoSurfacePool_signal(RynIoSurfaceRef surface);

/// Destroys every surface the pool holds (free or quarantined) and unlinks their segments; surfaces still
/// handed out are destroyed when given back. The pool stays usable.
void RynIoSurfacePool_fini(void);

/// For tests: changes the quarantine's time and count limits.
void RynIoSurfacePool__setQuarantineLimits(double seconds, unsigned long count);

/// For tests and diagnostics: the pool's surfaces by state (any pointer may be null).
void RynIoSurfacePool__getCounts(unsigned long *freeCount, unsigned long *quarantinedCount, unsigned long *inUseCount);

/// For tests and diagnostics: the bytes the free surfaces hold (segments and textures).
unsigned long long RynIoSurfacePool__getFreeBytes(void);

/// For tests and benchmarks: the limits on free surfaces; setting them releases what they no longer allow.
RynGlIdleLimits RynIoSurfacePool__getFreeLimits(void);
void RynIoSurfacePool__setFreeLimits(RynGlIdleLimits limits);
RynGlIdleLimits RynIoSurfacePool__getDefaultFreeLimits(void);

#ifdef __cplusplus
}
#endif
