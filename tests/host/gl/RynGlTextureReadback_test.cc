// Reading a texture back through a conversion on the GL's side: the same values as reading it straight into the
// format asked for, every row where its row length puts it, and the caller's GL state left as it was.
#include "RynGlTextureReadback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "GlTestSupport.h"
#include "RynPixelRows.h"

namespace {

// Odd widths, so that rows are padded when read with a longer row length. Small pictures are converted by a draw,
// larger ones by a blit: both sizes go through every case.
struct Size {
    GLsizei width, height;
};
const Size sizes[] = {{37, 5}, {301, 250}};

/// A texture of `target` and `internalFormat` holding float `pixels` (RGBA); the caller deletes it.
GLuint makeTexture(GLenum target, GLenum internalFormat, GLsizei width, GLsizei height,
                   const std::vector<float> &pixels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(target, texture);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(target, 0, static_cast<GLint>(internalFormat), width, height, 0, GL_RGBA, GL_FLOAT, pixels.data());
    glBindTexture(target, 0);
    return texture;
}

/// Values across and beyond 0..1, between 8-bit and 16-bit steps, so that clamping and rounding both show.
std::vector<float> rampPixels(GLsizei width, GLsizei height) {
    std::vector<float> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = -0.25f + static_cast<float>(i) * (1.5f / static_cast<float>(pixels.size())) + 0.3f / 255.0f;
    return pixels;
}

struct ReadbackCase {
    const char *name;
    GLenum sourceTarget, sourceFormat;  // the image's texture
    GLenum viaFormat, format, type;     // the surface's texture and the pixels asked for
    size_t bytesPerPixel;
};

const ReadbackCase cases[] = {
    {"halfFloatIntoEightBitBgra", GL_TEXTURE_2D, GL_RGBA16F, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4},
    {"halfFloatRectangleIntoEightBit", GL_TEXTURE_RECTANGLE, GL_RGBA16F, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
     4},
    {"opaqueHalfFloatIntoEightBit", GL_TEXTURE_2D, GL_RGB16F, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4},
    {"floatIntoEightBit", GL_TEXTURE_2D, GL_RGBA32F, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4},
    {"halfFloatIntoSixteenBit", GL_TEXTURE_2D, GL_RGBA16F, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8},
    {"halfFloatIntoFloat", GL_TEXTURE_2D, GL_RGBA16F, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16},
};

class RynGlTextureReadbackTest : public ::testing::TestWithParam<ReadbackCase> {};

TEST_P(RynGlTextureReadbackTest, ConvertsAsReadingStraightIntoTheFormatWouldAndKeepsTheCallersState) {
    const ReadbackCase &c = GetParam();
    for (const Size size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const GLsizei width = size.width, height = size.height;
        const GLint rowPixels = width + 3;
        const size_t rowBytes = static_cast<size_t>(rowPixels) * c.bytesPerPixel;
        RynGlContext_perform([&](RynGlContext) {
            const GLuint source = makeTexture(c.sourceTarget, c.sourceFormat, width, height, rampPixels(width, height));
            const GLuint via = makeTexture(GL_TEXTURE_RECTANGLE, c.viaFormat, width, height,
                                           std::vector<float>(static_cast<size_t>(width) * height * 4));

            // What reading the source straight into the format gives (the GL's own conversion).
            std::vector<uint8_t> expected(rowBytes * height, 0xAB);
            glPixelStorei(GL_PACK_ROW_LENGTH, rowPixels);
            glBindTexture(c.sourceTarget, source);
            glGetTexImage(c.sourceTarget, 0, c.format, c.type, expected.data());
            glBindTexture(c.sourceTarget, 0);

            // The caller's state, which the readback must leave as it was.
            GLuint callersFramebuffers[2] = {0, 0};
            glGenFramebuffers(2, callersFramebuffers);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, callersFramebuffers[0]);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, callersFramebuffers[1]);
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, 0, 1, 1);
            glEnable(GL_BLEND);  // would mix the converted pixels with what the surface's texture held
            glBlendFunc(GL_ZERO, GL_ONE);
            glViewport(1, 2, 3, 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glPixelStorei(GL_PACK_ROW_LENGTH, 7);

            std::vector<uint8_t> actual(rowBytes * height, 0xAB);
            ryn::gl::TextureReadback read{c.sourceTarget, source, via,       width,        height,
                                          c.format,       c.type, rowPixels, actual.data()};
            EXPECT_TRUE(ryn::gl::readTexturePixels(read));
            EXPECT_EQ(actual, expected) << "every pixel as the direct read gives it, the padding untouched";

            // Converted on the GL's side, not read straight: the surface's texture holds the pixels now.
            std::vector<uint8_t> inVia(rowBytes * height, 0xAB);
            glPixelStorei(GL_PACK_ROW_LENGTH, rowPixels);
            glBindTexture(GL_TEXTURE_RECTANGLE, via);
            glGetTexImage(GL_TEXTURE_RECTANGLE, 0, c.format, c.type, inVia.data());
            glBindTexture(GL_TEXTURE_RECTANGLE, 0);
            glPixelStorei(GL_PACK_ROW_LENGTH, 7);
            EXPECT_EQ(inVia, expected);

            GLint value = 0;
            glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &value);
            EXPECT_EQ(static_cast<GLuint>(value), callersFramebuffers[0]);
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &value);
            EXPECT_EQ(static_cast<GLuint>(value), callersFramebuffers[1]);
            EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
            EXPECT_TRUE(glIsEnabled(GL_BLEND));
            GLint viewport[4] = {};
            glGetIntegerv(GL_VIEWPORT, viewport);
            EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{1, 2, 3, 4}));
            glGetIntegerv(GL_PACK_ALIGNMENT, &value);
            EXPECT_EQ(value, 1);
            glGetIntegerv(GL_PACK_ROW_LENGTH, &value);
            EXPECT_EQ(value, 7);

            glDisable(GL_SCISSOR_TEST);
            glDisable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ZERO);
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(2, callersFramebuffers);
            glDeleteTextures(1, &source);
            glDeleteTextures(1, &via);
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RynGlTextureReadbackTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<ReadbackCase> &info) { return info.param.name; });

