/**
 * Make Image with Shadertoy: renders a Shadertoy-style fragment program (a `main` that colours gl_FragColor from
 * gl_FragCoord and the iResolution, iGlobalTime, iMouse, iChannel0..3, iChannelResolution and iDate uniforms) into an
 * image of the requested size and depth.
 *
 * Ports: 0 refresh; 1 fragmentShader (RynText); 2 GlobalTime (RynReal); 3..6 Channel0..Channel3 (RynImage);
 * 7 width, 8 height (RynInteger); 9 colorDepth; 10 mousePosition (RynPoint2d); 11 mouseIsPressed (RynBoolean);
 * 12 shaderImage (RynImage output).
 */
#pragma once

#include <stdbool.h>
#include <time.h>

#include "RynBoolean.h"
#include "RynImage.h"
#include "RynImageColorDepth.h"
#include "RynInteger.h"
#include "RynPoint2d.h"
#include "RynPoint4d.h"
#include "RynReal.h"
#include "RynShader.h"
#include "RynText.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const char *const ryn_image_make_shadertoy__moduleDetails;

/// Declares the Shadertoy uniforms; prepended to the user's program, and ends so that compiler messages count lines
/// from the user's first line.
extern const char *const ShaderHeader;
extern const char *const shadertoyVertexShader;

/// The node's state. The record is a heap block; `shader` holds one retain.
struct ryn_image_make_shadertoy_instanceData {
    RynShader shader;
    RynPoint2d mousePixel;
    RynPoint2d clickPixel;
    bool mouseWasPressed;
};

/// Returns new instance data (count 0, the caller retains it) holding a shader built from `fragmentShader`
/// (not retained; may be null, which leaves the shader without a program).
void *ryn_image_make_shadertoy__nodeInstanceInit(RynText fragmentShader);
/// Sets the uniforms from the inputs and writes a newly rendered image, or null, to `*shaderImage`. The caller
/// retains the new value and releases the one it replaced.
void ryn_image_make_shadertoy__nodeInstanceEvent(void **instanceData, RynText fragmentShader, bool fragmentShaderEvent,
                                                 RynReal GlobalTime, RynImage Channel0, RynImage Channel1,
                                                 RynImage Channel2, RynImage Channel3, RynInteger width,
                                                 RynInteger height, RynImageColorDepth colorDepth,
                                                 RynPoint2d mousePosition, bool mousePositionEvent,
                                                 RynBoolean mouseIsPressed, bool mouseIsPressedEvent,
                                                 RynImage *shaderImage);
/// Releases the shader; the caller still holds (and later releases) the instance data.
void ryn_image_make_shadertoy__nodeInstanceFini(void **instanceData);

/// The iDate uniform for `when` in local time: (year, month 1...12, day of month, seconds since local midnight);
/// zero if the time can't be converted. Exposed for tests.
RynPoint4d ryn_image_make_shadertoy__dateUniform(time_t when);
/// The largest width and height the node draws: the least of the renderer's limit and this GL's texture and viewport
/// limits. Exposed for tests.
RynInteger ryn_image_make_shadertoy__maximumSide(void);

#ifdef __cplusplus
}
#endif
