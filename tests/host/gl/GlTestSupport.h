// Helpers for the GL layer's tests (private to tests/host/gl). Call them inside RynGlContext_perform.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "RynGl.h"
#include "RynGlContext.h"
#include "RynGlPool.h"
#include "RynGlTexturePool.h"

namespace ryn::test {

/// A framebuffer drawing into a pooled 8-bit RGBA texture of the given size, bound for its lifetime.
class TestFramebuffer {
public:
    TestFramebuffer(RynGlContext context, uint16_t width, uint16_t height) : width(width), height(height) {
        texture = RynGlTexturePool_use(context, RynGlTexturePool_Allocate, GL_TEXTURE_2D, GL_RGBA8, width, height,
                                       GL_BGRA, nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glViewport(0, 0, width, height);
    }
    ~TestFramebuffer() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        RynGlTexturePool_disuse(RynGlTexturePool_Allocate, GL_TEXTURE_2D, GL_RGBA8, width, height, texture);
    }

    /// The pixel at (x, y), counted from the bottom left, as RGBA bytes.
    std::array<uint8_t, 4> pixel(int x, int y) const {
        std::array<uint8_t, 4> rgba{};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    GLuint texture = 0;
    GLuint framebuffer = 0;
    bool complete = false;
    const uint16_t width, height;
};

/// Draws two triangles covering the viewport with `program`, whose attribute 0 is a vec4 position.
inline void drawFullViewport(RynGlContext context, GLuint program) {
    static const float quad[] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
    GLuint buffer = RynGlPool_use(context, RynGlPool_ArrayBuffer, sizeof quad);
    RynGlPool_retain(buffer);
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof quad, quad);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    glUseProgram(program);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glUseProgram(0);
    glDisableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vertexArray);
    RynGlPool_release(RynGlPool_ArrayBuffer, sizeof quad, buffer);
}

/// Asserts that a pixel matches within `tolerance` per channel.
inline void expectPixel(const std::array<uint8_t, 4> &actual, const std::array<uint8_t, 4> &expected,
                        int tolerance = 1) {
    for (int i = 0; i < 4; ++i)
        EXPECT_LE(std::abs(actual[i] - expected[i]), tolerance)
            << "channel " << i << ": " << int(actual[i]) << " vs " << int(expected[i]);
}

}  // namespace ryn::test
