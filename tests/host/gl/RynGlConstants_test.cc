/*
 * Checks the GL constant helpers: the names RynGl_stringForConstant gives, including GL_NONE for 0
 * and an "(unknown: …)" text for a value no constant has. It also checks RynGlTexture's channel
 * count, alpha flag and pixel type per format. For an unknown format, the channel count is checked
 * to fall back to 4 while an error is logged to stderr.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "RynGlConstants.h"
#include "RynGlTexture.h"

namespace {

// RynGl_stringForConstant returns a heap string the caller frees; a null result becomes "(null)"
// so a failed comparison still prints something readable.
std::string nameOf(GLenum constant) {
    char *name = RynGl_stringForConstant(constant);
    std::string text = name ? name : "(null)";
    free(name);
    return text;
}

TEST(RynGlConstants, NamesTheConstantsImagesAndShadersUse) {
    const struct {
        GLenum constant;
        const char *name;
    } cases[] = {
        {GL_BGRA, "GL_BGRA"},
        {GL_RGBA, "GL_RGBA"},
        {GL_RGB, "GL_RGB"},
        {GL_LUMINANCE8, "GL_LUMINANCE8"},
        {GL_LUMINANCE8_ALPHA8, "GL_LUMINANCE8_ALPHA8"},
        {GL_DEPTH_COMPONENT, "GL_DEPTH_COMPONENT"},
        {GL_DEPTH_COMPONENT16, "GL_DEPTH_COMPONENT16"},
        {GL_RGBA16F_ARB, "GL_RGBA16F_ARB"},
        {GL_RGB16F_ARB, "GL_RGB16F_ARB"},
        {GL_RGBA32F_ARB, "GL_RGBA32F_ARB"},
        {GL_LUMINANCE_ALPHA32F_ARB, "GL_LUMINANCE_ALPHA32F_ARB"},
        {GL_RGBA16I_EXT, "GL_RGBA16I_EXT"},
        {GL_R16, "GL_R16"},
        {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, "GL_COMPRESSED_RGBA_S3TC_DXT5_EXT"},
        {GL_TEXTURE_2D, "GL_TEXTURE_2D"},
        {GL_TEXTURE_RECTANGLE, "GL_TEXTURE_RECTANGLE"},
        {GL_HALF_FLOAT, "GL_HALF_FLOAT"},
        {GL_UNSIGNED_INT_8_8_8_8_REV, "GL_UNSIGNED_INT_8_8_8_8_REV"},
        {GL_CLAMP_TO_BORDER, "GL_CLAMP_TO_BORDER"},
        {GL_MIRRORED_REPEAT, "GL_MIRRORED_REPEAT"},
        {GL_GEOMETRY_SHADER_EXT, "GL_GEOMETRY_SHADER_EXT"},
        {GL_INVALID_OPERATION, "GL_INVALID_OPERATION"},
        {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT"},
        {0, "GL_NONE"},
        {0x12345, "(unknown: 0x12345)"},
    };
    // Each case compares the returned text exactly, so an extra prefix or a different spelling
    // fails.
    for (const auto &c : cases)
        EXPECT_EQ(nameOf(c.constant), c.name);
}

TEST(RynGlConstants, FormatFacts) {
    const struct {
        GLenum format;
        unsigned int channels;
        bool alpha;
    } cases[] = {
        {GL_LUMINANCE, 1, false},
        {GL_LUMINANCE8, 1, false},
        {GL_DEPTH_COMPONENT, 1, false},
        {GL_DEPTH_COMPONENT16, 1, false},
        {GL_R16, 1, false},
        {GL_LUMINANCE16F_ARB, 1, false},
        {GL_LUMINANCE_ALPHA, 2, true},
        {GL_LUMINANCE8_ALPHA8, 2, true},
        {GL_LUMINANCE_ALPHA32F_ARB, 2, true},
        {GL_RGB, 3, false},
        {GL_BGR, 3, false},
        {GL_RGB16F_ARB, 3, false},
        {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 3, false},
        {GL_RGBA, 4, true},
        {GL_BGRA, 4, true},
        {GL_RGBA8, 4, true},
        {GL_RGBA16F_ARB, 4, true},
        {GL_RGBA32F_ARB, 4, true},
        {GL_RGBA16I_EXT, 4, true},
        {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, true},
    };
    for (const auto &c : cases) {
        // Names the format in any failure from this iteration, using the same lookup tested above.
        SCOPED_TRACE(nameOf(c.format));
        EXPECT_EQ(RynGlTexture_getChannelCount(c.format), c.channels);
        EXPECT_EQ(RynGlTexture_formatHasAlphaChannel(c.format), c.alpha);
    }

    // BGRA reads as packed GL_UNSIGNED_INT_8_8_8_8_REV, the other listed colour formats as bytes,
    // and depth as unsigned shorts.
    EXPECT_EQ(RynGlTexture_getType(GL_BGRA), static_cast<GLenum>(GL_UNSIGNED_INT_8_8_8_8_REV));
    EXPECT_EQ(RynGlTexture_getType(GL_RGBA), static_cast<GLenum>(GL_UNSIGNED_BYTE));
    EXPECT_EQ(RynGlTexture_getType(GL_RGB), static_cast<GLenum>(GL_UNSIGNED_BYTE));
    EXPECT_EQ(RynGlTexture_getType(GL_LUMINANCE), static_cast<GLenum>(GL_UNSIGNED_BYTE));
    EXPECT_EQ(RynGlTexture_getType(GL_DEPTH_COMPONENT), static_cast<GLenum>(GL_UNSIGNED_SHORT));

    // Captures stderr so the fallback's error message can be searched; the message names the
    // format as RynGl_stringForConstant would.
    testing::internal::CaptureStderr();
    // An unknown format is counted as 4 channels rather than refused.
    EXPECT_EQ(RynGlTexture_getChannelCount(0x12345), 4u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error: Unknown format (unknown: 0x12345)"),
              std::string::npos);
}

}  // namespace
