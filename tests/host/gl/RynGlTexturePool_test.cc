/*
 * Tests the texture pool. An allocated texture has the requested size and internal format. A
 * texture given back is handed out again only for the same target, format, width and height. Reuse
 * resets its sampling, name-only mode gives a texture with no storage, and the pool keeps a
 * bounded number and deletes the surplus. A surface-mode request without a surface returns 0 with
 * a logged error. TearDown flushes the pool and expects nothing held, so each test must give back
 * every texture it takes.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "GlTestSupport.h"
#include "RynGlTexturePool.h"

namespace {

struct Storage {
    GLint width = 0, height = 0, internalFormat = 0;
};

// Reads level 0's width, height and internal format, saving and restoring the current binding so
// the caller's state is left as it was. Only rectangle textures use the rectangle binding query;
// every other target uses the 2D one.
Storage storageOf(GLenum target, GLuint name) {
    Storage storage;
    GLint previous = 0;
    glGetIntegerv(target == GL_TEXTURE_RECTANGLE ? GL_TEXTURE_BINDING_RECTANGLE : GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(target, name);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &storage.width);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &storage.height);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_INTERNAL_FORMAT, &storage.internalFormat);
    glBindTexture(target, static_cast<GLuint>(previous));
    return storage;
}

class RynGlTexturePoolTest : public testing::Test {
protected:
    void TearDown() override {
        RynGlTexturePool_flush();
        EXPECT_EQ(RynGlTexturePool_countHeld(), 0u);
    }
};

TEST_F(RynGlTexturePoolTest, AllocatedTexturesHaveTheRequestedStorageAndAreRecycledByDescription) {
    RynGlContext_perform([](RynGlContext context) {
        // format is the client-side layout passed with each request, while storedFormat is what GL
        // must report as the level's internal format.
        const struct {
            GLenum target, internalFormat, format;
            uint16_t width, height;
            GLint storedFormat;
        } cases[] = {
            {GL_TEXTURE_2D, GL_RGBA, GL_BGRA, 640, 480, GL_RGBA},
            {GL_TEXTURE_2D, GL_RGBA16F_ARB, GL_BGRA, 33, 17, GL_RGBA16F_ARB},
            {GL_TEXTURE_2D, GL_RGB, GL_BGR, 5, 3, GL_RGB},
            {GL_TEXTURE_2D, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, 64, 64, GL_DEPTH_COMPONENT16},
            {GL_TEXTURE_RECTANGLE, GL_RGBA, GL_BGRA, 300, 200, GL_RGBA},
        };
        for (const auto &c : cases) {
            GLuint name = RynGlTexturePool_use(context, RynGlTexturePool_Allocate, c.target, c.internalFormat, c.width,
                                               c.height, c.format, nullptr);
            ASSERT_NE(name, 0u);
            Storage storage = storageOf(c.target, name);
            EXPECT_EQ(storage.width, c.width);
            EXPECT_EQ(storage.height, c.height);
            EXPECT_EQ(storage.internalFormat, c.storedFormat);

            // Back in the pool, it's the one a request of the same description gets; another size doesn't.
            RynGlTexturePool_disuse(RynGlTexturePool_Allocate, c.target, c.internalFormat, c.width, c.height, name);
            // This request is made while the first texture sits in the pool, and one extra pixel
            // of width must keep it from matching.
            GLuint otherSize = RynGlTexturePool_use(context, RynGlTexturePool_Allocate, c.target, c.internalFormat,
                                                    c.width + 1, c.height, c.format, nullptr);
            EXPECT_NE(otherSize, name);
            GLuint again = RynGlTexturePool_use(context, RynGlTexturePool_Allocate, c.target, c.internalFormat, c.width,
                                                c.height, c.format, nullptr);
            EXPECT_EQ(again, name);
            // Each texture is given back with the description it was requested with, so the second
            // uses width + 1.
            RynGlTexturePool_disuse(RynGlTexturePool_Allocate, c.target, c.internalFormat, c.width, c.height, again);
            RynGlTexturePool_disuse(RynGlTexturePool_Allocate, c.target, c.internalFormat, c.width + 1, c.height,
                                    otherSize);
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    });
}

TEST_F(RynGlTexturePoolTest, RecycledTexturesGetTheirSamplingBack) {
    RynGlContext_perform([](RynGlContext context) {
        GLuint name =
            RynGlTexturePool_use(context, RynGlTexturePool_Allocate, GL_TEXTURE_2D, GL_RGBA, 4, 4, GL_BGRA, nullptr);
        glBindTexture(GL_TEXTURE_2D, name);
        // The wrap mode is changed while the texture is out, so the checks after reuse show the
        // pool sets sampling again.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glBindTexture(GL_TEXTURE_2D, 0);
        RynGlTexturePool_disuse(RynGlTexturePool_Allocate, GL_TEXTURE_2D, GL_RGBA, 4, 4, name);

        GLuint again =
            RynGlTexturePool_use(context, RynGlTexturePool_Allocate, GL_TEXTURE_2D, GL_RGBA, 4, 4, GL_BGRA, nullptr);
        ASSERT_EQ(again, name);
        GLint wrap = 0, minFilter = 0;
        glBindTexture(GL_TEXTURE_2D, again);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
        EXPECT_EQ(minFilter, GL_LINEAR);  // no mipmaps: a mipmapping filter would sample black
        RynGlTexturePool_disuse(RynGlTexturePool_Allocate, GL_TEXTURE_2D, GL_RGBA, 4, 4, again);
    });
}

TEST_F(RynGlTexturePoolTest, NameOnlyGivesANameWithoutStorage) {
    RynGlContext_perform([](RynGlContext context) {
        // A 256x256 texture is asked for, yet in name-only mode level 0 reports width 0.
        GLuint name = RynGlTexturePool_use(context, RynGlTexturePool_NameOnly, GL_TEXTURE_2D, GL_RGBA, 256, 256,
                                           GL_BGRA, nullptr);
        ASSERT_NE(name, 0u);
        EXPECT_EQ(storageOf(GL_TEXTURE_2D, name).width, 0);
        RynGlTexturePool_disuse(RynGlTexturePool_NameOnly, GL_TEXTURE_2D, GL_RGBA, 256, 256, name);
    });
}

TEST_F(RynGlTexturePoolTest, ThePoolKeepsABoundedNumberOfTextures) {
    RynGlContext_perform([](RynGlContext context) {
        std::vector<GLuint> names;
        // Twenty 2x2 textures are taken and all given back. The pool keeps at most 8 and deletes
        // the rest, so only the kept names still pass glIsTexture.
        for (int i = 0; i < 20; ++i)
            names.push_back(RynGlTexturePool_use(context, RynGlTexturePool_Allocate, GL_TEXTURE_2D, GL_RGBA, 2, 2,
                                                 GL_BGRA, nullptr));
        for (GLuint name : names)
            RynGlTexturePool_disuse(RynGlTexturePool_Allocate, GL_TEXTURE_2D, GL_RGBA, 2, 2, name);
        EXPECT_LE(RynGlTexturePool_countHeld(), 8u);
        // The surplus was deleted, not leaked.
        int alive = 0;
        for (GLuint name : names)
            alive += glIsTexture(name) ? 1 : 0;
        EXPECT_EQ(static_cast<unsigned long>(alive), RynGlTexturePool_countHeld());
    });
}

TEST_F(RynGlTexturePoolTest, SurfaceModeNeedsAMatchingSurface) {
    RynGlContext_perform([](RynGlContext context) {
        testing::internal::CaptureStderr();
        // Surface mode with a null last argument returns 0 and logs the reason.
        EXPECT_EQ(RynGlTexturePool_use(context, RynGlTexturePool_IOSurface, GL_TEXTURE_RECTANGLE, GL_RGBA, 4, 4,
                                       GL_BGRA, nullptr),
                  0u);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Error: A shared-surface texture needs a surface"),
                  std::string::npos);
    });
}

TEST(RynGlTexturePoolDeathTest, GivingBackATextureTwiceAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Giving the same name back twice must end in an assertion failure; the threadsafe style runs
    // this in a fresh run of the test binary.
    EXPECT_DEATH(
        {
            RynGlTexturePool_disuse(RynGlTexturePool_NameOnly, GL_TEXTURE_2D, GL_RGBA, 1, 1, 424242);
            RynGlTexturePool_disuse(RynGlTexturePool_NameOnly, GL_TEXTURE_2D, GL_RGBA, 1, 1, 424242);
        },
        "assertion failed");
}

}  // namespace
