// Private to bench/: what the GL itself charges for sampling pictures, with no Ryn code in between. A Shadertoy
// program is drawn with plain EGL and GL calls into a GL_RGBA16F framebuffer and read back as 8-bit BGRA, once with
// four mipmapped RGBA8 textures bound to iChannel0..3 (made before the loop, never uploaded again) and once with none
// bound, as a composition without channel pictures samples them.
#pragma once

#include <string>
#include <vector>

#include "RynBenchEglContext.h"

namespace ryn::bench {

class BareChannelsFrame {
public:
    BareChannelsFrame(int width, int height) : width(width), height(height), pixels(size_t(width) * height * 4) {}
    ~BareChannelsFrame() { egl.destroy(); }
    BareChannelsFrame(const BareChannelsFrame &) = delete;
    BareChannelsFrame &operator=(const BareChannelsFrame &) = delete;

    /// Makes the context, compiles `mainImageProgram` and makes `pictureSide`-square textures; false on failure.
    bool make(const char *mainImageProgram, int pictureSide) {
        if (!egl.make(true)) return false;

        const std::string fragmentSource = std::string(
                                               "#version 330\n"
                                               "uniform vec3 iResolution;\n"
                                               "uniform float iTime;\n"
                                               "uniform sampler2D iChannel0, iChannel1, iChannel2, iChannel3;\n"
                                               "out vec4 bareColour;\n") +
                                           mainImageProgram +
                                           "\nvoid main() { mainImage(bareColour, gl_FragCoord.xy); }\n";
        const char *vertexSource = "#version 330\nin vec4 position;\nvoid main() { gl_Position = position; }\n";
        program = linkBareProgram(vertexSource, fragmentSource.c_str());
        if (!program) return false;
        glUseProgram(program);
        resolution = glGetUniformLocation(program, "iResolution");
        time = glGetUniformLocation(program, "iTime");
        for (int unit = 0; unit < 4; ++unit)
            glUniform1i(glGetUniformLocation(program, ("iChannel" + std::to_string(unit)).c_str()), unit);

        makeBareQuad(vertexArray, buffer);

        // Pictures with detail at every scale, as photographs have: a hash of the texel.
        std::vector<uint8_t> picture(size_t(pictureSide) * pictureSide * 4);
        for (size_t index = 0; index < picture.size(); ++index)
            picture[index] = static_cast<uint8_t>((index * 2654435761u) >> 24);
        glGenTextures(4, pictures);
        for (GLuint texture : pictures) {
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pictureSide, pictureSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         picture.data());
            glGenerateMipmap(GL_TEXTURE_2D);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        }
        glBindTexture(GL_TEXTURE_2D, 0);

        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, width, height, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && glGetError() == GL_NO_ERROR;
    }

    bool makeCurrent() { return egl.makeCurrent(); }

    /// Draws one frame at `seconds`, with the pictures bound or none, and reads it back.
    void drawAndRead(float seconds, bool withPictures) {
        for (int unit = 0; unit < 4; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, withPictures ? pictures[unit] : 0);
        }
        glViewport(0, 0, width, height);
        glUniform3f(resolution, static_cast<float>(width), static_cast<float>(height), 1);
        glUniform1f(time, seconds);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    }

private:
    const int width, height;
    std::vector<uint8_t> pixels;
    BareEglContext egl;
    GLuint program = 0, vertexArray = 0, buffer = 0, target = 0, framebuffer = 0;
    GLuint pictures[4] = {};
    GLint resolution = -1, time = -1;
};

}  // namespace ryn::bench
