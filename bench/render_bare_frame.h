// Private to bench/: the bare baseline of the image benchmarks, the rings program drawn with plain EGL and GL
// calls into a GL_RGBA16F framebuffer of its own, with no Ryn code in between.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "RynGl.h"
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
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) return false;
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) return false;
        eglBindAPI(EGL_OPENGL_API);
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_CONTEXT_MINOR_VERSION, 1, EGL_NONE};
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (context == EGL_NO_CONTEXT || !makeCurrent()) return false;

        GLuint vertex = compile(GL_VERTEX_SHADER, ryn::bench::shadertoyVertexSource);
        GLuint fragment = compile(GL_FRAGMENT_SHADER, ryn::bench::ringsFragmentSource);
        program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glBindAttribLocation(program, 0, "position");
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) return false;
        resolution = glGetUniformLocation(program, "iResolution");
        time = glGetUniformLocation(program, "iGlobalTime");

        const float quad[] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);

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
    bool makeCurrent() {
        eglBindAPI(EGL_OPENGL_API);
        return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
    }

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

    void release() { eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

private:
    static GLuint compile(GLenum type, const char *source) {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    }

    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint program = 0, vertexArray = 0, buffer = 0, texture = 0, framebuffer = 0;
    GLint resolution = -1, time = -1;
};

}  // namespace ryn::bench
