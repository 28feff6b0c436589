// RynImageRenderer: shaders drawn into new images at each depth, into rectangle textures, a caller's texture and
// shared surfaces; the renderer's uniforms; failures that give the output back.
#include "RynImageRenderer.h"

#include <gtest/gtest.h>

#include <vector>

#include "RynGlTexturePool.h"
#include "RynGraphicsTestSupport.h"
#include "RynIoSurface.h"
#include "RynIoSurfacePool.h"
#include "RynShaderShaders.h"
#include "RynTestSupport.h"

namespace {

using ryn::test::bgraPixel;
using ryn::test::expectBgra;
using ryn::test::logOf;
using HeldImage = ryn::test::Held<RynImage>;
using HeldShader = ryn::test::Held<RynShader>;

class RynImageRendererTest : public ryn::test::GraphicsTest {};

// Passes position through untouched and hands the first two components of the texture coordinate
// to the fragment shader as coordinate.
const char *const passVertex = R"(#version 120
attribute vec4 position;
attribute vec4 textureCoordinate;
varying vec2 coordinate;
void main() {
    gl_Position = position;
    coordinate = textureCoordinate.xy;
})";

// Adds one source set for individual triangles, with the middle source left null. The vertex
// source defaults to the pass-through shader.
RynShader makeShader(const char *name, const char *fragment, const char *vertex = passVertex) {
    RynShader shader = RynShader_make(name);
    RynShader_addSource(shader, RynMesh_IndividualTriangles, vertex, nullptr, fragment);
    return shader;
}

