// RynImage: construction, texture ownership, the queries that need no pixels, and the summary.
#include "RynImage.h"

#include <gtest/gtest.h>

#include <string>

#include "RynImageTestSupport.h"

namespace {

using ryn::test::HeldImage;
using ryn::test::logOf;

// The base fixture fails any test that leaves images behind, so every image made here has to be
// released before the test ends.
class RynImageTest : public ryn::test::ImageTest {};

// A pooled texture with storage, for images made from texture names.
GLuint pooledTexture(GLenum target, GLenum internalFormat, uint16_t width, uint16_t height) {
    // The name is written inside the block and read only after RynGlContext_perform returns, so
    // the block must have run by then.
    GLuint texture = 0;
    RynGlContext_perform([&](RynGlContext context) {
        texture = RynGlTexturePool_use(context, RynGlTexturePool_Allocate, target, internalFormat, width, height,
                                       GL_BGRA, nullptr);
    });
    return texture;
}

// Holds what recordClientFree was given, so a test can check how often and with what a
// client-owned image handed its texture back. Its address is passed as freeContext, so it must
// outlive every image made with it.
struct ClientRecord {
    int calls = 0;
    RynGlTextureDescription texture{};
    void *context = nullptr;
};
// Serves as the client free callback. freeContext is cast back to a ClientRecord, so every image
// made with this callback must carry a pointer to a live ClientRecord.
void recordClientFree(RynGlTextureDescription texture, void *freeContext) {
    ClientRecord *record = static_cast<ClientRecord *>(freeContext);
    ++record->calls;
    record->texture = texture;
    record->context = freeContext;
}

// A zero texture name, width or height gives no image. A client-owned image without a free
// callback also gives none and logs an error. Here 5 is only a nonzero name and is never bound. A
// real pooled texture then yields an image on GL_TEXTURE_2D at scale 1, with no free context,
// holding one retain on the texture.
TEST_F(RynImageTest, MakingNeedsATextureAndASize) {
    EXPECT_EQ(RynImage_make(0, GL_RGBA, 4, 4), nullptr);
    EXPECT_EQ(RynImage_make(5, GL_RGBA, 0, 4), nullptr);
    EXPECT_EQ(RynImage_make(5, GL_RGBA, 4, 0), nullptr);
    std::string log = logOf([] { EXPECT_EQ(RynImage_makeClientOwned(5, GL_RGBA, 4, 4, nullptr, nullptr), nullptr); });
    EXPECT_NE(log.find("Error: freeCallback may not be NULL."), std::string::npos) << log;

    GLuint texture = pooledTexture(GL_TEXTURE_2D, GL_RGBA, 4, 3);
    HeldImage image(RynImage_make(texture, GL_RGBA, 4, 3));
    ASSERT_NE(image.get(), nullptr);
    EXPECT_EQ(image->glTextureName, texture);
    EXPECT_EQ(image->glTextureTarget, static_cast<GLenum>(GL_TEXTURE_2D));
    EXPECT_EQ(image->scaleFactor, 1.f);
    EXPECT_EQ(image->freeContext, nullptr);
    EXPECT_EQ(RynGlTexture_getRetainCount(texture), 1u);
}

// Texture retains count images, not image retains: two images made on one texture give 2, even
// after each image is retained. The texture goes back to the pool only when the second image is
// released, seen as the pool's held count rising by one, and not after the first.
TEST_F(RynImageTest, ImagesSharingATextureGiveItBackWhenTheLastGoes) {
    GLuint texture = pooledTexture(GL_TEXTURE_2D, GL_RGBA, 8, 8);
    RynImage first = RynImage_make(texture, GL_RGBA, 8, 8);
    RynImage second = RynImage_make(texture, GL_RGBA, 8, 8);
    RynImage_retain(first);
    RynImage_retain(second);
    EXPECT_EQ(RynGlTexture_getRetainCount(texture), 2u);
    unsigned long heldBefore = RynGlTexturePool_countHeld();
    RynImage_release(first);
    EXPECT_EQ(RynGlTexturePool_countHeld(), heldBefore);
    RynImage_release(second);
    EXPECT_EQ(RynGlTexture_getRetainCount(texture), 0u);
    EXPECT_EQ(RynGlTexturePool_countHeld(), heldBefore + 1) << "back in the pool";
}

// A texture from glGenTextures lies outside the pool. On the final release the free callback runs
// once, with freeContext and a description echoing the name, internal format, rectangle target and
// 6x5 size. The test deletes the GL texture itself afterwards, because the callback here only
// records it.
TEST_F(RynImageTest, AClientsTextureGoesBackToTheClientWithItsDescription) {
    ClientRecord record;
    GLuint texture = 0;
    RynGlContext_perform([&](RynGlContext) { glGenTextures(1, &texture); });
    RynImage image = RynImage_makeClientOwnedGlTextureRectangle(texture, GL_RGBA8, 6, 5, recordClientFree, &record);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->glTextureTarget, static_cast<GLenum>(GL_TEXTURE_RECTANGLE));
    EXPECT_EQ(image->freeContext, &record);
    RynImage_retain(image);
    RynImage_release(image);
    ASSERT_EQ(record.calls, 1);
    EXPECT_EQ(record.context, &record);
    EXPECT_EQ(record.texture.glTextureName, texture);
    EXPECT_EQ(record.texture.glInternalFormat, static_cast<GLenum>(GL_RGBA8));
    EXPECT_EQ(record.texture.glTextureTarget, static_cast<GLenum>(GL_TEXTURE_RECTANGLE));
    EXPECT_EQ(record.texture.pixelsWide, 6u);
    EXPECT_EQ(record.texture.pixelsHigh, 5u);
    RynGlContext_perform([&](RynGlContext) { glDeleteTextures(1, &texture); });
}

