// Helpers for the shader tests (private to tests/type): a framebuffer of our own to draw into, and draws that give a
// shader what a renderer gives it. Use them inside RynGlContext_perform.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "RynGl.h"
#include "RynGlContext.h"
#include "RynGlTexturePool.h"
#include "RynShader.h"

namespace ryn::test {

/// A framebuffer drawing into a pooled texture of the given size and internal format, bound (with its viewport) for
/// its lifetime and cleared to transparent black.
class ShaderTestFramebuffer {
public:
    ShaderTestFramebuffer(RynGlContext context, uint16_t width, uint16_t height, GLenum internalFormat = GL_RGBA8)
        : width(width), height(height), internalFormat(internalFormat) {
        texture = RynGlTexturePool_use(context, RynGlTexturePool_Allocate, GL_TEXTURE_2D, internalFormat, width, height,
                                       GL_BGRA, nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glViewport(0, 0, width, height);
        clear(0, 0, 0, 0);
    }
    ~ShaderTestFramebuffer() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        RynGlTexturePool_disuse(RynGlTexturePool_Allocate, GL_TEXTURE_2D, internalFormat, width, height, texture);
    }
    ShaderTestFramebuffer(const ShaderTestFramebuffer &) = delete;
    ShaderTestFramebuffer &operator=(const ShaderTestFramebuffer &) = delete;

    void clear(float r, float g, float b, float a) {
        glClearColor(r, g, b, a);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    /// The pixel at (x, y), counted from the bottom left, as RGBA bytes.
    std::array<int, 4> pixel(int x, int y) const {
        std::array<uint8_t, 4> rgba{};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    /// The pixel at (x, y) as floats (for float framebuffers).
    std::array<float, 4> pixelFloat(int x, int y) const {
        std::array<float, 4> rgba{};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, rgba.data());
        return rgba;
    }

    /// The pixel whose centre has texture coordinate (s, t) when a draw covers the viewport.
    std::array<int, 4> pixelAt(float s, float t) const {
        return pixel(static_cast<int>(s * width), static_cast<int>(t * height));
    }

    GLuint texture = 0;
    GLuint framebuffer = 0;
    bool complete = false;
    const uint16_t width, height;
    const GLenum internalFormat;
};

/// Expects every channel within `tolerance` of `expected` (0–255 values).
inline void expectPixel(const std::array<int, 4> &actual, const std::array<int, 4> &expected, int tolerance = 2) {
    for (int i = 0; i < 4; ++i)
        EXPECT_LE(std::abs(actual[i] - expected[i]), tolerance)
            << "channel " << i << ": " << actual[i] << " vs " << expected[i] << " (pixel " << actual[0] << ", "
            << actual[1] << ", " << actual[2] << ", " << actual[3] << ")";
}

/// A byte of a colour channel as an 8-bit framebuffer stores it.
inline int toByte(double value) {
    return static_cast<int>(std::lround(std::fmin(std::fmax(value, 0.), 1.) * 255));
}

/// One vertex as the renderer hands it over: a position and a texture coordinate.
struct ShaderTestVertex {
    float position[4];
    float textureCoordinate[4];
};

/// The quad covering the viewport, texture coordinates 0…1, as a triangle strip.
inline std::vector<ShaderTestVertex> viewportQuad() {
    return {{{-1, -1, 0, 1}, {0, 0, 0, 0}},
            {{1, -1, 0, 1}, {1, 0, 0, 0}},
            {{-1, 1, 0, 1}, {0, 1, 0, 0}},
            {{1, 1, 0, 1}, {1, 1, 0, 0}}};
}

/**
 * Draws `vertices` as `primitive` with the shader's program for `mode`, as a renderer would: identity matrices, no
 * fisheye, the viewport's aspect ratio and size, `primitiveHalfSize` for widened points and lines, then the shader's
 * own uniforms. Returns false (drawing nothing) when the shader can't be activated.
 */
inline bool drawWithShader(RynGlContext context, RynShader shader, RynMesh_ElementAssemblyMethod mode,
                           const std::vector<ShaderTestVertex> &vertices, GLenum primitive,
                           float primitiveHalfSize = 0.5f) {
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int position = -1, textureCoordinate = -1;
    if (!RynShader_getAttributeLocations(shader, mode, context, &position, nullptr, nullptr, nullptr,
                                         &textureCoordinate))
        return false;
    RynGlProgram program;
    if (!RynShader_activate(shader, mode, context, &program)) return false;

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (const char *matrix : {"projectionMatrix", "cameraMatrixInverse", "modelviewMatrix"}) {
        GLint location = RynGlProgram_getUniformLocation(program, matrix);
        if (location >= 0) glUniformMatrix4fv(location, 1, GL_FALSE, identity);
    }
    GLint location = RynGlProgram_getUniformLocation(program, "useFisheyeProjection");
    if (location >= 0) glUniform1i(location, 0);
    location = RynGlProgram_getUniformLocation(program, "aspectRatio");
    if (location >= 0) glUniform1f(location, static_cast<float>(viewport[2]) / static_cast<float>(viewport[3]));
    location = RynGlProgram_getUniformLocation(program, "viewportSize");
    if (location >= 0) glUniform2f(location, static_cast<float>(viewport[2]), static_cast<float>(viewport[3]));
    location = RynGlProgram_getUniformLocation(program, "primitiveHalfSize");
    if (location >= 0) glUniform1f(location, primitiveHalfSize);

    GLuint vertexArray = 0, buffer = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(ShaderTestVertex)), vertices.data(),
                 GL_STREAM_DRAW);
    glEnableVertexAttribArray(static_cast<GLuint>(position));
    glVertexAttribPointer(static_cast<GLuint>(position), 4, GL_FLOAT, GL_FALSE, sizeof(ShaderTestVertex), nullptr);
    if (textureCoordinate >= 0) {
        glEnableVertexAttribArray(static_cast<GLuint>(textureCoordinate));
        glVertexAttribPointer(static_cast<GLuint>(textureCoordinate), 4, GL_FLOAT, GL_FALSE, sizeof(ShaderTestVertex),
                              reinterpret_cast<const void *>(offsetof(ShaderTestVertex, textureCoordinate)));
    }
    glDrawArrays(primitive, 0, static_cast<GLsizei>(vertices.size()));
    if (textureCoordinate >= 0) glDisableVertexAttribArray(static_cast<GLuint>(textureCoordinate));
    glDisableVertexAttribArray(static_cast<GLuint>(position));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vertexArray);
    RynShader_deactivate(shader, mode, context);
    return true;
}

