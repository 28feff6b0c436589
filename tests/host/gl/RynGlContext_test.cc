/*
 * Checks the process's single GL context as RynGlContext_perform hands it out. Blocks from many
 * threads run one at a time with the same RynGlContext and EGL context, and nested calls run
 * inline. The context is made uncurrent after each block, including one that throws. Further tests
 * cover the C callback form, the compatibility profile, preparing the context in the background,
 * and the logging of pending GL errors by _RGL.
 */
#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "RynGlContext.h"

namespace {

TEST(RynGlContext, BlocksFromManyThreadsRunOneAtATimeWithTheSameCurrentContext) {
    // Repeated with 1, 2 and 8 threads; SCOPED_TRACE labels each failure with the count.
    for (int threadCount : {1, 2, 8}) {
        SCOPED_TRACE(threadCount);
        std::atomic<int> inside{0};
        std::atomic<int> overlaps{0};
        std::atomic<int> blocksRun{0};
        std::mutex seenMutex;
        std::set<RynGlContext> contextsSeen;
        std::set<EGLContext> eglContextsSeen;

        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 50; ++i) {
                    RynGlContext_perform([&](RynGlContext context) {
                        // fetch_add returns the earlier count, so any nonzero value means another
                        // block was running at the same time.
                        if (inside.fetch_add(1) != 0) ++overlaps;
                        // The context works on this thread: a query answers.
                        GLint maxSize = 0;
                        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
                        EXPECT_GT(maxSize, 0);
                        {
                            std::lock_guard<std::mutex> hold(seenMutex);
                            contextsSeen.insert(context);
                            eglContextsSeen.insert(eglGetCurrentContext());
                        }
                        ++blocksRun;
                        inside.fetch_sub(1);
                    });
                    // Released after the block, so other threads can make it current.
                    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
                }
            });
        for (std::thread &thread : threads)
            thread.join();

        EXPECT_EQ(overlaps.load(), 0);
        EXPECT_EQ(blocksRun.load(), threadCount * 50);
        // One RynGlContext and one EGL context across all 50 × threadCount blocks shows that every
        // thread got the same context.
        ASSERT_EQ(contextsSeen.size(), 1u);
        EXPECT_NE(*contextsSeen.begin(), nullptr);
        ASSERT_EQ(eglContextsSeen.size(), 1u);
        EXPECT_NE(*eglContextsSeen.begin(), EGL_NO_CONTEXT);
    }
}

TEST(RynGlContext, NestedPerformRunsInlineWithTheSameContext) {
    bool innerRan = false;
    RynGlContext_perform([&](RynGlContext outer) {
        // True only while a block is running on the calling thread; it is checked to be false
        // again once perform returns.
        EXPECT_TRUE(RynGlContext_isPerformingOnThisThread());
        EGLContext current = eglGetCurrentContext();
        // The inner perform must not wait for the context the outer block holds; it runs at once
        // with the same context.
        RynGlContext_perform([&](RynGlContext inner) {
            innerRan = true;
            EXPECT_EQ(inner, outer);
            EXPECT_EQ(eglGetCurrentContext(), current);
        });
        // The inner block didn't release the context from under the outer one.
        EXPECT_EQ(eglGetCurrentContext(), current);
        GLint maxSize = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
        EXPECT_GT(maxSize, 0);
    });
    EXPECT_TRUE(innerRan);
    EXPECT_FALSE(RynGlContext_isPerformingOnThisThread());
}

TEST(RynGlContext, ContainerObjectsSurviveFromOneBlockToTheNextOnAnotherThread) {
    GLuint vertexArray = 0, framebuffer = 0;
    RynGlContext_perform([&](RynGlContext) {
        // Vertex arrays and framebuffers are container objects that GL contexts don't share, so
        // finding them from another thread shows that thread got the very same context.
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glBindVertexArray(0);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    });
    std::thread([&] {
        RynGlContext_perform([&](RynGlContext) {
            EXPECT_TRUE(glIsVertexArray(vertexArray));
            EXPECT_TRUE(glIsFramebuffer(framebuffer));
            glDeleteVertexArrays(1, &vertexArray);
            glDeleteFramebuffers(1, &framebuffer);
        });
    }).join();
}

// C-style block: receives the context and the caller's pointer, here the address of a RynGlContext
// to fill in.
void cFormBlock(RynGlContext context, void *userContext) {
    *static_cast<RynGlContext *>(userContext) = context;
}

TEST(RynGlContext, CFormAndLegacyProfile) {
    RynGlContext fromC = nullptr, fromCpp = nullptr;
    RynGlContext_performF(&fromC, cFormBlock);
    RynGlContext_perform([&](RynGlContext context) {
        fromCpp = context;
        EXPECT_FALSE(RynGlContext_isOpenGL32Core(context));
        // A compatibility context: the legacy built-ins compile in GLSL 1.20.
        GLint profile = 0;
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
        EXPECT_FALSE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    });
    EXPECT_NE(fromC, nullptr);
    // Both forms must hand out the same context.
    EXPECT_EQ(fromC, fromCpp);
}

TEST(RynGlContext, ExceptionInABlockReleasesTheContext) {
    EXPECT_THROW(RynGlContext_perform([](RynGlContext) { throw std::runtime_error("block failed"); }),
                 std::runtime_error);
    // The throwing block's exception passes out of perform, yet the thread is no longer marked as
    // performing.
    EXPECT_FALSE(RynGlContext_isPerformingOnThisThread());
    // Another thread can still take the context.
    bool ran = false;
    std::thread([&] { RynGlContext_perform([&](RynGlContext) { ran = true; }); }).join();
    EXPECT_TRUE(ran);
}

TEST(RynGlContext, MadeAheadOnAThreadOfItsOwnItServesTheBlocksAfter) {
    RynGlContext_prepareInBackground();
    RynGlContext_prepareInBackground();  // only the first call starts anything
    RynGlContext_finishPreparation();
    RynGlContext_finishPreparation();  // and once ended, waiting again returns at once
    RynGlContext seen = nullptr;
    RynGlContext_perform([&](RynGlContext context) {
        seen = context;
        EXPECT_NE(eglGetCurrentContext(), EGL_NO_CONTEXT);
    });
    EXPECT_NE(seen, nullptr);
}

TEST(RynGlContext, PendingErrorsAreLoggedWithTheCallersLocation) {
    testing::internal::CaptureStderr();
    RynGlContext_perform([](RynGlContext) {
        glEnable(0xFFFF);  // not a capability
        // _RGL reports the pending GL_INVALID_ENUM with this file's location and clears it, which
        // is why glGetError then finds nothing.
        _RGL();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    });
    std::string log = testing::internal::GetCapturedStderr();
    // The location in the log is this source file's name.
    EXPECT_NE(log.find("RynGlContext_test:"), std::string::npos) << log;
    EXPECT_NE(log.find("OpenGL error 1280 (GL_INVALID_ENUM)"), std::string::npos) << log;
}

}  // namespace
