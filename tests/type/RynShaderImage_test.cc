// Image uniforms: samplers and their companions, texture units, recompiling when an image changes kind, copies of the
// framebuffer, and what images say about opacity.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "RynGlTexture.h"
#include "RynHeap.h"
#include "RynImage.h"
#include "RynImageTestSupport.h"
#include "RynShader.h"
#include "RynShaderFile.h"
#include "RynShaderShaders.h"
#include "RynShaderTestSupport.h"

namespace {

using ryn::test::drawViewport;
using ryn::test::expectNoGlError;
using ryn::test::expectPixel;
using ryn::test::HeldImage;
using ryn::test::HeldShader;
using ryn::test::makeBgraImage;
using ryn::test::makeRectangleImage;
using ryn::test::ShaderTestFramebuffer;
using ryn::test::solidBgra;
using ryn::test::uniformFloats;
using ryn::test::uniformInts;
using ryn::test::uniqueSource;

// 2 × 2 BGRA pixels, rows bottom-up: four distinct colours.
const std::vector<uint8_t> fourColours = {
    0,   0, 255, 255, /**/ 0,   255, 0,   255,  // bottom: red, green
    255, 0, 0,   255, /**/ 255, 255, 255, 255,  // top: blue, white
};
const std::vector<uint8_t> otherFourColours = {
    0,   255, 255, 255, /**/ 255, 0, 255, 255,  // bottom: yellow, magenta
    255, 255, 0,   255, /**/ 0,   0, 0,   255,  // top: cyan, black
};

// RGBA of pixel (x, y) of a 2 × 2 BGRA picture.
std::array<int, 4> rgbaOf(const std::vector<uint8_t> &bgra, int x, int y) {
    // Each row holds two four-byte pixels, so pixel (x, y) starts at byte (y * 2 + x) * 4. For
    // example, (1, 1) starts at byte 12, which is the white pixel of fourColours.
    const uint8_t *p = &bgra[static_cast<size_t>((y * 2 + x) * 4)];
    // Reorders the stored B, G, R, A bytes into R, G, B, A, the order the framebuffer pixels are
    // compared in. The red pixel, stored as 0, 0, 255, 255, comes back as 255, 0, 0, 255.
    return {p[2], p[1], p[0], p[3]};
}

// Walks the program's active uniforms by index and returns the GL type of the one whose name
// matches exactly. It returns 0 when no active uniform has that name, for example when the
// compiler dropped an unused sampler.
GLenum samplerType(GLuint program, const char *name) {
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char uniformName[128];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), sizeof uniformName, nullptr, &size, &type, uniformName);
        if (std::string(uniformName) == name) return type;
    }
    return 0;
}

// Selects the unit only long enough to read its binding, then selects GL_TEXTURE0 again, whatever
// unit was active before. It returns 0 when nothing is bound to that target on the unit.
GLuint boundTexture(GLenum unit, GLenum binding) {
    glActiveTexture(unit);
    GLint name = 0;
    glGetIntegerv(binding, &name);
    glActiveTexture(GL_TEXTURE0);
    return static_cast<GLuint>(name);
}

// Every test leaves no image, heap block or retained texture behind.
class RynShaderImage : public ryn::test::ImageTest {};

