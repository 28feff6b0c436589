// Receiving another process's image in a host that embeds Ryn: into the host's texture, or drawn onto the host's
// framebuffer pixel for pixel.
#include <cinttypes>
#include <vector>

#include "RynGlPool.h"
#include "RynGlShader.h"
#include "RynGlTexturePool.h"
#include "RynImagePrivate.h"
#include "RynIoSurfacePool.h"
#include "RynLog.h"
#include "RynShader.h"

namespace {

/// What interprocess JSON names: a shared surface and its size. Everything in it is outside input.
struct SurfaceJson {
    uint32_t id = 0;
    unsigned int pixelsWide = 0;
    unsigned int pixelsHigh = 0;
};

/// Reads the three members; false if one is missing or out of range (an ID of 32 bits, sizes of 1 to 65535).
bool readSurfaceJson(json_object *json, SurfaceJson &surface) {
    json_object *id = nullptr, *wide = nullptr, *high = nullptr;
    if (!json_object_object_get_ex(json, "ioSurface", &id) || !json_object_object_get_ex(json, "pixelsWide", &wide) ||
        !json_object_object_get_ex(json, "pixelsHigh", &high))
        return false;
    const int64_t idValue = json_object_get_int64(id), wideValue = json_object_get_int64(wide),
                  highValue = json_object_get_int64(high);
    if (idValue <= 0 || idValue > UINT32_MAX || wideValue <= 0 || wideValue > 65535 || highValue <= 0 ||
        highValue > 65535)
        return false;
    surface = {static_cast<uint32_t>(idValue), static_cast<unsigned int>(wideValue),
               static_cast<unsigned int>(highValue)};
    return true;
}

/// Opens the surface, validated before any pixel is read (RynIoSurface_lookup), and of the size the JSON gives.
RynIoSurfaceRef lookUp(const SurfaceJson &json) {
    RynIoSurfaceRef surface = RynIoSurface_lookup(json.id);
    if (!surface) {
        RynLog("RynImage", __LINE__, __func__, "Error: IOSurfaceLookup(%" PRIu32 ") failed.", json.id);
        return nullptr;
    }
    if (RynIoSurface_getWidth(surface) != json.pixelsWide || RynIoSurface_getHeight(surface) != json.pixelsHigh) {
        RynLog("RynImage", __LINE__, __func__, "Error: Shared surface %u is %ux%u, not the %ux%u its JSON gives.",
               json.id, RynIoSurface_getWidth(surface), RynIoSurface_getHeight(surface), json.pixelsWide,
               json.pixelsHigh);
        RynIoSurface_release(surface);
        return nullptr;
    }
    return surface;
}

/// Hands the surface to the caller through `outIoSurface`, or, when the caller gave no place for it, signals and
/// releases it here.
void handOver(RynIoSurfaceRef surface, RynIoSurfaceRef *outIoSurface) {
    if (outIoSurface) {
        *outIoSurface = surface;
    } else if (surface) {
        RynIoSurfacePool_signal(surface);
        RynIoSurface_release(surface);
    }
}

/// Copies the surface's pixels into the rectangle texture bound now, as GL_RGBA storage of the surface's size. GL
/// can't bind the shared memory itself here, so this stands in for binding the surface to the texture. Inside a GL
/// block.
bool specifyFromSurface(RynIoSurfaceRef surface) {
    const unsigned int width = RynIoSurface_getWidth(surface), height = RynIoSurface_getHeight(surface);
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    if (!RynIoSurface_copyPixels(surface, pixels.data(), static_cast<size_t>(width) * 4)) {
        RynLog("RynImage", __LINE__, __func__, "Error in CGLTexImageIOSurface2D(): %s",
               "the shared surface's pixels couldn't be read");
        return false;
    }
    _RGL();  // someone else's pending error mustn't pass for ours
    GLint unpackBuffer = 0, alignment = 4, rowLength = 0;
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                 GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        RynLog("RynImage", __LINE__, __func__, "Error in CGLTexImageIOSurface2D(): GL error %d",
               static_cast<int>(error));
        return false;
    }
    return true;
}

/**
 * The resolve routine's GL objects: a vertex array holding the quad (two triangles of x, y, s, t), and a program that
 * samples a rectangle texture at `receiveTextureOffsetAndSize.xy + coordinate × receiveTextureOffsetAndSize.zw`.
 * Made once per process in the shared context, never freed.
 */
struct ResolveRoutine {
    GLuint vertexArray = 0;
    GLuint buffer = 0;
    RynGlProgram program{};
    GLint offsetAndSize = -1;
};

const float quadPositionsAndTextureCoordinates[24] = {
    -1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1, -1, 1, 0, 1, 1, -1, 1, 0,
};