// Each internal format maps to 8, 16 or 32 bits per channel. Plain 8-bit and compressed formats
// give 8, depth and 16-bit or half-float formats give 16, and 32-bit float formats give 32.
// Texture name 1 is never generated, so the query needs no real texture, and the log must stay
// empty for every known format.
TEST_F(RynImageTest, ColorDepthFollowsTheInternalFormat) {
    struct Case {
        GLenum internalFormat;
        RynImageColorDepth depth;
    };
    const Case cases[] = {
        {GL_RGB, RynImageColorDepth_8},
        {GL_RGBA, RynImageColorDepth_8},
        {GL_BGRA, RynImageColorDepth_8},
        {GL_LUMINANCE8, RynImageColorDepth_8},
        {GL_LUMINANCE8_ALPHA8, RynImageColorDepth_8},
        {GL_RGBA8, RynImageColorDepth_8},
        {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, RynImageColorDepth_8},
        {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, RynImageColorDepth_8},
        {GL_DEPTH_COMPONENT, RynImageColorDepth_16},
        {GL_RGB16, RynImageColorDepth_16},
        {GL_RGBA16, RynImageColorDepth_16},
        {GL_RGBA16F_ARB, RynImageColorDepth_16},
        {GL_RGB16F_ARB, RynImageColorDepth_16},
        {GL_LUMINANCE16F_ARB, RynImageColorDepth_16},
        {GL_LUMINANCE_ALPHA16F_ARB, RynImageColorDepth_16},
        {GL_RGBA32F_ARB, RynImageColorDepth_32},
        {GL_RGB32F_ARB, RynImageColorDepth_32},
        {GL_LUMINANCE32F_ARB, RynImageColorDepth_32},
        {GL_LUMINANCE_ALPHA32F_ARB, RynImageColorDepth_32},
    };
    ClientRecord record;
    for (const Case &c : cases) {
        SCOPED_TRACE(ryn::image::constantName(c.internalFormat));
        HeldImage image(RynImage_makeClientOwned(1, c.internalFormat, 1, 1, recordClientFree, &record));
        std::string log = logOf([&] { EXPECT_EQ(RynImage_getColorDepth(image.get()), c.depth); });
        EXPECT_EQ(log, "");
    }
    // An unknown format, here GL_R8, falls back to 8 bits and logs both its number and its
    // constant name. A null image also reads as 8 bits.
    HeldImage unknown(RynImage_makeClientOwned(1, GL_R8, 1, 1, recordClientFree, &record));
    std::string log = logOf([&] { EXPECT_EQ(RynImage_getColorDepth(unknown.get()), RynImageColorDepth_8); });
    EXPECT_NE(log.find("Error: Unknown glInternalFormat 8229 (GL_R8)"), std::string::npos) << log;
    EXPECT_EQ(RynImage_getColorDepth(nullptr), RynImageColorDepth_8);
}

