// Make Image with Shadertoy.
#include "ryn.image.make.shadertoy.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "RynGlContext.h"
#include "RynHeap.h"
#include "RynImageRenderer.h"
#include "RynLog.h"
#include "ryn.image.make.shadertoy.dialect.h"

extern "C" const char *const ryn_image_make_shadertoy__moduleDetails =
    "{ \"title\" : \"Make Image with Shadertoy\", "
    "\"keywords\" : [ \"opengl\", \"glsl\", \"scenegraph\", \"graphics\", \"lighting\", \"lit\", \"lighted\", "
    "\"Blinn\", \"Phong\", \"Lambert\", \"tone\", \"chroma\" ], "
    "\"version\" : \"2.1.0\", "
    "\"dependencies\" : [ ], "
    "\"node\" : { \"exampleCompositions\" : [ \"AnimateConcentricCircles.ryn\" ], \"isDeprecated\" : true } }";

// Ends with a line directive so that the compiler numbers the user's first line 1 in its messages.
extern "C" const char *const ShaderHeader =
    "#version 120\n"
    "uniform vec3 iResolution;\n"
    "uniform float iGlobalTime;\n"
    "uniform vec4 iMouse;\n"
    "uniform float iChannelTime[4];\n"
    "uniform vec3 iChannelResolution[4];\n"
    "uniform sampler2D iChannel0;\n"
    "uniform sampler2D iChannel1;\n"
    "uniform sampler2D iChannel2;\n"
    "uniform sampler2D iChannel3;\n"
    "uniform vec4 iDate;\n"
    "const float iSampleRate = 44100;\n"
    "#line 0\n";

// The renderer's quad is already in clip space.
extern "C" const char *const shadertoyVertexShader =
    "#version 120\n"
    "attribute vec4 position;\n"
    "void main()\n"
    "{\n"
    "\tgl_Position = position;\n"
    "}\n";

namespace {

using InstanceData = ryn_image_make_shadertoy_instanceData;

const char *const shaderName = "Shadertoy Fragment Shader";
const char *const channelNames[4] = {"iChannel0", "iChannel1", "iChannel2", "iChannel3"};
const char *const channelResolutionNames[4] = {"iChannelResolution[0]", "iChannelResolution[1]",
                                               "iChannelResolution[2]", "iChannelResolution[3]"};
// Where the click is while the mouse is up.
const RynPoint2d releasedClickPixel = {-420, -285};

InstanceData *instanceOf(void **instanceData) {
    RynAssert(instanceData && *instanceData);
    return static_cast<InstanceData *>(*instanceData);
}

// Frame rate of the first frame after a build, when nothing says otherwise: Shadertoy's usual one.
constexpr RynReal nominalFrameRate = 60;

// Gives the instance data a new shader (holding one retain) of `fragmentShader` in its dialect; a null text leaves
// it without a program. Drops nothing: the caller releases any previous shader first. Frames count afresh.
void buildShader(InstanceData *instance, RynText fragmentShader, unsigned cubeChannels) {
    instance->shader = RynShader_make(shaderName);
    RynShader_retain(instance->shader);
    instance->framesSinceBuild = 0;
    instance->cubeChannels = cubeChannels;
    instance->isMainImage = false;
    // The output always keeps an alpha channel, whatever the uniforms say.
    instance->shader->isTransparent = true;
    if (fragmentShader) {
        instance->isMainImage = ryn::shadertoy::dialectOf(fragmentShader) == ryn::shadertoy::Dialect::mainImage;
        const std::string source = ryn::shadertoy::fragmentSource(fragmentShader, cubeChannels);
        // A classic program under the plain header has none of the newer uniforms: they cost it nothing.
        instance->hasFrameUniforms = source.compare(0, strlen(ShaderHeader), ShaderHeader) != 0;
        RynShader_addSource(instance->shader, RynMesh_IndividualTriangles, shadertoyVertexShader, nullptr,
                            source.c_str());
        // The vertex stage passes the quad through; only a discard (the word anywhere, to be safe) leaves a pixel
        // unwritten.
        instance->shader->coversEveryPixel = source.find("discard") == std::string::npos;
        // A Shadertoy program's generated main() writes the copy's output; a classic one's gl_FragColor goes to every
        // draw buffer, unless it writes gl_FragData instead (the word anywhere, to be safe).
        instance->shader->writesColorTwice = instance->isMainImage || source.find("gl_FragData") == std::string::npos;
    }
}

// The system's coordinates (x −1…1, y ±height/width) to pixels counted from the bottom left, as gl_FragCoord counts
// them. Both sizes positive.
RynPoint2d pixelOf(RynPoint2d position, RynInteger width, RynInteger height) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float aspect = h / w;
    return RynPoint2d_make((position.x + 1) / 2 * w, (position.y + aspect) / (2 * aspect) * h);
}