const char *const vertexSource120 = R"(#version 120
attribute vec2 position;
attribute vec2 textureCoordinate;
varying vec2 fragmentTextureCoordinate;
void main() {
    gl_Position = vec4(position, 0.0, 1.0);
    fragmentTextureCoordinate = textureCoordinate;
})";
const char *const fragmentSource120 = R"(#version 120
uniform sampler2DRect receiveTexture;
uniform vec4 receiveTextureOffsetAndSize;
varying vec2 fragmentTextureCoordinate;
void main() {
    gl_FragColor = texture2DRect(receiveTexture,
                                 receiveTextureOffsetAndSize.xy + fragmentTextureCoordinate * receiveTextureOffsetAndSize.zw);
})";
const char *const vertexSource150 = R"(#version 150
in vec2 position;
in vec2 textureCoordinate;
out vec2 fragmentTextureCoordinate;
void main() {
    gl_Position = vec4(position, 0.0, 1.0);
    fragmentTextureCoordinate = textureCoordinate;
})";
const char *const fragmentSource150 = R"(#version 150
uniform sampler2DRect receiveTexture;
uniform vec4 receiveTextureOffsetAndSize;
in vec2 fragmentTextureCoordinate;
out vec4 FragColor;
void main() {
    FragColor = texture(receiveTexture,
                        receiveTextureOffsetAndSize.xy + fragmentTextureCoordinate * receiveTextureOffsetAndSize.zw);
})";

// Guarded by the once-token in resolveRoutine(); read-only afterwards.
RynDispatchOnce resolveRoutineMade;
ResolveRoutine routine;