// Images from makeBgraImage sit on pool textures and start clamped to the edge. Every mode that is
// set must read back unchanged. Repeat is also checked on the GL texture object itself through
// GL_TEXTURE_WRAP_T, and the texture is unbound afterwards so no binding carries into later GL
// work.
TEST_F(RynImageTest, WrapModesReachTheTextureAndComeBack) {
    HeldImage image(ryn::test::makeBgraImage(ryn::test::solidBgra({0, 0, 0, 255}, 2, 2), 2, 2));
    EXPECT_EQ(RynImage_getWrapMode(image.get()), RynImageWrapMode_ClampEdge) << "pool textures clamp to the edge";
    for (RynImageWrapMode mode : {RynImageWrapMode_Repeat, RynImageWrapMode_MirroredRepeat, RynImageWrapMode_None,
                                  RynImageWrapMode_ClampEdge}) {
        RynImage_setWrapMode(image.get(), mode);
        EXPECT_EQ(RynImage_getWrapMode(image.get()), mode);
    }
    GLint wrapT = 0;
    RynImage_setWrapMode(image.get(), RynImageWrapMode_Repeat);
    RynGlContext_perform([&](RynGlContext) {
        glBindTexture(GL_TEXTURE_2D, image->glTextureName);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
        glBindTexture(GL_TEXTURE_2D, 0);
    });
    EXPECT_EQ(wrapT, GL_REPEAT);
    // 9 lies outside the enum. The setter accepts it, and the getter reports None.
    RynImage_setWrapMode(image.get(), static_cast<RynImageWrapMode>(9));
    EXPECT_EQ(RynImage_getWrapMode(image.get()), RynImageWrapMode_None) << "unknown modes clamp to the border";
    // A null image reads as None, and setting a mode on null must return without crashing.
    EXPECT_EQ(RynImage_getWrapMode(nullptr), RynImageWrapMode_None);
    RynImage_setWrapMode(nullptr, RynImageWrapMode_Repeat);
}

TEST_F(RynImageTest, OrderSizeAndRectangle) {
    ClientRecord record;
    HeldImage wide(RynImage_makeClientOwned(1, GL_RGBA, 8, 2, recordClientFree, &record));
    HeldImage tall(RynImage_makeClientOwned(1, GL_RGBA, 4, 9, recordClientFree, &record));
    HeldImage taller(RynImage_makeClientOwned(1, GL_RGBA, 4, 10, recordClientFree, &record));
    // A narrower image is less even with more pixels (4x9 against 8x2). At equal width the shorter
    // is less (4x9 against 4x10). An image is not less than itself. Any image is less than null,
    // and null is never less.
    EXPECT_TRUE(RynImage_isLessThan(tall.get(), wide.get()));
    EXPECT_FALSE(RynImage_isLessThan(wide.get(), tall.get()));
    EXPECT_TRUE(RynImage_isLessThan(tall.get(), taller.get()));
    EXPECT_FALSE(RynImage_isLessThan(tall.get(), tall.get()));
    EXPECT_TRUE(RynImage_isLessThan(tall.get(), nullptr));
    EXPECT_FALSE(RynImage_isLessThan(nullptr, tall.get()));
    EXPECT_FALSE(RynImage_isLessThan(nullptr, nullptr));

    // Texture name 1 was never generated, yet the image counts as populated, so this check needs
    // no real texture.
    EXPECT_TRUE(RynImage_isPopulated(wide.get()));
    EXPECT_FALSE(RynImage_isPopulated(nullptr));

    // The rectangle is centred at the origin and keeps the 8:2 aspect as 2 by 0.5, an area of 1,
    // rather than the pixel size.
    RynRectangle rectangle = RynImage_getRectangle(wide.get());
    EXPECT_EQ(rectangle.center.x, 0.f);
    EXPECT_EQ(rectangle.center.y, 0.f);
    EXPECT_EQ(rectangle.size.x, 2.f);
    EXPECT_EQ(rectangle.size.y, 0.5f);
}

// Null gives the plain text No image. Otherwise the summary is three HTML divs: size with scale, a
// channel description, then the GL target, internal format name and texture ID. GL_R8 has no
// channel description and shows (unknown). A plain client-owned image reports GL_TEXTURE_2D.
TEST_F(RynImageTest, SummaryNamesSizeScaleFormatAndTexture) {
    EXPECT_EQ(ryn::test::takeText(RynImage_getSummary(nullptr)), "No image");
    ClientRecord record;
    HeldImage image(
        RynImage_makeClientOwnedGlTextureRectangle(42, GL_RGBA16F_ARB, 640, 480, recordClientFree, &record));
    EXPECT_EQ(ryn::test::takeText(RynImage_getSummary(image.get())),
              "<div>640x480 pixels @ 1x</div><div>RGBA, each channel 16-bit signed float</div>"
              "<div>OpenGL: GL_TEXTURE_RECTANGLE, GL_RGBA16F_ARB, ID 42</div>");
    HeldImage odd(RynImage_makeClientOwned(7, GL_R8, 1, 2, recordClientFree, &record));
    EXPECT_EQ(ryn::test::takeText(RynImage_getSummary(odd.get())),
              "<div>1x2 pixels @ 1x</div><div>(unknown)</div><div>OpenGL: GL_TEXTURE_2D, GL_R8, ID 7</div>");
}

}  // namespace
