// The bare baseline of the whole-process benchmarks: a program of its own that does what a renderer of the image
// generator must, with plain EGL and GL calls and nothing else. It draws the rings program into a 16-bit (half-float)
// framebuffer, converts each frame to 8 bits by drawing it into an 8-bit texture (upside down, so rows come out top
// first), reads that back as RGBA and writes it to standard output, as `ryn-runner render --out -` does.
//
//     bare_render_program WIDTH HEIGHT FRAMES [FPS]
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "RynBenchEglContext.h"
#include "render_rings.h"

namespace {

const char *const copyFragmentSource = R"(#version 120
uniform sampler2D frame;
uniform vec2 size;
void main() {
    vec2 at = gl_FragCoord.xy / size;
    gl_FragColor = texture2D(frame, vec2(at.x, 1.0 - at.y));
}
)";

GLuint link(const char *fragmentSource) {
    return ryn::bench::linkBareProgram(ryn::bench::shadertoyVertexSource, fragmentSource);
}

/// A texture of `internalFormat` and a framebuffer drawing into it.
GLuint target(GLint internalFormat, GLenum type, int width, int height, GLuint &texture) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GL_RGBA, type, nullptr);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE ? framebuffer : 0;
}

int fail(const char *what) {
    fprintf(stderr, "bare_render_program: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 4) return fail("usage: bare_render_program WIDTH HEIGHT FRAMES [FPS]");
    const int width = atoi(argv[1]), height = atoi(argv[2]), frames = atoi(argv[3]);
    const double fps = argc > 4 ? atof(argv[4]) : 30;
    if (width <= 0 || height <= 0 || frames <= 0 || fps <= 0) return fail("bad size, frame count or rate");

    ryn::bench::BareEglContext egl;
    if (!egl.make()) return fail("no EGL display or GL context");

    const GLuint rings = link(ryn::bench::ringsFragmentSource), copy = link(copyFragmentSource);
    if (!rings || !copy) return fail("the programs don't link");
    const GLint resolution = glGetUniformLocation(rings, "iResolution");
    const GLint time = glGetUniformLocation(rings, "iGlobalTime");
    glUseProgram(copy);
    glUniform1i(glGetUniformLocation(copy, "frame"), 0);
    glUniform2f(glGetUniformLocation(copy, "size"), static_cast<float>(width), static_cast<float>(height));

    GLuint vertexArray = 0, buffer = 0;
    ryn::bench::makeBareQuad(vertexArray, buffer);

    GLuint deep = 0, shallow = 0;
    const GLuint deepFramebuffer = target(GL_RGBA16F, GL_HALF_FLOAT, width, height, deep);
    const GLuint shallowFramebuffer = target(GL_RGBA8, GL_UNSIGNED_BYTE, width, height, shallow);
    if (!deepFramebuffer || !shallowFramebuffer) return fail("no framebuffers");
    glViewport(0, 0, width, height);

    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    for (int frame = 0; frame < frames; ++frame) {
        glBindFramebuffer(GL_FRAMEBUFFER, deepFramebuffer);
        glUseProgram(rings);
        glUniform3f(resolution, static_cast<float>(width), static_cast<float>(height), 1);
        glUniform1f(time, static_cast<float>(frame / fps));
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

        glBindFramebuffer(GL_FRAMEBUFFER, shallowFramebuffer);
        glUseProgram(copy);
        glBindTexture(GL_TEXTURE_2D, deep);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindTexture(GL_TEXTURE_2D, 0);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        if (fwrite(pixels.data(), 1, pixels.size(), stdout) != pixels.size()) return fail("couldn't write a frame");
    }
    egl.release();
    egl.destroy();
    eglTerminate(egl.display);
    return fflush(stdout) == 0 ? 0 : fail("couldn't write");
}