/// The routine's objects, made with the first context given. Inside a GL block.
const ResolveRoutine &resolveRoutine(RynGlContext context) {
    RynDispatch_once(&resolveRoutineMade, [context] {
        const bool core = RynGlContext_isOpenGL32Core(context);
        glGenVertexArraysAPPLE(1, &routine.vertexArray);
        glBindVertexArrayAPPLE(routine.vertexArray);
        glGenBuffers(1, &routine.buffer);
        glBindBuffer(GL_ARRAY_BUFFER, routine.buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof quadPositionsAndTextureCoordinates, quadPositionsAndTextureCoordinates,
                     GL_STATIC_DRAW);
        RynGlPool_logVRAMAllocated(sizeof quadPositionsAndTextureCoordinates);

        // The GL layer's caches compile and link, and log the compiler's messages.
        GLuint vertex = RynGlShader_use(context, GL_VERTEX_SHADER, core ? vertexSource150 : vertexSource120, nullptr);
        GLuint fragment =
            RynGlShader_use(context, GL_FRAGMENT_SHADER, core ? fragmentSource150 : fragmentSource120, nullptr);
        if (vertex && fragment)
            routine.program = RynGlProgram_use(context, "RynImage resolve", vertex, 0, fragment, 0, 1, nullptr);
        if (routine.program.programName) {
            const GLuint program = routine.program.programName;
            const GLint position = glGetAttribLocation(program, "position");
            const GLint textureCoordinate = glGetAttribLocation(program, "textureCoordinate");
            const GLint receiveTexture = RynGlProgram_getUniformLocation(routine.program, "receiveTexture");
            routine.offsetAndSize = RynGlProgram_getUniformLocation(routine.program, "receiveTextureOffsetAndSize");
            if (position != -1) {
                glEnableVertexAttribArray(static_cast<GLuint>(position));
                glVertexAttribPointer(static_cast<GLuint>(position), 2, GL_FLOAT, GL_FALSE, 16, nullptr);
            }
            if (textureCoordinate != -1) {
                glEnableVertexAttribArray(static_cast<GLuint>(textureCoordinate));
                glVertexAttribPointer(static_cast<GLuint>(textureCoordinate), 2, GL_FLOAT, GL_FALSE, 16,
                                      reinterpret_cast<const void *>(8));
            }
            glUseProgram(program);
            glUniform1i(receiveTexture, 0);
            glUseProgram(0);
        }
        glBindVertexArrayAPPLE(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    });
    return routine;
}

/**
 * Draws the surface into the bound framebuffer's viewport pixel for pixel: centred horizontally, at the bottom (the
 * top when flipped). Inside a GL block.
 */
bool drawOntoFramebuffer(RynGlContext context, RynIoSurfaceRef surface, unsigned int width, unsigned int height,
                         bool flip) {
    const ResolveRoutine &objects = resolveRoutine(context);
    if (!objects.program.programName) return false;
    glBindVertexArrayAPPLE(objects.vertexArray);
    const GLuint texture =
        RynGlTexturePool_use(context, RynGlTexturePool_IOSurface, GL_TEXTURE_RECTANGLE, GL_RGBA,
                             static_cast<uint16_t>(width), static_cast<uint16_t>(height), GL_BGRA, surface);
    if (!texture) {
        RynLog("RynImage", __LINE__, __func__, "Error: Couldn't allocate texture.");
        _RGL();
        glBindVertexArrayAPPLE(0);
        return false;
    }
    RynGlTexture_retain(texture, nullptr, nullptr);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    // Pixel for pixel: the sample points lie a twentieth of a pixel from texel edges, where linear filtering would
    // blend neighbours. (The pool gives the texture its linear filtering back when it hands it out again.)
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glUseProgram(objects.program.programName);

    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const float viewportWide = static_cast<float>(viewport[2]), viewportHigh = static_cast<float>(viewport[3]);
    glUniform4f(objects.offsetAndSize, (static_cast<float>(width) - 0.9f - viewportWide) * 0.5f,
                flip ? viewportHigh : 0, viewportWide, flip ? -viewportHigh : viewportHigh);
    glDrawArrays(GL_TRIANGLES, 0, 6);

    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    RynGlTexture_release(RynGlTexturePool_IOSurface, GL_TEXTURE_RECTANGLE, GL_RGBA, static_cast<uint16_t>(width),
                         static_cast<uint16_t>(height), texture);
    glUseProgram(0);
    glBindVertexArrayAPPLE(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The current program changed behind the shaders' back.
    RynShader_resetContext(context);
    return true;
}

}  // namespace

extern "C" {

GLuint RynImage_resolveInterprocessJsonUsingTextureProvider(json_object *json, RynImage_TextureProvider provider,
                                                            void *providerContext, unsigned int *outPixelsWide,
                                                            unsigned int *outPixelsHigh,
                                                            RynIoSurfaceRef *outIoSurface) {
    if (outIoSurface) *outIoSurface = nullptr;
    SurfaceJson parsed;
    if (!provider || !readSurfaceJson(json, parsed)) return 0;
    if (outPixelsWide) *outPixelsWide = parsed.pixelsWide;
    if (outPixelsHigh) *outPixelsHigh = parsed.pixelsHigh;
    const GLuint texture = provider(parsed.pixelsWide, parsed.pixelsHigh, providerContext);
    if (!texture) return 0;

    RynIoSurfaceRef surface = lookUp(parsed);
    RynGlContext_perform([&](RynGlContext) {
        glBindTexture(GL_TEXTURE_RECTANGLE, texture);
        if (surface) specifyFromSurface(surface);
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        glFlushRenderAPPLE();
    });
    // The provider's texture, also when the surface couldn't be had: the caller checks the surface.
    handOver(surface, outIoSurface);
    return texture;
}

bool RynImage_resolveInterprocessJsonUsingClientTexture(json_object *json, GLuint clientTextureName,
                                                        unsigned int clientWidth, unsigned int clientHeight,
                                                        RynIoSurfaceRef *outIoSurface) {
    if (outIoSurface) *outIoSurface = nullptr;
    SurfaceJson parsed;
    if (!clientTextureName || !clientWidth || !clientHeight || !readSurfaceJson(json, parsed)) return false;
    RynIoSurfaceRef surface = lookUp(parsed);
    if (!surface) return false;

    bool resolved = false;
    RynGlContext_perform([&](RynGlContext context) {
        if (parsed.pixelsWide == clientWidth && parsed.pixelsHigh == clientHeight) {
            glBindTexture(GL_TEXTURE_RECTANGLE, clientTextureName);
            resolved = specifyFromSurface(surface);
            glBindTexture(GL_TEXTURE_RECTANGLE, 0);
            glFlushRenderAPPLE();
            return;
        }
        RynShader_resetContext(context);
        glBindTexture(GL_TEXTURE_RECTANGLE, clientTextureName);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, static_cast<GLsizei>(clientWidth),
                     static_cast<GLsizei>(clientHeight), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, clientTextureName, 0);
        glViewport(0, 0, static_cast<GLsizei>(clientWidth), static_cast<GLsizei>(clientHeight));
        resolved = drawOntoFramebuffer(context, surface, parsed.pixelsWide, parsed.pixelsHigh, false);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, 0, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glFlushRenderAPPLE();
    });
    handOver(surface, outIoSurface);
    return resolved;
}

bool RynImage_resolveInterprocessJsonOntoFramebuffer(json_object *json, RynGlContext context, bool flip) {
    SurfaceJson parsed;
    if (!readSurfaceJson(json, parsed)) return false;
    RynIoSurfaceRef surface = lookUp(parsed);
    if (!surface) return false;
    bool drawn = false;
    RynGlContext_perform([&](RynGlContext current) {
        drawn = drawOntoFramebuffer(current, surface, parsed.pixelsWide, parsed.pixelsHigh, flip);
    });
    RynIoSurfacePool_signal(surface);
    RynIoSurface_release(surface);
    return drawn;
}

}  // extern "C"
