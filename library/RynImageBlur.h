/**
 * RynImageBlur: blurs an image with a chosen kernel shape: a separable two-pass blur, a blur along one direction, a
 * zoom or rotation blur about a centre, and a disc blur. Each may be scaled per pixel by a mask image (its lightness:
 * black keeps the image sharp, white blurs fully) and may enlarge the image so the blur can spread past its edges.
 * Results are new images of the input's colour depth, rendered through RynImageRenderer.
 *
 * A blur object is a heap value (RynHeap.h; count 0 when made) holding two shaders. Its shaders keep uniform values
 * between calls, so one blur object must not be used by two threads at once; RynImage_blur makes its own per call.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "RynImage.h"
#include "RynPoint2d.h"
#include "RynShader.h"

#ifdef __cplusplus
extern "C" {
#endif

/// The blur object's record.
typedef struct RynImageBlurObject {
    RynShader blurShader;      ///< "Blur Shader": weighted samples along a line (or an arc); retained
    RynShader discBlurShader;  ///< "Disc Blur Shader": samples over a disc; retained
} * RynImageBlur;

/// The kernel's shape (32 bits).
typedef enum
#ifdef __cplusplus
    : uint32_t
#endif
{ RynBlurShape_Gaussian = 0,
  RynBlurShape_Linear = 1,
  RynBlurShape_Box = 2,
  RynBlurShape_Disc = 3,
} RynBlurShape;

/// How a radial blur spreads: outwards from the centre (zoom) or around it (rotation).
typedef enum { RynBlurDispersion_Zoom = 0, RynBlurDispersion_Rotation = 1 } RynBlurDispersion;

/// Which way a one-sided blur samples: forward, backward, or both.
typedef enum {
    RynBlurDirection_Forward = 0,
    RynBlurDirection_Backward = 1,
    RynBlurDirection_Both = 2
} RynBlurDirection;

/// Describes the module (a constant JSON text).
extern const char *const RynImageBlur__moduleDetails;

/// Returns a new blur object (count 0) with both shaders made and retained.
RynImageBlur RynImageBlur_make(void);

/**
 * The kernel's weights as a new one-row image (count 0) of 32-bit float luminance, weight 0 (the centre) first; its
 * width is the weight count (at most 16384). Null when there are no weights: a count of 0 (the linear and box kernels
 * of a negative radius), or a radius that isn't finite.
 */
RynImage RynImageBlur_calculateWeights(RynBlurShape shape, double radius);

// The blurs below return a new image (count 0), or `image` itself (not retained, not copied) when `image` is null,
// the radius is below 0.0001 or not a number, or the kernel has no weights; null when rendering fails. `mask` may be
// null. `quality` (0…1) below 1 strides through the weights and below 0.75 adds jitter to hide the gaps.
// `expandBounds` grows the output by the kernel's reach on every side, so the blur spreads past the edges into
// transparency. The output takes the input's wrap mode. The caller keeps its own retain on `image` and `mask`: the
// blur holds them only during the call.

/// Blurs in two passes, horizontally then vertically; the disc shape draws one pass over a disc instead.
RynImage RynImageBlur_blur(RynImageBlur blur, RynImage image, RynImage mask, RynBlurShape shape, double radius,
                           double quality, bool expandBounds);
/// Blurs along the angle (degrees, counterclockwise from +x), to both sides when `symmetric`, else backward only.
RynImage RynImageBlur_blurDirectionally(RynImageBlur blur, RynImage image, RynImage mask, RynBlurShape shape,
                                        bool symmetric, bool expandBounds, double radius, double quality, double angle);
/// Blurs towards and away from `center` (zoom) or around it (rotation), in the system's coordinates (x −1…1).
RynImage RynImageBlur_blurRadially(RynImageBlur blur, RynImage image, RynImage mask, RynBlurShape shape,
                                   RynBlurDispersion dispersion, RynBlurDirection direction, RynPoint2d center,
                                   double radius, double quality, bool expandBounds);

/// A Gaussian two-pass blur of `radius` pixels at full quality, without mask or growth, with a blur object of its own.
RynImage RynImage_blur(RynImage image, double radius);

#ifdef __cplusplus
}
#endif
