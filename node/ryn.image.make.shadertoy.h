/**
 * Make Image with Shadertoy: renders a Shadertoy-style fragment program into an image of the requested size and
 * depth. The program is either classic (a `main` that colours gl_FragColor, GLSL 1.20) or Shadertoy's own (a
 * `mainImage`, GLSL ES 3.00 language); see ryn.image.make.shadertoy.dialect.h.
 *
 * Ports: 0 refresh; 1 fragmentShader (RynText); 2 GlobalTime (RynReal); 3..6 Channel0..Channel3 (RynImage);
 * 7 width, 8 height (RynInteger); 9 colorDepth; 10 mousePosition (RynPoint2d); 11 mouseIsPressed (RynBoolean);
 * 12 frameTime, 13 frameRate, 14 firstFrameTime (RynReal); 15 shaderImage (RynImage output).
 *
 * In the Shadertoy dialect a channel holding a cube map (GL_TEXTURE_CUBE_MAP) is a samplerCube: the shader is
 * rebuilt when a channel changes between a cube map and a 2D image.
 *
 * With a frame rate above 0, frame n is the one whose frameTime is firstFrameTime + n / frameRate, and frames are
 * 1 / frameRate apart (as a renderer that knows its frames sets them); otherwise frames are counted from the
 * program's build and timed by the change of GlobalTime since the previous frame.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>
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
    RynPoint2d lastClickPixel;  ///< where the last press began; (0, 0) before any
    bool mouseWasPressed;
    bool clickIsNew;            ///< the press began with this frame
    bool hasFrameUniforms;      ///< the program has more than ShaderHeader declares: iTime, iFrame, ...
    bool isMainImage;           ///< the program is in the Shadertoy dialect
    unsigned cubeChannels;      ///< bit N: the shader declares iChannelN a samplerCube
    int64_t framesSinceBuild;   ///< frames drawn with the current shader
    RynReal previousFrameTime;  ///< GlobalTime of the previous frame drawn, when framesSinceBuild > 0
};

/// The frame uniforms of one frame.
struct ryn_image_make_shadertoy_frame {
    int32_t index;  ///< iFrame
    RynReal delta;  ///< iTimeDelta, seconds
    RynReal rate;   ///< iFrameRate, frames per second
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
                                                 RynBoolean mouseIsPressed, bool mouseIsPressedEvent, RynReal frameTime,
                                                 RynReal frameRate, RynReal firstFrameTime, RynImage *shaderImage);
/// Releases the shader; the caller still holds (and later releases) the instance data.
void ryn_image_make_shadertoy__nodeInstanceFini(void **instanceData);

/// The iDate uniform for `when` in local time: (year, month 1...12, day of month, seconds since local midnight);
/// zero if the time can't be converted. Exposed for tests.
RynPoint4d ryn_image_make_shadertoy__dateUniform(time_t when);
/// The iDate uniform of a program in Shadertoy's dialect, as Shadertoy gives it: (year, month 0...11, day of month,
/// seconds since local midnight with their fraction) for `when` + `nanoseconds`; zero if the time can't be
/// converted. Exposed for tests.
RynPoint4d ryn_image_make_shadertoy__shadertoyDateUniform(time_t when, long nanoseconds);
/// The iMouse uniform of a program in Shadertoy's dialect, from the mouse state the last event left: (x, y) of the
/// mouse in pixels; (x, y) of the click, positive while the button is down (y only on the frame the press began),
/// negated once it is up; all zero before the first press. Exposed for tests.
RynPoint4d ryn_image_make_shadertoy__shadertoyMouseUniform(const struct ryn_image_make_shadertoy_instanceData *instance,
                                                           RynBoolean mouseIsPressed);
/// The frame uniforms for a frame drawn at `globalTime` (see the ports above); doesn't change the instance.
/// Exposed for tests.
struct ryn_image_make_shadertoy_frame ryn_image_make_shadertoy__frameUniforms(
    const struct ryn_image_make_shadertoy_instanceData *instance, RynReal globalTime, RynReal frameTime,
    RynReal frameRate, RynReal firstFrameTime);
/// The largest width and height the node draws: the least of the renderer's limit and this GL's texture and viewport
/// limits. Exposed for tests.
RynInteger ryn_image_make_shadertoy__maximumSide(void);

#ifdef __cplusplus
}
#endif
