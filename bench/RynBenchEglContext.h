// Private to bench/: what the bare baselines share, with plain EGL and GL calls and no Ryn code: a context of their
// own on Mesa's surfaceless platform (no window: drawing goes into framebuffers), programs, and a quad over the
// whole target.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <utility>

#include "RynGl.h"

namespace ryn::bench {

/// A desktop-GL context of its own; the caller destroys it (or lets the process end).
struct BareEglContext {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;

    /// Makes the context and makes it current: a compatibility context, as Ryn's own is, or with `core33` a 3.3
    /// core one. False if it can't.
    bool make(bool core33 = false) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) return false;
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) return false;
        eglBindAPI(EGL_OPENGL_API);
        const EGLint compatibility[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_CONTEXT_MINOR_VERSION, 1, EGL_NONE};
        const EGLint core[] = {
            EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, core33 ? core : compatibility);
        return context != EGL_NO_CONTEXT && makeCurrent();
    }

    /// Makes the context current on this thread again (RynGlContext_perform leaves none current).
    bool makeCurrent() {
        eglBindAPI(EGL_OPENGL_API);
        return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
    }

    void release() { eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

    void destroy() {
        if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
        context = EGL_NO_CONTEXT;
    }
};

/// The program linked from the two sources, "position" at attribute 0; 0 if it doesn't link.
inline GLuint linkBareProgram(const char *vertexSource, const char *fragmentSource) {
    GLuint program = glCreateProgram();
    for (auto [type, source] : {std::pair<GLenum, const char *>{GL_VERTEX_SHADER, vertexSource},
                                std::pair<GLenum, const char *>{GL_FRAGMENT_SHADER, fragmentSource}}) {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
    }
    glBindAttribLocation(program, 0, "position");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked ? program : 0;
}

/// Binds a new vertex array holding a quad over the whole target (a triangle strip of four vec4 positions at
/// attribute 0) in a new buffer.
inline void makeBareQuad(GLuint &vertexArray, GLuint &buffer) {
    const float quad[] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
}

}  // namespace ryn::bench