// A shader-format file sampling its image input: the macros follow the image's kind of texture, and the program is
// rebuilt when the kind changes.
TEST_F(RynShaderImage, ImageMacrosFollowTheKindOfTextureAcrossRecompilation) {
    // The pixel coordinate is isf_FragNormCoord times the image size. Each fragment of the 2 × 2
    // target therefore reads the texel under it, and the drawn picture must equal the bound image
    // exactly.
    RynShaderFile file("Sampler", "", "", uniqueSource(R"GLSL(#version 120
void main()
{
	gl_FragColor = IMG_PIXEL(inputImage, isf_FragNormCoord * IMG_SIZE(inputImage));
}
)GLSL"),
                       {{"inputImage", RynShaderFile::Input::Image}});
    HeldShader shader(RynShader_makeFromFile(&file));
    HeldImage flat(makeBgraImage(fourColours, 2, 2));
    HeldImage rectangle(makeRectangleImage(otherFourColours));
    ASSERT_TRUE(flat.get() && rectangle.get());

    RynGlContext_perform([&](RynGlContext context) {
        ShaderTestFramebuffer target(context, 2, 2);
        struct Drawn {
            GLuint program;
            GLenum sampler;
            std::vector<float> rect, size;
            std::vector<int> flip;
        };
        // Sets the image, then activates once to read the sampler type and the three companion
        // uniforms of the program it built. It then draws the whole viewport and compares all four
        // pixels with no tolerance.
        auto draw = [&](RynImage image, const std::vector<uint8_t> &expected) {
            RynShader_setUniform_RynImage(shader, "inputImage", image);
            Drawn drawn{};
            RynGlProgram program{};
            EXPECT_TRUE(RynShader_activate(shader, RynMesh_IndividualTriangles, context, &program));
            drawn.program = program.programName;
            drawn.sampler = samplerType(program.programName, "inputImage");
            drawn.rect = uniformFloats(program, "_inputImage_imgRect", 4);
            drawn.size = uniformFloats(program, "_inputImage_imgSize", 2);
            drawn.flip = uniformInts(program, "_inputImage_flip", 1);
            RynShader_deactivate(shader, RynMesh_IndividualTriangles, context);
            EXPECT_TRUE(drawViewport(context, shader));
            for (int x = 0; x < 2; ++x)
                for (int y = 0; y < 2; ++y)
                    expectPixel(target.pixel(x, y), rgbaOf(expected, x, y), 0);
            return drawn;
        };

        // A 2D texture is addressed in normalised units, so its rect is 0, 0, 1, 1. The size
        // uniform still reports the 2 × 2 pixels.
        Drawn first = draw(flat.get(), fourColours);
        EXPECT_EQ(first.sampler, static_cast<GLenum>(GL_SAMPLER_2D));
        EXPECT_EQ(first.rect, (std::vector<float>{0, 0, 1, 1}));
        EXPECT_EQ(first.size, (std::vector<float>{2, 2}));
        EXPECT_EQ(first.flip, std::vector<int>{0});
        // The first uniform is the image input; the target it records is the one the current
        // program was compiled for.
        EXPECT_EQ(shader->uniforms[0].compiledTextureTarget, static_cast<uint32_t>(GL_TEXTURE_2D));

        // A rectangle texture needs a sampler2DRect, so the program is rebuilt. Rectangle textures
        // are addressed in texels, so the rect becomes 0, 0, 2, 2.
        Drawn second = draw(rectangle.get(), otherFourColours);
        EXPECT_NE(second.program, first.program);
        EXPECT_EQ(second.sampler, static_cast<GLenum>(GL_SAMPLER_2D_RECT));
        EXPECT_EQ(second.rect, (std::vector<float>{0, 0, 2, 2}));
        EXPECT_EQ(shader->uniforms[0].compiledTextureTarget, static_cast<uint32_t>(GL_TEXTURE_RECTANGLE));

        // Returning to a 2D image brings back the first program's name instead of a third program.
        Drawn third = draw(flat.get(), fourColours);
        EXPECT_EQ(third.program, first.program);  // the GL layer's cache has it still
        EXPECT_EQ(third.sampler, static_cast<GLenum>(GL_SAMPLER_2D));
        expectNoGlError();
    });
}

