// Private to bench/: the bare baseline of the image benchmarks, the rings program drawn with plain EGL and GL
// calls into a GL_RGBA16F framebuffer of its own, with no Ryn code in between.
#pragma once

#include "RynBenchEglContext.h"
#include "render_rings.h"

namespace ryn::bench {

/// A context of its own on Mesa's surfaceless platform, with the program, a quad and a GL_RGBA16F framebuffer.
class BareFrame {
public:
    /// The program's one bare frame, made on first use and kept for the program's life (its GL objects die with the
    /// process); null if it couldn't be made.
    static BareFrame *shared() {
        static BareFrame *frame = [] {
            auto *made = new BareFrame;
            return made->make() ? made : nullptr;
        }();
        return frame;
    }

    bool make() {
        if (!egl.make()) return false;
        program = linkBareProgram(ryn::bench::shadertoyVertexSource, ryn::bench::ringsFragmentSource);
        if (!program) return false;
        resolution = glGetUniformLocation(program, "iResolution");
        time = glGetUniformLocation(program, "iGlobalTime");

        makeBareQuad(vertexArray, buffer);

        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, frameWidth, frameHeight, 0, GL_BGRA, GL_HALF_FLOAT, nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    // RynGlContext_perform leaves no context current on this thread, so each run makes this one current again.
    bool makeCurrent() { return egl.makeCurrent(); }

    void draw(float seconds) {
        glViewport(0, 0, frameWidth, frameHeight);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(program);
        glUniform3f(resolution, frameWidth, frameHeight, 1);
        glUniform1f(time, seconds);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glFinish();
    }

    /// Reads the frame back as 8-bit BGRA, bottom row first, as a shared surface holds it.
    void readPixels(void *destination) {
        glReadPixels(0, 0, frameWidth, frameHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, destination);
    }

    void release() { egl.release(); }

private:
    BareEglContext egl;
    GLuint program = 0, vertexArray = 0, buffer = 0, texture = 0, framebuffer = 0;
    GLint resolution = -1, time = -1;
};

}  // namespace ryn::bench
