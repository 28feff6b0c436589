#include "RynImageRenderer.h"

#include <cinttypes>
#include <cstdlib>

#include "RynCompositionState.h"
#include "RynGlConstants.h"
#include "RynGlPool.h"
#include "RynGlTexturePool.h"
#include "RynIoSurfacePool.h"
#include "RynLog.h"

extern "C" const char *const RynImageRenderer__moduleDetails =
    "{ \"title\" : \"RynImageRenderer\", "
    "\"dependencies\" : [ \"RynImage\", \"RynImageColorDepth\", \"RynShader\", \"RynGlContext\", \"RynGlPool\", "
    "\"OpenGL.framework\" ] }";

namespace {

// Four positions (x, y, z, w), then four texture coordinates (s, t, p, q) at byte 64: a triangle strip over the
// whole viewport.
const float quadData[32] = {
    -1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1,  //
    0,  0,  0, 0, 1, 0,  0, 0, 0,  1, 0, 0, 1, 1, 0, 0,
};
const unsigned long quadBytes = sizeof quadData;
static_assert(sizeof quadData == 128, "the quad buffer holds 32 floats");

const float unityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

/**
 * The GL objects every draw shares. Container objects (framebuffer, vertex array) belong to the context that made
 * them, which is always the process's one context. Read and written only inside RynGlContext_perform blocks, which
 * run one at a time: that is their lock.
 */
struct RendererGlobal {
    bool made = false;
    GLuint framebuffer = 0;
    GLuint vertexArray = 0;
    GLuint quadBuffer = 0;
};
RendererGlobal global;

// Makes the shared objects if they aren't there (the first draw, or the first after RynImageRenderer_fini). Returns
// whether it made them, so that the caller registers the shutdown. Inside a GL block.
bool makeGlobal(RynGlContext context) {
    if (global.made) return false;
    glGenVertexArraysAPPLE(1, &global.vertexArray);
    glBindVertexArrayAPPLE(global.vertexArray);
    global.quadBuffer = RynGlPool_use(context, RynGlPool_ArrayBuffer, quadBytes);
    RynGlPool_retain(global.quadBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, global.quadBuffer);
    glBufferSubData(GL_ARRAY_BUFFER, 0, quadBytes, quadData);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArrayAPPLE(0);
    glFlushRenderAPPLE();
    glGenFramebuffers(1, &global.framebuffer);
    global.made = true;
    return true;
}

void setMatrix(const RynGlProgram &program, const char *name) {
    GLint location = RynGlProgram_getUniformLocation(program, name);
    if (location != -1) glUniformMatrix4fv(location, 1, GL_FALSE, unityMatrix);
}

// Draws the quad with the activated program into the bound framebuffer. Inside a GL block.
void drawQuad(const RynGlProgram &program, GLint position, GLint textureCoordinate, uint64_t pixelsWide,
              uint64_t pixelsHigh) {
    glBindVertexArrayAPPLE(global.vertexArray);
    setMatrix(program, "projectionMatrix");
    setMatrix(program, "cameraMatrixInverse");
    setMatrix(program, "modelviewMatrix");
    GLint location = RynGlProgram_getUniformLocation(program, "useFisheyeProjection");
    if (location != -1) glUniform1i(location, 0);
    location = RynGlProgram_getUniformLocation(program, "aspectRatio");
    if (location != -1) glUniform1f(location, static_cast<float>(pixelsWide) / static_cast<float>(pixelsHigh));
    location = RynGlProgram_getUniformLocation(program, "viewportSize");
    if (location != -1) glUniform2f(location, static_cast<float>(pixelsWide), static_cast<float>(pixelsHigh));

    glBindBuffer(GL_ARRAY_BUFFER, global.quadBuffer);
    glEnableVertexAttribArray(static_cast<GLuint>(position));
    glVertexAttribPointer(static_cast<GLuint>(position), 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    if (textureCoordinate != -1) {
        glEnableVertexAttribArray(static_cast<GLuint>(textureCoordinate));
        glVertexAttribPointer(static_cast<GLuint>(textureCoordinate), 4, GL_FLOAT, GL_FALSE, 16,
                              reinterpret_cast<const void *>(64));
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    if (textureCoordinate != -1) glDisableVertexAttribArray(static_cast<GLuint>(textureCoordinate));
    glDisableVertexAttribArray(static_cast<GLuint>(position));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArrayAPPLE(0);
}

}  // namespace

extern "C" {

RynImageRenderer RynImageRenderer_make(void) {
    return nullptr;
}

}  // extern "C"

namespace {

/// Whether this draw makes an 8-bit copy beside the image (RynImageRenderer_render).
bool drawsEightBitCopy(RynShader shader, GLenum baseFormat, RynImageColorDepth colorDepth, bool toPoolTexture) {
    // An 8-bit image converts by a plain copy already.
    const uint32_t published = RynIoSurfacePool_getPublishedPixelFormat();
    return toPoolTexture && shader && shader->writesColorTwice && baseFormat == GL_BGRA &&
           colorDepth != RynImageColorDepth_8 &&
           (published == RynIoSurface_pixelFormatRgba8Upright || published == RynIoSurface_pixelFormatBgra8);
}

/// Attaches a pooled 8-bit texture of the size as the framebuffer's second colour buffer and draws into both; 0 (and
/// nothing attached) when there's none or the framebuffer can't take it. Inside a GL block, the framebuffer bound.
GLuint attachEightBitCopy(RynGlContext context, GLenum target, uint16_t width, uint16_t height) {
    const GLuint copy =
        RynGlTexturePool_use(context, RynGlTexturePool_Allocate, target, GL_RGBA8, width, height, GL_RGBA, nullptr);
    if (!copy) return 0;
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, target, copy, 0);
    const GLenum both[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, both);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return copy;
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, target, 0, 0);
    RynGlTexturePool_disuse(RynGlTexturePool_Allocate, target, GL_RGBA8, width, height, copy);
    return 0;
}

/// Undoes attachEightBitCopy's attachment; with `giveBack` the copy goes back to its pool too.
void detachEightBitCopy(GLuint copy, GLenum target, uint16_t width, uint16_t height, bool giveBack) {
    if (!copy) return;
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, target, 0, 0);
    if (giveBack) RynGlTexturePool_disuse(RynGlTexturePool_Allocate, target, GL_RGBA8, width, height, copy);
}

