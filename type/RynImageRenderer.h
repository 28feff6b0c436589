/**
 * RynImageRenderer: turns a shader into a new image by drawing one quad over the whole of a fresh texture of the
 * requested size and colour depth. Every generated image is made here (solid colours, copies, the Shadertoy node's
 * output); an internal entry also draws into a rectangle texture, a caller's texture or a shared surface.
 *
 * What a shader must offer: a triangle program with a vec4 attribute "position" (and optionally a vec4
 * "textureCoordinate", running 0…1 across the output). The renderer sets, where the program has them,
 * "projectionMatrix", "cameraMatrixInverse" and "modelviewMatrix" (identity), "useFisheyeProjection" (0),
 * "aspectRatio" (width ÷ height) and "viewportSize" (width, height); every other uniform is the shader's own.
 *
 * One framebuffer, vertex array and quad buffer serve every draw of the process; they are made at the first draw.
 * Any thread may draw: each draw is one RynGlContext_perform block (inline when called from inside one).
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "RynImage.h"
#include "RynImageColorDepth.h"
#include "RynShader.h"

#ifdef __cplusplus
extern "C" {
#endif

/// A renderer handle carries no state: the handle is always null and RynImageRenderer_draw ignores it.
typedef void *RynImageRenderer;

/// Describes the module (a constant JSON text).
extern const char *const RynImageRenderer__moduleDetails;

/// Returns the (null) handle.
RynImageRenderer RynImageRenderer_make(void);

/**
 * Returns a new image (count 0) of the shader's drawing: GL_TEXTURE_2D, pixelsWide × pixelsHigh, the internal format
 * of `colorDepth` with an alpha channel unless the shader is opaque (RynShader_isOpaque). Null if a size is 0 or above
 * 65535 (without touching GL), or if the draw fails (logged). The shader stays the caller's.
 *
 * In a process that hands its images over as 8-bit surfaces (RynIoSurfacePool_getPublishedPixelFormat), an image
 * deeper than 8 bits with an alpha channel, of a shader that writes its colour to a second draw buffer
 * (`writesColorTwice`), comes with an 8-bit copy of the picture drawn in the same pass (`eightBitCopyName`): the
 * hand-over reads that copy as it is instead of converting the image in a pass of its own, which at 1080p costs about
 * a third of the software GL's drawing. The copy's colours are the shader's rounded once to 8 bits (a conversion of a
 * half-float image rounds them twice, which gives one more or less in some channels).
 */
RynImage RynImageRenderer_render(RynShader shader, uint64_t pixelsWide, uint64_t pixelsHigh,
                                 RynImageColorDepth colorDepth);
/// RynImageRenderer_render; `renderer` is ignored.
RynImage RynImageRenderer_draw(RynImageRenderer renderer, RynShader shader, uint64_t pixelsWide, uint64_t pixelsHigh,
                               RynImageColorDepth colorDepth);

/**
 * Draws the shader into, in this order of precedence: a shared surface of the pool (`toIOSurface`; the surface is
 * published and kept reserved until a receiver signals it, and its ID is returned), the caller's `targetTexture`
 * (GL_TEXTURE_RECTANGLE when `toRectangleTexture`, else GL_TEXTURE_2D; left untouched on failure), or a new pooled
 * texture (a rectangle one when `toRectangleTexture`), whose name is returned and which the caller owns. The
 * internal format chosen for the output goes to `internalFormatOut` when it isn't null. 0 on failure (a size 0 or
 * above 65535, no texture, no usable program, a framebuffer GL can't draw into), logged where the shader isn't to
 * blame already.
 */
GLuint RynImageRenderer_draw_internal(RynShader shader, uint64_t pixelsWide, uint64_t pixelsHigh,
                                      RynImageColorDepth colorDepth, bool toIOSurface, bool toRectangleTexture,
                                      GLuint targetTexture, GLenum *internalFormatOut);

/// Gives the process-wide framebuffer, vertex array and quad buffer back; registered to run when the composition
/// finally stops. A later draw makes them again.
void RynImageRenderer_fini(void);

#ifdef __cplusplus
}
#endif