// The mouse's two-state machine: a press records where it began; while up, the click sits at a fixed point off the
// image and the mouse keeps its last pixel.
void updateMouse(InstanceData *instance, RynPoint2d mousePosition, RynBoolean mouseIsPressed, RynInteger width,
                 RynInteger height) {
    if (mouseIsPressed) {
        // Without a positive size there's no pixel to map to (the mapping would divide by zero and leave NaN in
        // iMouse for later frames): keep the last one.
        if (width > 0 && height > 0) instance->mousePixel = pixelOf(mousePosition, width, height);
        instance->clickIsNew = !instance->mouseWasPressed;
        if (!instance->mouseWasPressed) {
            instance->mouseWasPressed = true;
            instance->clickPixel = instance->lastClickPixel = instance->mousePixel;
        }
    } else {
        instance->clickIsNew = false;
        instance->clickPixel = releasedClickPixel;
        instance->mouseWasPressed = false;
    }
}

// Whether the size can be drawn; a size that can't is logged, except a zero side, which simply means no image.
bool isDrawableSize(RynInteger width, RynInteger height) {
    if (width < 0 || height < 0) {
        RynLog(__FILE__, __LINE__, __func__,
               "Error: Can't make a %" PRId64 "x%" PRId64 " image: the width and height can't be negative.", width,
               height);
        return false;
    }
    if (width == 0 || height == 0) return false;
    // Checked here on the 64-bit values: the GL layer takes narrower sizes and the driver rejects what's beyond its
    // limits.
    const RynInteger maximum = ryn_image_make_shadertoy__maximumSide();
    if (width > maximum || height > maximum) {
        RynLog(__FILE__, __LINE__, __func__,
               "Error: Can't make a %" PRId64 "x%" PRId64 " image: at most %" PRId64 " pixels a side.", width, height,
               maximum);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

RynPoint4d ryn_image_make_shadertoy__dateUniform(time_t when) {
    struct tm local {};
    if (!localtime_r(&when, &local)) return RynPoint4d_make(0, 0, 0, 0);
    return RynPoint4d_make(static_cast<float>(local.tm_year + 1900), static_cast<float>(local.tm_mon + 1),
                           static_cast<float>(local.tm_mday),
                           static_cast<float>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec));
}

RynPoint4d ryn_image_make_shadertoy__shadertoyDateUniform(time_t when, long nanoseconds) {
    struct tm local {};
    if (!localtime_r(&when, &local)) return RynPoint4d_make(0, 0, 0, 0);
    // Months from 0 and seconds with their fraction, as the browser's clock gives them to Shadertoy's programs.
    const double seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + nanoseconds / 1e9;
    return RynPoint4d_make(static_cast<float>(local.tm_year + 1900), static_cast<float>(local.tm_mon),
                           static_cast<float>(local.tm_mday), static_cast<float>(seconds));
}

RynPoint4d ryn_image_make_shadertoy__shadertoyMouseUniform(const InstanceData *instance, RynBoolean mouseIsPressed) {
    const RynPoint2d click = instance->lastClickPixel;
    // 0 - v rather than -v: no click stays (0, 0), not negative zeros.
    if (!mouseIsPressed)
        return RynPoint4d_make(instance->mousePixel.x, instance->mousePixel.y, 0 - click.x, 0 - click.y);
    return RynPoint4d_make(instance->mousePixel.x, instance->mousePixel.y, click.x,
                           instance->clickIsNew ? click.y : 0 - click.y);
}

ryn_image_make_shadertoy_frame ryn_image_make_shadertoy__frameUniforms(const InstanceData *instance, RynReal globalTime,
                                                                       RynReal frameTime, RynReal frameRate,
                                                                       RynReal firstFrameTime) {
    ryn_image_make_shadertoy_frame frame{};
    if (frameRate > 0 && std::isfinite(frameRate)) {
        const double index = std::round((frameTime - firstFrameTime) * frameRate);
        // iFrame is a GLSL int.
        frame.index = std::isfinite(index) ? static_cast<int32_t>(std::clamp(index, -2147483648.0, 2147483647.0)) : 0;
        frame.delta = 1 / frameRate;
        frame.rate = frameRate;
        return frame;
    }
    frame.index = static_cast<int32_t>(std::min<int64_t>(instance->framesSinceBuild, INT32_MAX));
    frame.delta = instance->framesSinceBuild > 0 ? globalTime - instance->previousFrameTime : 1 / nominalFrameRate;
    frame.rate = frame.delta > 0 ? 1 / frame.delta : 0;
    return frame;
}

RynInteger ryn_image_make_shadertoy__maximumSide(void) {
    // The GL limits don't change for the life of the context: read once. Two first callers may both read them, which
    // is harmless; a once-guard instead could deadlock against a caller that is inside a GL block.
    static std::atomic<RynInteger> known{0};  // 0 until read
    RynInteger maximum = known.load(std::memory_order_relaxed);
    if (maximum) return maximum;
    GLint textureSize = 0, viewportSize[2] = {0, 0};
    RynGlContext_perform([&](RynGlContext) {
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSize);
        glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewportSize);
    });
    maximum = 65535;  // the renderer's own limit
    // Without a context the limits stay unknown; the renderer then fails (and logs) by itself.
    for (GLint limit : {textureSize, viewportSize[0], viewportSize[1]})
        if (limit > 0) maximum = std::min<RynInteger>(maximum, limit);
    known.store(maximum, std::memory_order_relaxed);
    return maximum;
}