TEST_F(RynShaderImage, ImagesTakeTextureUnitsInTheirOrderThenNoiseThenTheFramebufferCopy) {
    HeldShader shader(RynShader_make("Units"));
    const std::string fragment = uniqueSource(R"GLSL(#version 120
uniform sampler2D first;
uniform sampler2D second;
uniform sampler2D perlinTexture;
uniform sampler2D colorBuffer;
void main()
{
	gl_FragColor = texture2D(first, vec2(.5)) + texture2D(second, vec2(.5)) + texture2D(perlinTexture, vec2(.5))
		+ texture2D(colorBuffer, vec2(.5));
}
)GLSL");
    RynShader_addSource(shader, RynMesh_IndividualTriangles, nullptr, nullptr, fragment.c_str());
    HeldImage a(makeBgraImage(fourColours, 2, 2)), b(makeBgraImage(otherFourColours, 2, 2));
    // Because "absent" is not a uniform of the program, it must not use up a unit; otherwise every
    // later unit would shift by one.
    RynShader_setUniform_RynImage(shader, "absent", a.get());  // the program has none: no unit
    // Units follow the order images were set, not the order the samplers are declared in. "second"
    // is set first and so gets unit 0, and "first" gets unit 1.
    RynShader_setUniform_RynImage(shader, "second", b.get());
    RynShader_setUniform_RynImage(shader, "first", a.get());
    EXPECT_EQ(RynShader_getUniform_RynImage(shader, "first"), a.get());
    // A name that was never set reads back as null.
    EXPECT_EQ(RynShader_getUniform_RynImage(shader, "nothing"), nullptr);

    RynGlContext_perform([&](RynGlContext context) {
        ShaderTestFramebuffer target(context, 4, 4);
        RynGlProgram program{};
        ASSERT_TRUE(RynShader_activate(shader, RynMesh_IndividualTriangles, context, &program));
        EXPECT_EQ(uniformInts(program, "second", 1), std::vector<int>{0});
        EXPECT_EQ(uniformInts(program, "first", 1), std::vector<int>{1});
        // The noise sampler comes after all images, and the framebuffer copy takes the last unit.
        EXPECT_EQ(uniformInts(program, "perlinTexture", 1), std::vector<int>{2});
        EXPECT_EQ(uniformInts(program, "colorBuffer", 1), std::vector<int>{3});
        EXPECT_EQ(boundTexture(GL_TEXTURE0, GL_TEXTURE_BINDING_2D), b->glTextureName);
        EXPECT_EQ(boundTexture(GL_TEXTURE1, GL_TEXTURE_BINDING_2D), a->glTextureName);
        // The framebuffer copy exists only between activation and deactivation.
        ASSERT_NE(shader->colorBufferImage, nullptr);
        EXPECT_EQ(boundTexture(GL_TEXTURE3, GL_TEXTURE_BINDING_2D), shader->colorBufferImage->glTextureName);
        RynShader_deactivate(shader, RynMesh_IndividualTriangles, context);
        // The unit's index is streamed into the failure message, so a failure shows which of the
        // four units kept a binding.
        for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1, GL_TEXTURE2, GL_TEXTURE3})
            EXPECT_EQ(boundTexture(unit, GL_TEXTURE_BINDING_2D), 0u) << unit - GL_TEXTURE0;
        EXPECT_EQ(shader->colorBufferImage, nullptr);

        // A null image still takes its unit, with nothing bound to either target.
        RynShader_setUniform_RynImage(shader, "second", nullptr);
        // The null image keeps unit 0, so "first" stays on unit 1 and the numbering does not
        // change.
        ASSERT_TRUE(RynShader_activate(shader, RynMesh_IndividualTriangles, context, &program));
        EXPECT_EQ(uniformInts(program, "second", 1), std::vector<int>{0});
        EXPECT_EQ(uniformInts(program, "first", 1), std::vector<int>{1});
        EXPECT_EQ(boundTexture(GL_TEXTURE0, GL_TEXTURE_BINDING_2D), 0u);
        // A null image has no texture kind, so both the 2D binding and the rectangle binding must
        // be empty.
        EXPECT_EQ(boundTexture(GL_TEXTURE0, GL_TEXTURE_BINDING_RECTANGLE), 0u);
        RynShader_deactivate(shader, RynMesh_IndividualTriangles, context);
        expectNoGlError();
    });
}

// Samples the copy at the fragment's own position and halves green. The drawn result therefore
// differs from what was there before and shows that the copy was read.
const char *const colorBufferFragment = R"GLSL(#version 120
uniform sampler2D colorBuffer;
uniform vec2 viewportSize;
void main()
{
	gl_FragColor = texture2D(colorBuffer, gl_FragCoord.xy / viewportSize) * vec4(1., .5, 1., 1.);
}
)GLSL";