/// RynImageRenderer_draw_internal, and through `eightBitCopyOut` (when not null) the 8-bit copy it drew beside a new
/// pooled texture, or 0; the caller owns both.
GLuint draw(RynShader shader, uint64_t pixelsWide, uint64_t pixelsHigh, RynImageColorDepth colorDepth, bool toIOSurface,
            bool toRectangleTexture, GLuint targetTexture, GLenum *internalFormatOut, GLuint *eightBitCopyOut) {
    if (eightBitCopyOut) *eightBitCopyOut = 0;
    if (!pixelsWide || !pixelsHigh) return 0;
    // The pools take 16-bit sizes: a larger request would be filed under a size it doesn't have.
    if (pixelsWide > 65535 || pixelsHigh > 65535) {
        RynLog("RynImageRenderer", __LINE__, __func__,
               "Error: Can't draw %" PRIu64 "x%" PRIu64 " pixels (at most 65535 a side).", pixelsWide, pixelsHigh);
        return 0;
    }
    const uint16_t width = static_cast<uint16_t>(pixelsWide), height = static_cast<uint16_t>(pixelsHigh);

    GLuint result = 0;
    bool madeGlobal = false;
    RynGlContext_perform([&](RynGlContext context) {
        madeGlobal = makeGlobal(context);
        glViewport(0, 0, width, height);

        const GLenum baseFormat = RynShader_isOpaque(shader) ? GL_BGR : GL_BGRA;
        const GLenum target = toIOSurface || toRectangleTexture ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D;
        const GLenum internalFormat = RynImageColorDepth_getGlInternalFormat(baseFormat, colorDepth);
        if (internalFormatOut) *internalFormatOut = internalFormat;

        RynIoSurfaceRef surface = nullptr;
        GLuint texture = 0;
        if (toIOSurface)
            surface = RynIoSurfacePool_use(context, width, height, &texture);
        else if (targetTexture)
            texture = targetTexture;
        else
            texture = RynGlTexturePool_use(context, RynGlTexturePool_Allocate, target, internalFormat, width, height,
                                           baseFormat, nullptr);
        if (!texture) return;

        glBindFramebuffer(GL_FRAMEBUFFER, global.framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, texture, 0);
        GLuint copy = 0;

        // Gives the output back after a failure: the surface and a pool texture to their pools, the caller's
        // texture untouched.
        auto fail = [&] {
            detachEightBitCopy(copy, target, width, height, true);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, 0, 0);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            if (surface) {
                RynIoSurfacePool_disuse(surface, false);
            } else if (!targetTexture) {
                RynGlTexture_retain(texture, nullptr, nullptr);
                RynGlTexture_release(RynGlTexturePool_Allocate, target, internalFormat, width, height, texture);
            }
        };

        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            char *format = RynGl_stringForConstant(internalFormat);
            RynLog("RynImageRenderer", __LINE__, __func__,
                   "Error: Can't draw into a %s texture (framebuffer status %#x).", format, status);
            free(format);
            fail();
            return;
        }
        if (eightBitCopyOut && drawsEightBitCopy(shader, baseFormat, colorDepth, !toIOSurface && !targetTexture))
            copy = attachEightBitCopy(context, target, width, height);
        // A pooled texture holds an earlier picture: pixels the shader leaves alone must come out transparent. One
        // that writes every pixel needn't be cleared, which the software GL does on the processor (at 4K, 66 MB of
        // half floats a frame).
        if (!shader || !shader->coversEveryPixel) {
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }

        GLint position = -1, textureCoordinate = -1;
        if (!RynShader_getAttributeLocations(shader, RynMesh_IndividualTriangles, context, &position, nullptr, nullptr,
                                             nullptr, &textureCoordinate) ||
            position == -1) {
            RynLog("RynImageRenderer", __LINE__, __func__, "Error: Failed to get attribute locations.");
            fail();
            return;
        }
        RynGlProgram program{};
        if (!RynShader_activate(shader, RynMesh_IndividualTriangles, context, &program)) {
            RynLog("RynImageRenderer", __LINE__, __func__, "Shader activation failed.");
            fail();
            return;
        }
        drawQuad(program, position, textureCoordinate, pixelsWide, pixelsHigh);
        RynShader_deactivate(shader, RynMesh_IndividualTriangles, context);

        detachEightBitCopy(copy, target, width, height, false);
        if (copy) *eightBitCopyOut = copy;
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, 0, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (surface) {
            result = RynIoSurfacePool_getId(surface);
            // Published now, and kept out of reuse until the receiving side signals.
            RynIoSurfacePool_disuse(surface, true);
        } else {
            result = texture;
        }
        glFlushRenderAPPLE();
    });
    if (madeGlobal) RynAddCompositionFiniCallback(RynImageRenderer_fini);
    return result;
}

}  // namespace