// Returns a new block (count 0) that the caller retains; `fragmentShader` stays the caller's.
void *ryn_image_make_shadertoy__nodeInstanceInit(RynText fragmentShader) {
    auto *instance = static_cast<InstanceData *>(calloc(1, sizeof(InstanceData)));
    RynAssert(instance);
    RynRegisterF(instance, free, "ryn.image.make.shadertoy", 78, "nodeInstanceInit", "instance");
    buildShader(instance, fragmentShader, 0);
    return instance;
}

// The inputs stay the caller's (the shader retains the channel images it is given). The new image in *shaderImage
// (count 0, or null) is the caller's to retain; the previous one there is the caller's to release.
void ryn_image_make_shadertoy__nodeInstanceEvent(void **instanceData, RynText fragmentShader, bool fragmentShaderEvent,
                                                 RynReal GlobalTime, RynImage Channel0, RynImage Channel1,
                                                 RynImage Channel2, RynImage Channel3, RynInteger width,
                                                 RynInteger height, RynImageColorDepth colorDepth,
                                                 RynPoint2d mousePosition, bool mousePositionEvent,
                                                 RynBoolean mouseIsPressed, bool mouseIsPressedEvent, RynReal frameTime,
                                                 RynReal frameRate, RynReal firstFrameTime, RynImage *shaderImage) {
    InstanceData *instance = instanceOf(instanceData);
    const RynImage channels[4] = {Channel0, Channel1, Channel2, Channel3};
    // A null channel keeps the kind of the last image.
    unsigned cubeChannels = instance->cubeChannels;
    for (unsigned i = 0; i < 4; ++i)
        if (channels[i])
            cubeChannels = channels[i]->glTextureTarget == GL_TEXTURE_CUBE_MAP ? cubeChannels | 1u << i
                                                                               : cubeChannels & ~(1u << i);
    // A new text rebuilds the shader even when unchanged; the GL layer's cache spares recompiling its stages.
    if (fragmentShader && (fragmentShaderEvent || (instance->isMainImage && cubeChannels != instance->cubeChannels))) {
        RynShader_release(instance->shader);
        buildShader(instance, fragmentShader, cubeChannels);
    }
    RynShader shader = instance->shader;

    RynShader_setUniform_RynReal(shader, "iGlobalTime", GlobalTime);
    if (instance->hasFrameUniforms) {
        // A uniform the program doesn't have is skipped at the draw.
        RynShader_setUniform_RynReal(shader, "iTime", GlobalTime);
        const ryn_image_make_shadertoy_frame frame =
            ryn_image_make_shadertoy__frameUniforms(instance, GlobalTime, frameTime, frameRate, firstFrameTime);
        RynShader_setUniform_RynInteger(shader, "iFrame", frame.index);
        RynShader_setUniform_RynReal(shader, "iTimeDelta", frame.delta);
        RynShader_setUniform_RynReal(shader, "iFrameRate", frame.rate);
        RynShader_setUniform_RynReal(shader, "iSampleRate", 44100);
    }
    RynShader_setUniform_RynPoint3d(shader, "iResolution",
                                    RynPoint3d_make(static_cast<float>(width), static_cast<float>(height), 1));

    updateMouse(instance, mousePosition, mouseIsPressed, width, height);
    RynShader_setUniform_RynPoint4d(shader, "iMouse",
                                    instance->isMainImage
                                        ? ryn_image_make_shadertoy__shadertoyMouseUniform(instance, mouseIsPressed)
                                        : RynPoint4d_make(instance->mousePixel.x, instance->mousePixel.y,
                                                          instance->clickPixel.x, instance->clickPixel.y));

    // A null channel sets nothing: the shader keeps the last image (and resolution) it was given.
    for (int i = 0; i < 4; ++i) {
        if (!channels[i]) continue;
        RynShader_setUniform_RynPoint3d(shader, channelResolutionNames[i],
                                        RynPoint3d_make(static_cast<float>(channels[i]->pixelsWide),
                                                        static_cast<float>(channels[i]->pixelsHigh), 1));
        RynShader_setUniform_RynImage(shader, channelNames[i], channels[i]);
    }

    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    RynShader_setUniform_RynPoint4d(shader, "iDate",
                                    instance->isMainImage
                                        ? ryn_image_make_shadertoy__shadertoyDateUniform(now.tv_sec, now.tv_nsec)
                                        : ryn_image_make_shadertoy__dateUniform(now.tv_sec));

    *shaderImage = isDrawableSize(width, height) ? RynImageRenderer_render(shader, static_cast<uint64_t>(width),
                                                                           static_cast<uint64_t>(height), colorDepth)
                                                 : nullptr;
    if (*shaderImage) {
        ++instance->framesSinceBuild;
        instance->previousFrameTime = GlobalTime;
    }
}

void ryn_image_make_shadertoy__nodeInstanceFini(void **instanceData) {
    InstanceData *instance = instanceOf(instanceData);
    RynShader_release(instance->shader);
    instance->shader = nullptr;
}

}  // extern "C"