TEST_F(RynShaderImage, AProgramWithColorBufferSeesWhatWasDrawnBefore) {
    HeldShader shader(RynShader_make("Behind"));
    const std::string fragment = uniqueSource(colorBufferFragment);
    RynShader_addSource(shader, RynMesh_IndividualTriangles, nullptr, nullptr, fragment.c_str());
    RynGlContext_perform([&](RynGlContext context) {
        ShaderTestFramebuffer target(context, 8, 6);
        // The whole 8 × 6 target is cleared to 0.2, 0.4, 0.6 first.
        target.clear(0.2f, 0.4f, 0.6f, 1);
        // Draw the right half differently first, so that the copy has to be of this very framebuffer.
        glEnable(GL_SCISSOR_TEST);
        // Columns 4 to 7 at full height are cleared white, so only the right half changes.
        glScissor(4, 0, 4, 6);
        target.clear(1, 1, 1, 1);
        glDisable(GL_SCISSOR_TEST);

        RynGlProgram program{};
        // Activation copies the current framebuffer into colorBufferImage because the program
        // declares a colorBuffer sampler.
        ASSERT_TRUE(RynShader_activate(shader, RynMesh_IndividualTriangles, context, &program));
        ASSERT_NE(shader->colorBufferImage, nullptr);
        RynImage copy = shader->colorBufferImage;
        const GLuint copyTexture = copy->glTextureName;
        EXPECT_EQ(copy->pixelsWide, 8u);
        EXPECT_EQ(copy->pixelsHigh, 6u);
        EXPECT_EQ(copy->glInternalFormat, static_cast<GLenum>(GL_RGBA));
        // No depth copy is made, because the program declares no depthBuffer sampler.
        EXPECT_EQ(shader->depthBufferImage, nullptr);
        RynShader_deactivate(shader, RynMesh_IndividualTriangles, context);
        EXPECT_EQ(shader->colorBufferImage, nullptr);
        // The copy's texture goes back with no retains once deactivation drops the copy.
        EXPECT_EQ(RynGlTexture_getRetainCount(copyTexture), 0u);  // back to the pool

        // Left half: 0.2 × 255 = 51, 0.4 × 0.5 × 255 = 51, and 0.6 × 255 = 153. Right half: white
        // with green halved gives 255, about 128, 255.
        ASSERT_TRUE(drawViewport(context, shader));
        expectPixel(target.pixel(1, 1), {51, 51, 153, 255});
        expectPixel(target.pixel(6, 4), {255, 128, 255, 255});

        // An image set as "colorBuffer" takes the copy's place.
        HeldImage given(makeBgraImage(solidBgra({0, 0, 200, 255}, 2, 2), 2, 2));
        // With an image set under that name, activation makes no copy. Every pixel reads the BGRA
        // 0, 0, 200 image, so red is 200 and green (0 × 0.5) stays 0.
        RynShader_setUniform_RynImage(shader, "colorBuffer", given.get());
        ASSERT_TRUE(RynShader_activate(shader, RynMesh_IndividualTriangles, context, &program));
        EXPECT_EQ(shader->colorBufferImage, nullptr);
        RynShader_deactivate(shader, RynMesh_IndividualTriangles, context);
        ASSERT_TRUE(drawViewport(context, shader));
        expectPixel(target.pixel(1, 1), {200, 0, 0, 255});
        expectPixel(target.pixel(6, 4), {200, 0, 0, 255});
        expectNoGlError();
    });
}

TEST_F(RynShaderImage, AProgramWithDepthBufferSeesTheDepthDrawnBefore) {
    HeldShader shader(RynShader_make("Depth"));
    const std::string fragment = uniqueSource(R"GLSL(#version 120
uniform sampler2D depthBuffer;
uniform vec2 viewportSize;
void main()
{
	gl_FragColor = vec4(texture2D(depthBuffer, gl_FragCoord.xy / viewportSize).r, 0., 0., 1.);
}
)GLSL");
    RynShader_addSource(shader, RynMesh_IndividualTriangles, nullptr, nullptr, fragment.c_str());
    RynGlContext_perform([&](RynGlContext context) {
        ShaderTestFramebuffer target(context, 4, 4);
        GLuint depth = 0;
        // Gives the framebuffer a 4 × 4 depth attachment so that there is depth for the shader to
        // copy.
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 4, 4);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        // Clears depth to 0.25, then restores the default clear depth of 1 so later clears are
        // unaffected.
        glClearDepth(0.25);
        glClear(GL_DEPTH_BUFFER_BIT);
        glClearDepth(1);

        RynGlProgram program{};
        ASSERT_TRUE(RynShader_activate(shader, RynMesh_IndividualTriangles, context, &program));
        ASSERT_NE(shader->depthBufferImage, nullptr);
        // The copy is stored as 16-bit depth even though the attachment is 24-bit.
        EXPECT_EQ(shader->depthBufferImage->glInternalFormat, static_cast<GLenum>(GL_DEPTH_COMPONENT16));
        EXPECT_EQ(shader->colorBufferImage, nullptr);
        RynShader_deactivate(shader, RynMesh_IndividualTriangles, context);
        EXPECT_EQ(shader->depthBufferImage, nullptr);

        ASSERT_TRUE(drawViewport(context, shader));
        // The depth 0.25 appears as red: 0.25 × 255 = 63.75, within tolerance of 64.
        expectPixel(target.pixel(2, 2), {64, 0, 0, 255});
        // Detaches the renderbuffer before deleting it, leaving the framebuffer with the
        // attachments it had before this test.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        glDeleteRenderbuffers(1, &depth);
        expectNoGlError();
    });
}