// Upright, plain colours: every alpha from 0 to past 1 (0.5 among them, where rounding ties), colours below, at and
// above their alpha and beyond 0..1; every third row opaque.
std::vector<float> translucentPixels(GLsizei width, GLsizei height) {
    const float alphas[] = {0.0f, 1.0f, 0.5f, 1.0f / 255.0f, 0.25f, 0.7f, 254.5f / 255.0f, 1.3f, -0.2f, 0.9f, 0.003f};
    std::vector<float> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size() / 4; ++i) {
        const bool opaqueRow = i / static_cast<size_t>(width) % 3 == 0;
        const float alpha = opaqueRow ? 1.0f : alphas[i % (sizeof alphas / sizeof alphas[0])];
        for (size_t c = 0; c < 3; ++c)
            pixels[4 * i + c] = static_cast<float>((i * (7 + 13 * c) + c * 31) % 300) / 255.0f - 0.1f;
        pixels[4 * i + 3] = alpha;
    }
    return pixels;
}

/// What a picture file holds of 8-bit premultiplied RGBA rows (bottom first, `width` pixels a row): rows top first,
/// each colour divided by its alpha, rounded, at most 255.
std::vector<uint8_t> uprightPlain(const std::vector<uint8_t> &premultiplied, GLsizei width, GLsizei height) {
    std::vector<uint8_t> plain(premultiplied.size());
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    for (GLsizei row = 0; row < height; ++row)
        for (size_t x = 0; x < rowBytes; x += 4) {
            const uint8_t *in = &premultiplied[rowBytes * static_cast<size_t>(row) + x];
            uint8_t *out = &plain[rowBytes * static_cast<size_t>(height - 1 - row) + x];
            const unsigned alpha = in[3];
            for (int c = 0; c < 3; ++c)
                out[c] = alpha == 0 || alpha == 255
                             ? in[c]
                             : static_cast<uint8_t>(std::min(255u, (in[c] * 255u + alpha / 2) / alpha));
            out[3] = in[3];
        }
    return plain;
}