extern "C" {

GLuint RynImageRenderer_draw_internal(RynShader shader, uint64_t pixelsWide, uint64_t pixelsHigh,
                                      RynImageColorDepth colorDepth, bool toIOSurface, bool toRectangleTexture,
                                      GLuint targetTexture, GLenum *internalFormatOut) {
    return draw(shader, pixelsWide, pixelsHigh, colorDepth, toIOSurface, toRectangleTexture, targetTexture,
                internalFormatOut, nullptr);
}

RynImage RynImageRenderer_render(RynShader shader, uint64_t pixelsWide, uint64_t pixelsHigh,
                                 RynImageColorDepth colorDepth) {
    if (!pixelsWide || !pixelsHigh) return nullptr;
    GLenum internalFormat = 0;
    GLuint copy = 0;
    GLuint texture = draw(shader, pixelsWide, pixelsHigh, colorDepth, false, false, 0, &internalFormat, &copy);
    if (!texture) return nullptr;
    RynImage image = RynImage_make(texture, internalFormat, pixelsWide, pixelsHigh);
    if (copy && image) {
        // The image's own from here: released with it.
        RynGlTexture_retain(copy, nullptr, nullptr);
        image->eightBitCopyName = copy;
    } else if (copy) {
        RynGlTexturePool_disuse(RynGlTexturePool_Allocate, GL_TEXTURE_2D, GL_RGBA8, static_cast<uint16_t>(pixelsWide),
                                static_cast<uint16_t>(pixelsHigh), copy);
    }
    return image;
}

RynImage RynImageRenderer_draw(RynImageRenderer renderer, RynShader shader, uint64_t pixelsWide, uint64_t pixelsHigh,
                               RynImageColorDepth colorDepth) {
    return RynImageRenderer_render(shader, pixelsWide, pixelsHigh, colorDepth);
}

void RynImageRenderer_fini(void) {
    RynGlContext_perform([](RynGlContext) {
        if (!global.made) return;
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        RynGlPool_release(RynGlPool_ArrayBuffer, quadBytes, global.quadBuffer);
        glDeleteVertexArraysAPPLE(1, &global.vertexArray);
        glDeleteFramebuffers(1, &global.framebuffer);
        global = RendererGlobal{};
    });
}

}  // extern "C"