TEST_F(RynShaderImage, ImagesWithAlphaMakeTheShaderNonOpaque) {
    HeldImage withAlpha(makeBgraImage(fourColours, 2, 2));
    // The buffer is 12 bytes, which is 2 × 2 pixels of three BGR bytes. The image takes the heap
    // copy and releases it with free.
    HeldImage withoutAlpha(RynImage_makeFromBuffer(ryn::test::heapCopy(std::vector<uint8_t>(12, 100)), GL_BGR, 2, 2,
                                                   RynImageColorDepth_8, free));
    ASSERT_EQ(withoutAlpha->glInternalFormat, static_cast<GLenum>(GL_RGB));
    HeldShader shader(RynShader_make("Opacity"));
    RynShader_setUniform_RynImage(shader, "image", withoutAlpha.get());
    // An image without alpha keeps the shader opaque, while one with alpha makes it non-opaque.
    // Setting the name to null makes it opaque again.
    EXPECT_TRUE(RynShader_isOpaque(shader));
    RynShader_setUniform_RynImage(shader, "image", withAlpha.get());
    EXPECT_FALSE(RynShader_isOpaque(shader));
    RynShader_setUniform_RynImage(shader, "image", nullptr);
    EXPECT_TRUE(RynShader_isOpaque(shader));
}

TEST_F(RynShaderImage, AShaderHoldsItsImagesUntilItIsFreed) {
    // Raw handles are used here so that the test itself decides when the shader lets go.
    RynImage image = makeBgraImage(fourColours, 2, 2);
    const GLuint texture = image->glTextureName;
    RynShader shader = RynShader_make("Holder");
    RynShader_retain(shader);
    RynShader_setUniform_RynImage(shader, "a", image);
    RynShader_setUniform_RynImage(shader, "b", image);
    EXPECT_EQ(RynGlTexture_getRetainCount(texture), 1u);  // one image, held twice
    // Clearing "b" drops one of the shader's two holds on the image, leaving only the one under
    // "a".
    RynShader_setUniform_RynImage(shader, "b", nullptr);
    RynShader_release(shader);  // releases the last hold: the image is freed, its texture back in the pool
    EXPECT_EQ(RynGlTexture_getRetainCount(texture), 0u);
}

// At 640 × 480 the image's height is 0.75 of its width, so y spans ±0.75 while x spans ±1.
TEST_F(RynShaderImage, SystemCoordinatesMapOntoTheImage) {
    HeldImage image(makeBgraImage(solidBgra({0, 0, 0, 255}, 640, 480), 640, 480));
    // The image spans x −1…1 and y −0.75…0.75.
    const struct {
        RynPoint2d point;
        float s, t;
    } cases[] = {{{0, 0}, 0.5f, 0.5f}, {{-1, -0.75f}, 0, 0}, {{1, 0.75f}, 1, 1}, {{0.5f, 0.375f}, 0.75f, 0.75f}};
    // s = (x + 1) / 2 and t = (y / 0.75 + 1) / 2. For example, (0.5, 0.375) gives s = 0.75 and t =
    // (0.5 + 1) / 2 = 0.75.
    for (const auto &c : cases) {
        RynPoint2d sampler = RynShader_samplerCoordinatesFromRynCoordinates(c.point, image.get());
        EXPECT_FLOAT_EQ(sampler.x, c.s);
        EXPECT_FLOAT_EQ(sampler.y, c.t);
    }
}

}  // namespace