// Rows turned over by the GL (or by the processor where nothing could be drawn), then straightened band by band as
// they arrive: what a picture file holds.
TEST(RynGlTextureReadbackUprightTest, RowsComeTopFirstAndStraightenIntoPlainColours) {
    for (const Size size : sizes)
        for (GLenum target : {GL_TEXTURE_2D, GL_TEXTURE_RECTANGLE})
            for (bool throughItself : {false, true}) {
                // Through itself nothing can be drawn: the processor straightens the rows read.
                SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) +
                             (target == GL_TEXTURE_2D ? " 2D" : " rectangle") + (throughItself ? " direct" : ""));
                const GLsizei width = size.width, height = size.height;
                RynGlContext_perform([&](RynGlContext) {
                    const GLuint source = makeTexture(target, throughItself ? GL_RGBA8 : GL_RGBA16F, width, height,
                                                      translucentPixels(width, height));
                    std::vector<uint8_t> premultiplied(static_cast<size_t>(width) * height * 4);
                    glBindTexture(target, source);
                    glGetTexImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, premultiplied.data());
                    glBindTexture(target, 0);
                    const GLuint via = throughItself
                                           ? source
                                           : makeTexture(GL_TEXTURE_RECTANGLE, GL_RGBA8, width, height,
                                                         std::vector<float>(static_cast<size_t>(width) * height * 4));

                    std::vector<uint8_t> actual(premultiplied.size(), 0xAB);
                    ryn::gl::TextureReadback read{target,  source,           via,   width,        height,
                                                  GL_RGBA, GL_UNSIGNED_BYTE, width, actual.data()};
                    read.topRowFirst = true;
                    // Straightened band by band as the rows arrive (the larger size takes two bands), each row once.
                    struct Bands {
                        uint8_t *pixels;
                        GLsizei width;
                        std::vector<int> timesSeen;
                    } bands{actual.data(), width, std::vector<int>(static_cast<size_t>(height), 0)};
                    read.eachBand = [](void *context, GLint firstRow, GLsizei rowCount) {
                        Bands &seen = *static_cast<Bands *>(context);
                        const size_t rowBytes = static_cast<size_t>(seen.width) * 4;
                        ryn::gl::straightenRows(seen.pixels + rowBytes * static_cast<size_t>(firstRow),
                                                static_cast<size_t>(seen.width), static_cast<size_t>(rowCount),
                                                rowBytes);
                        for (GLint row = firstRow; row < firstRow + rowCount; ++row)
                            ++seen.timesSeen.at(static_cast<size_t>(row));
                    };
                    read.eachBandContext = &bands;
                    EXPECT_TRUE(ryn::gl::readTexturePixels(read));
                    EXPECT_EQ(bands.timesSeen, std::vector<int>(static_cast<size_t>(height), 1));
                    const std::vector<uint8_t> expected = uprightPlain(premultiplied, width, height);
                    size_t differing = 0;
                    for (size_t i = 0; i < actual.size(); ++i)
                        if (actual[i] != expected[i] && differing++ < 5)
                            ADD_FAILURE() << "byte " << i << " (pixel " << i / 4 << " of row "
                                          << i / 4 / static_cast<size_t>(width) << "): " << int(actual[i])
                                          << " instead of " << int(expected[i]);
                    EXPECT_EQ(differing, 0u);
                    glDeleteTextures(1, &source);
                    if (!throughItself) glDeleteTextures(1, &via);
                });
            }
}

TEST(RynGlTextureReadbackDirectTest, ATextureReadThroughItselfIsCopiedAsItIs) {
    RynGlContext_perform([](RynGlContext) {
        const GLsizei width = 37, height = 5;
        std::vector<float> pixels = rampPixels(width, height);
        const GLuint texture = makeTexture(GL_TEXTURE_RECTANGLE, GL_RGBA32F, width, height, pixels);
        std::vector<float> actual(pixels.size());
        ryn::gl::TextureReadback read{GL_TEXTURE_RECTANGLE, texture, texture, width, height, GL_RGBA, GL_FLOAT, width,
                                      actual.data()};
        EXPECT_TRUE(ryn::gl::readTexturePixels(read));
        EXPECT_EQ(actual, pixels);
        glDeleteTextures(1, &texture);
    });
}

}  // namespace
