/*
 * Tests the reference count that ties a GL texture name to the images holding it, and what happens
 * when the last holder lets go. Each retain adds a holder and may bring a free callback with its
 * context; each release takes one away and passes the texture's target, format and size. At zero
 * the texture goes to the client's callback with that description if one was given, and back to
 * the pool otherwise. A release with no retain before it aborts.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GlTestSupport.h"
#include "RynGlTexture.h"

namespace {

// What one run of the free callback was given, so the test can check both the description and the
// context.
struct FreedTexture {
    RynGlTextureDescription description;
    void *context;
};

// The context is the vector itself, so it is both where the record goes and the pointer the test
// compares against.
void recordFree(RynGlTextureDescription texture, void *freeContext) {
    static_cast<std::vector<FreedTexture> *>(freeContext)->push_back({texture, freeContext});
}

TEST(RynGlTexture, ClientCallbackRunsOnceWhenTheLastReferenceGoes) {
    std::vector<FreedTexture> freed;
    GLuint name = 0;
    RynGlContext_perform([&](RynGlContext) {
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_RECTANGLE, name);  // a name becomes a texture at its first binding
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    });
    // Taken before the retains, because the pool may already hold textures left by other tests.
    unsigned long heldBefore = RynGlTexturePool_countHeld();

    RynGlTexture_retain(name, recordFree, &freed);
    RynGlTexture_retain(name, nullptr, nullptr);  // a second holder without a callback keeps the client's
    EXPECT_EQ(RynGlTexture_getRetainCount(name), 2u);
    RynGlTexture_release(RynGlTexturePool_Allocate, GL_TEXTURE_RECTANGLE, GL_RGBA, 640, 480, name);
    EXPECT_TRUE(freed.empty());
    // The count drops to zero here, so the callback runs with the description passed to this
    // release.
    RynGlTexture_release(RynGlTexturePool_Allocate, GL_TEXTURE_RECTANGLE, GL_RGBA, 640, 480, name);

    ASSERT_EQ(freed.size(), 1u);
    EXPECT_EQ(freed[0].description.glTextureName, name);
    EXPECT_EQ(freed[0].description.glInternalFormat, static_cast<GLenum>(GL_RGBA));
    EXPECT_EQ(freed[0].description.glTextureTarget, static_cast<GLenum>(GL_TEXTURE_RECTANGLE));
    EXPECT_EQ(freed[0].description.pixelsWide, 640u);
    EXPECT_EQ(freed[0].description.pixelsHigh, 480u);
    EXPECT_EQ(freed[0].context, &freed);
    EXPECT_EQ(RynGlTexture_getRetainCount(name), 0u);
    // The texture stayed the client's: the pool didn't take it.
    EXPECT_EQ(RynGlTexturePool_countHeld(), heldBefore);
    RynGlContext_perform([&](RynGlContext) {
        EXPECT_TRUE(glIsTexture(name));
        glDeleteTextures(1, &name);
    });
}

TEST(RynGlTexture, WithoutACallbackTheLastReleaseReturnsTheTextureToThePool) {
    GLuint name = 0;
    RynGlContext_perform([&](RynGlContext context) {
        name = RynGlTexturePool_use(context, RynGlTexturePool_Allocate, GL_TEXTURE_2D, GL_RGBA, 8, 8, GL_BGRA, nullptr);
    });
    ASSERT_NE(name, 0u);
    RynGlTexture_retain(name, nullptr, nullptr);
    RynGlTexture_retain(name, nullptr, nullptr);
    // After one of the two releases, one holder remains.
    RynGlTexture_release(RynGlTexturePool_Allocate, GL_TEXTURE_2D, GL_RGBA, 8, 8, name);
    RynGlContext_perform([&](RynGlContext context) {
        // Still held by one image: a request of the same description gets another texture.
        GLuint other =
            RynGlTexturePool_use(context, RynGlTexturePool_Allocate, GL_TEXTURE_2D, GL_RGBA, 8, 8, GL_BGRA, nullptr);
        EXPECT_NE(other, name);
        RynGlTexturePool_disuse(RynGlTexturePool_Allocate, GL_TEXTURE_2D, GL_RGBA, 8, 8, other);
    });
    // The last holder goes; with no callback retained, the name goes back to the pool under this
    // description.
    RynGlTexture_release(RynGlTexturePool_Allocate, GL_TEXTURE_2D, GL_RGBA, 8, 8, name);
    RynGlContext_perform([&](RynGlContext context) {
        std::vector<GLuint> names;
        // Two textures are asked for, because the pool may hand out another texture of this
        // description before the returned one.
        for (int i = 0; i < 2; ++i)
            names.push_back(RynGlTexturePool_use(context, RynGlTexturePool_Allocate, GL_TEXTURE_2D, GL_RGBA, 8, 8,
                                                 GL_BGRA, nullptr));
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());
        for (GLuint n : names)
            RynGlTexturePool_disuse(RynGlTexturePool_Allocate, GL_TEXTURE_2D, GL_RGBA, 8, 8, n);
    });
    RynGlTexturePool_flush();
}

TEST(RynGlTextureDeathTest, ReleasingMoreOftenThanRetainingAborts) {
    // The threadsafe style runs the death test in a freshly started copy of the test binary, not
    // in a fork of the current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 987654 was never retained, so the release finds no holder to take away; the output must
    // contain "assertion failed".
    EXPECT_DEATH(RynGlTexture_release(RynGlTexturePool_Allocate, GL_TEXTURE_2D, GL_RGBA, 1, 1, 987654),
                 "assertion failed");
}

}  // namespace