TEST_F(RynImageRendererTest, SolidColoursAtEachDepthHaveTheirFormatAndColour) {
    struct Case {
        RynColor color;
        RynImageColorDepth depth;
        GLenum internalFormat;
        std::array<int, 4> bgra;  // premultiplied, as the colour shader draws
    };
    // Expected bytes are BGRA at 8 bits. The opaque 0.2, 0.4, 0.6 gives 153, 102, 51, 255. The
    // translucent colour premultiplied by 0.5 gives red 128, green 64, blue 32, alpha 128.
    const RynColor opaque{0.2f, 0.4f, 0.6f, 1}, translucent{1, 0.5f, 0.25f, 0.5f};
    // Opaque colours give RGB formats and translucent ones RGBA, each sized for its depth.
    const Case cases[] = {
        {opaque, RynImageColorDepth_8, GL_RGB, {153, 102, 51, 255}},
        {translucent, RynImageColorDepth_8, GL_RGBA, {32, 64, 128, 128}},
        {opaque, RynImageColorDepth_16, GL_RGB16F_ARB, {153, 102, 51, 255}},
        {translucent, RynImageColorDepth_16, GL_RGBA16F_ARB, {32, 64, 128, 128}},
        {opaque, RynImageColorDepth_32, GL_RGB32F_ARB, {153, 102, 51, 255}},
        {translucent, RynImageColorDepth_32, GL_RGBA32F_ARB, {32, 64, 128, 128}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(ryn::image::constantName(c.internalFormat));
        HeldShader shader(RynShader_makeUnlitColorShader(c.color));
        HeldImage image(RynImageRenderer_render(shader.get(), 5, 3, c.depth));
        ASSERT_NE(image.get(), nullptr);
        EXPECT_EQ(image->glInternalFormat, c.internalFormat);
        EXPECT_EQ(image->glTextureTarget, static_cast<GLenum>(GL_TEXTURE_2D));
        EXPECT_EQ(image->pixelsWide, 5u);
        EXPECT_EQ(image->pixelsHigh, 3u);
        EXPECT_EQ(RynImage_getColorDepth(image.get()), c.depth);
        // Checks two corners and the middle pixel.
        for (auto [x, y] : {std::pair{0, 0}, std::pair{4, 2}, std::pair{2, 1}})
            expectBgra(bgraPixel(image.get(), x, y), c.bgra);
    }

    // The deeper images keep the colour beyond 8 bits.
    HeldShader shader(RynShader_makeUnlitColorShader(RynColor{0.3f, 0.1f, 0.7f, 0.5f}));
    HeldImage deep(RynImageRenderer_render(shader.get(), 2, 2, RynImageColorDepth_32));
    // The floats come back in BGRA order like the bytes: after blue come green 0.1 × 0.5 and red
    // 0.3 × 0.5, then alpha.
    const float *floats = reinterpret_cast<const float *>(RynImage_getBuffer(deep.get(), GL_RGBA32F_ARB));
    ASSERT_NE(floats, nullptr);
    EXPECT_FLOAT_EQ(floats[0], 0.35f);  // blue × alpha
    EXPECT_FLOAT_EQ(floats[1], 0.05f);
    EXPECT_FLOAT_EQ(floats[2], 0.15f);
    EXPECT_FLOAT_EQ(floats[3], 0.5f);

    HeldImage color(RynImage_makeColorImage(RynColor{0, 1, 0, 1}, 4, 2));
    ASSERT_NE(color.get(), nullptr);
    // An opaque colour image is plain GL_RGB, and a zero width gives no image.
    EXPECT_EQ(color->glInternalFormat, static_cast<GLenum>(GL_RGB));
    expectBgra(bgraPixel(color.get(), 3, 1), {0, 255, 0, 255});
    EXPECT_EQ(RynImage_makeColorImage(RynColor{0, 1, 0, 1}, 0, 2), nullptr);
}

TEST_F(RynImageRendererTest, AnEightBitCopyIsDrawnBesideADeeperImageOnlyWhereAHandOverReadsIt) {
    struct Case {
        const char *name;
        uint32_t published;
        RynImageColorDepth depth;
        bool writesColorTwice;
        bool opaque;
        bool copied;
    };
    // The first two rows make a copy. Each other row changes one thing from them: an 8-bit image,
    // a 16-bit published format, a shader that doesn't write its colour twice, or an opaque
    // shader.
    const Case cases[] = {
        {"upright surfaces, 16 bits", RynIoSurface_pixelFormatRgba8Upright, RynImageColorDepth_16, true, false, true},
        {"BGRA surfaces, 32 bits", RynIoSurface_pixelFormatBgra8, RynImageColorDepth_32, true, false, true},
        {"an 8-bit image converts by a copy already", RynIoSurface_pixelFormatRgba8Upright, RynImageColorDepth_8, true,
         false, false},
        {"16-bit surfaces read the image", RynIoSurface_pixelFormatRgba16, RynImageColorDepth_16, true, false, false},
        {"a shader that doesn't write its colour twice", RynIoSurface_pixelFormatRgba8Upright, RynImageColorDepth_16,
         false, false, false},
        {"an opaque image", RynIoSurface_pixelFormatRgba8Upright, RynImageColorDepth_16, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Changes the format the pool publishes for this case. It is set back to BGRA after the
        // loop so later tests see that format.
        RynIoSurfacePool__setPublishedPixelFormat(c.published);
        HeldShader shader(makeShader("colour", R"(#version 120
void main() { gl_FragColor = vec4(0.25, 0.5, 1.0, 0.5); })"));
        shader->writesColorTwice = c.writesColorTwice;
        shader->isTransparent = !c.opaque;
        // Transparency and forced non-opacity move together, so the opaque row changes both.
        shader->forceNonOpaque = !c.opaque;
        HeldImage image(RynImageRenderer_render(shader.get(), 3, 2, c.depth));
        ASSERT_NE(image.get(), nullptr);
        if (!c.copied) {
            EXPECT_EQ(image->eightBitCopyName, 0u);
            // Without a copy the name stays 0, and nothing more is checked for that row.
            continue;
        }
        ASSERT_NE(image->eightBitCopyName, 0u);
        std::vector<uint8_t> copy(3 * 2 * 4);
        RynGlContext_perform([&](RynGlContext) {
            glBindTexture(GL_TEXTURE_2D, image->eightBitCopyName);
            // The shader writes its colour as is, so the copy holds 0.25, 0.5, 1, 0.5 as RGBA
            // bytes 64, 128, 255, 128.
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, copy.data());
            glBindTexture(GL_TEXTURE_2D, 0);
        });
        for (size_t pixel = 0; pixel < 6; ++pixel)
            EXPECT_EQ(std::vector<uint8_t>(copy.begin() + pixel * 4, copy.begin() + pixel * 4 + 4),
                      (std::vector<uint8_t>{64, 128, 255, 128}))
                << "pixel " << pixel;
    }
    RynIoSurfacePool__setPublishedPixelFormat(RynIoSurface_pixelFormatBgra8);
}

TEST_F(RynImageRendererTest, TextureCoordinatesSpanTheOutputAndTheRendererSetsItsUniforms) {
    HeldShader gradient(makeShader("gradient", R"(#version 120
varying vec2 coordinate;
void main() { gl_FragColor = vec4(coordinate, 0.0, 1.0); })"));
    HeldImage image(RynImageRenderer_render(gradient.get(), 64, 32, RynImageColorDepth_8));
    ASSERT_NE(image.get(), nullptr);
    // Coordinates land at pixel centres: red is (x + 0.5) / 64 and green is (y + 0.5) / 32. Pixel
    // (40, 20) therefore reads BGRA 0, 163, 161, 255.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{63, 0}, std::pair{0, 31}, std::pair{40, 20}})
        expectBgra(bgraPixel(image.get(), x, y), {0, static_cast<int>((y + 0.5) / 32 * 255 + 0.5),
                                                  static_cast<int>((x + 0.5) / 64 * 255 + 0.5), 255});

    // Identity matrices, no fisheye, the aspect ratio and the viewport size; read back as floats.
    HeldShader uniforms(makeShader("uniforms", R"(#version 120
uniform mat4 projectionMatrix;
uniform mat4 modelviewMatrix;
uniform mat4 cameraMatrixInverse;
uniform int useFisheyeProjection;
uniform float aspectRatio;
uniform vec2 viewportSize;
void main() {
    mat4 all = projectionMatrix * modelviewMatrix * cameraMatrixInverse;
    bool identity = all == mat4(1.0) && useFisheyeProjection == 0;
    gl_FragColor = vec4(aspectRatio, viewportSize, identity ? 1.0 : 0.5);
})"));
    // Uses 32-bit floats so the uniforms come back exact. Alpha is 1 only when the three matrices
    // multiply to the identity and fisheye is off.
    HeldImage measured(RynImageRenderer_render(uniforms.get(), 640, 480, RynImageColorDepth_32));
    ASSERT_NE(measured.get(), nullptr);
    const float *floats = reinterpret_cast<const float *>(RynImage_getBuffer(measured.get(), GL_RGBA32F_ARB));
    ASSERT_NE(floats, nullptr);
    EXPECT_EQ(floats[2], 640.f / 480.f);  // BGRA: red is the aspect ratio, 1.3333334
    EXPECT_EQ(floats[1], 640.f);
    // In BGRA order, blue is the viewport height and green is its width.
    EXPECT_EQ(floats[0], 480.f);
    EXPECT_EQ(floats[3], 1.f);
}

TEST_F(RynImageRendererTest, SizesOutsideTheTexturesRangeGiveNull) {
    HeldShader shader(RynShader_makeUnlitColorShader(RynColor{1, 1, 1, 1}));
    // A zero width or a zero height gives null.
    EXPECT_EQ(RynImageRenderer_render(shader.get(), 0, 5, RynImageColorDepth_8), nullptr);
    EXPECT_EQ(RynImageRenderer_render(shader.get(), 5, 0, RynImageColorDepth_8), nullptr);
    std::string log =
        logOf([&] { EXPECT_EQ(RynImageRenderer_render(shader.get(), 70000, 5, RynImageColorDepth_8), nullptr); });
    EXPECT_NE(log.find("Error: Can't draw 70000x5 pixels"), std::string::npos) << log;
    // make gives null here, yet draw accepts that null renderer and still returns an image.
    EXPECT_EQ(RynImageRenderer_make(), nullptr);
    HeldImage drawn(RynImageRenderer_draw(RynImageRenderer_make(), shader.get(), 1, 1, RynImageColorDepth_8));
    EXPECT_NE(drawn.get(), nullptr);
}

TEST_F(RynImageRendererTest, ShadersThatCantDrawGiveNullAndTheOutputBackAndTheNextDrawWorks) {
    HeldShader good(RynShader_makeUnlitColorShader(RynColor{0, 0, 1, 1}));
    // A pooled texture of the size the failures will take, so the pool's count shows whether they return it.
    RynImage warm = RynImageRenderer_render(good.get(), 7, 7, RynImageColorDepth_8);
    // Retaining and releasing at once gives the 7x7 output texture back to the pool. The held
    // count taken below then includes it, so each failed render's texture can be checked against
    // it.
    RynImage_retain(warm);
    RynImage_release(warm);
    const unsigned long held = RynGlTexturePool_countHeld();

    struct Case {
        const char *what;
        RynShader shader;
        const char *message;
    };
    HeldShader empty(RynShader_make("empty"));
    HeldShader broken(makeShader("broken", "#version 120\nvoid main() { gl_FragColor = vec4(1.0) }"));
    HeldShader noPosition(makeShader("noPosition", "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }",
                                     "#version 120\nvoid main() { gl_Position = vec4(0.0); }"));
    // A missing source, a compile error, a missing position attribute and a null shader all end
    // with the same attribute-location message.
    const Case cases[] = {
        {"no sources", empty.get(), "Error: Failed to get attribute locations."},
        {"a compile error", broken.get(), "Error: Failed to get attribute locations."},
        {"no position attribute", noPosition.get(), "Error: Failed to get attribute locations."},
        {"no shader", nullptr, "Error: Failed to get attribute locations."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string log =
            logOf([&] { EXPECT_EQ(RynImageRenderer_render(c.shader, 7, 7, RynImageColorDepth_8), nullptr); });
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_EQ(RynGlTexturePool_countHeld(), held) << "the output texture went back to the pool";
    }
    // A good render right after the failures still works: opaque blue reads as BGRA 255, 0, 0,
    // 255.
    HeldImage image(RynImageRenderer_render(good.get(), 7, 7, RynImageColorDepth_8));
    expectBgra(bgraPixel(image.get(), 3, 3), {255, 0, 0, 255});
}

TEST_F(RynImageRendererTest, DrawsIntoRectangleTexturesAndTheCallersTexture) {
    HeldShader shader(RynShader_makeUnlitColorShader(RynColor{1, 0, 0, 0.5f}));
    GLenum internalFormat = 0;
    // With the sixth argument true the output is a rectangle texture, and its internal format
    // comes back through the last argument.
    GLuint rectangle =
        RynImageRenderer_draw_internal(shader.get(), 3, 2, RynImageColorDepth_8, false, true, 0, &internalFormat);
    ASSERT_NE(rectangle, 0u);
    EXPECT_EQ(internalFormat, static_cast<GLenum>(GL_RGBA));
    std::vector<uint8_t> pixels(3 * 2 * 4);
    RynGlContext_perform([&](RynGlContext) {
        glBindTexture(GL_TEXTURE_RECTANGLE, rectangle);
        glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    });
    // Red at alpha 0.5, premultiplied, reads as BGRA 0, 0, 128, 128.
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{0, 0, 128, 128}));
    // The rectangle goes back to the pool under the same target, format and size it was drawn
    // with.
    RynGlTexturePool_disuse(RynGlTexturePool_Allocate, GL_TEXTURE_RECTANGLE, GL_RGBA, 3, 2, rectangle);

    GLuint own = 0;
    pixels.resize(4 * 4 * 4);
    RynGlContext_perform([&](RynGlContext) {
        glGenTextures(1, &own);
        glBindTexture(GL_TEXTURE_2D, own);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
    });
    // Given a texture of its own, the draw fills it and returns that same name.
    EXPECT_EQ(RynImageRenderer_draw_internal(shader.get(), 4, 4, RynImageColorDepth_8, false, false, own, nullptr),
              own);
    RynGlContext_perform([&](RynGlContext) {
        glBindTexture(GL_TEXTURE_2D, own);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    });
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{0, 0, 128, 128}));

    const unsigned long held = RynGlTexturePool_countHeld();
    HeldShader empty(RynShader_make("empty"));
    logOf([&] {
        EXPECT_EQ(RynImageRenderer_draw_internal(empty.get(), 4, 4, RynImageColorDepth_8, false, false, own, nullptr),
                  0u);
    });
    // A failed draw into the caller's texture returns 0 and leaves the pool's count alone. The
    // texture still exists, and the test deletes it itself.
    EXPECT_EQ(RynGlTexturePool_countHeld(), held) << "a caller's texture never goes to the pool";
    RynGlContext_perform([&](RynGlContext) {
        EXPECT_TRUE(glIsTexture(own));
        glDeleteTextures(1, &own);
    });
}

TEST_F(RynImageRendererTest, ADrawIntoASharedSurfacePublishesItAndKeepsItReserved) {
    HeldShader shader(RynShader_makeUnlitColorShader(RynColor{0, 0.5f, 1, 1}));
    unsigned long quarantinedBefore = 0;
    RynIoSurfacePool__getCounts(nullptr, &quarantinedBefore, nullptr);
    // With the fifth argument true the draw publishes a shared surface and returns its ID, and the
    // pool's quarantined count grows by one.
    GLuint id = RynImageRenderer_draw_internal(shader.get(), 6, 4, RynImageColorDepth_16, true, false, 0, nullptr);
    ASSERT_NE(id, 0u);
    unsigned long quarantined = 0;
    RynIoSurfacePool__getCounts(nullptr, &quarantined, nullptr);
    EXPECT_EQ(quarantined, quarantinedBefore + 1);

    RynIoSurfaceRef surface = RynIoSurface_lookup(id);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(RynIoSurface_getWidth(surface), 6u);
    EXPECT_EQ(RynIoSurface_getHeight(surface), 4u);
    std::vector<uint8_t> pixels(6 * 4 * 4);
    // Copied out as 8-bit BGRA even though it was drawn at 16 bits: blue 1 and green 0.5 give 255,
    // 128, 0, 255.
    ASSERT_TRUE(RynIoSurface_copyPixels(surface, pixels.data(), 6 * 4));
    for (int i = 0; i < 6 * 4; ++i)
        ASSERT_EQ(std::vector<uint8_t>(pixels.begin() + 4 * i, pixels.begin() + 4 * i + 4),
                  (std::vector<uint8_t>{255, 128, 0, 255}))
            << "pixel " << i;
    // Signalled to the pool before the lookup's reference is released.
    RynIoSurfacePool_signal(surface);
    RynIoSurface_release(surface);
}

TEST_F(RynImageRendererTest, DrawingGoesOnAfterTheSharedObjectsAreGivenBack) {
    HeldShader shader(RynShader_makeUnlitColorShader(RynColor{1, 1, 0, 1}));
    HeldImage before(RynImageRenderer_render(shader.get(), 2, 2, RynImageColorDepth_8));
    RynImageRenderer_fini();
    // A second fini must be harmless. The next render sets up again and draws the same pixels:
    // yellow reads as BGRA 0, 255, 255, 255.
    RynImageRenderer_fini();
    HeldImage after(RynImageRenderer_render(shader.get(), 2, 2, RynImageColorDepth_8));
    ASSERT_NE(after.get(), nullptr);
    expectBgra(bgraPixel(after.get(), 1, 1), {0, 255, 255, 255});
    EXPECT_TRUE(RynImage_areEqual(before.get(), after.get()));
}

}  // namespace