/// Draws the viewport quad with the shader's triangle program.
inline bool drawViewport(RynGlContext context, RynShader shader) {
    return drawWithShader(context, shader, RynMesh_IndividualTriangles, viewportQuad(), GL_TRIANGLE_STRIP);
}

/// Holds one retain of a shader for a test's scope.
class HeldShader {
public:
    explicit HeldShader(RynShader shader) : shader(shader) { RynShader_retain(shader); }
    ~HeldShader() { RynShader_release(shader); }
    HeldShader(const HeldShader &) = delete;
    HeldShader &operator=(const HeldShader &) = delete;
    operator RynShader() const { return shader; }
    RynShader operator->() const { return shader; }

    RynShader const shader;
};

/// Reads a float uniform's current value in `program` (activate the shader first).
inline std::vector<float> uniformFloats(RynGlProgram program, const std::string &name, int count) {
    std::vector<float> values(static_cast<size_t>(count), NAN);
    GLint location = RynGlProgram_getUniformLocation(program, name.c_str());
    if (location >= 0) glGetUniformfv(program.programName, location, values.data());
    return values;
}

inline std::vector<int> uniformInts(RynGlProgram program, const std::string &name, int count) {
    std::vector<int> values(static_cast<size_t>(count), -12345);
    GLint location = RynGlProgram_getUniformLocation(program, name.c_str());
    if (location >= 0) glGetUniformiv(program.programName, location, values.data());
    return values;
}

/// Expects no GL error pending (so that this test's GL use was valid), and clears what there is.
inline void expectNoGlError() {
    GLenum error = glGetError();
    EXPECT_EQ(error, static_cast<GLenum>(GL_NO_ERROR)) << "GL error 0x" << std::hex << error;
    while (error != GL_NO_ERROR)
        error = glGetError();
}

inline void deleteRectangleTexture(RynGlTextureDescription texture, void *) {
    RynGlContext_perform([&](RynGlContext) { glDeleteTextures(1, &texture.glTextureName); });
}

/// A new image (count 0) of a client-owned rectangle texture holding `width` × `height` BGRA pixels (rows bottom-up),
/// sampled without filtering.
inline RynImage makeRectangleImage(const std::vector<uint8_t> &bgra, GLsizei width = 2, GLsizei height = 2) {
    GLuint texture = 0;
    RynGlContext_perform([&](RynGlContext) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_RECTANGLE, texture);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    });
    return RynImage_makeClientOwnedGlTextureRectangle(texture, GL_RGBA, static_cast<uint64_t>(width),
                                                      static_cast<uint64_t>(height), deleteRectangleTexture, nullptr);
}

/// A source no other test compiles, so that the GL layer's caches can't answer for the compiler.
inline std::string uniqueSource(const std::string &source) {
    static int counter = 0;
    return source + "\n// test source " + std::to_string(++counter) + "\n";
}

}  // namespace ryn::test
