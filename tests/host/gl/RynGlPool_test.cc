/*
 * Tests the buffer pool. RynGlPool_use hands out a buffer of the requested kind and size without
 * changing the caller's GL_ARRAY_BUFFER binding, and it raises the VRAM count. Retain and release
 * keep a count per buffer, and the buffer is only reused once that count is back to zero. A death
 * test checks that a release with no matching retain aborts, and that the message names the
 * calling file.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GlTestSupport.h"
#include "RynGlPool.h"

namespace {

TEST(RynGlPool, BuffersHaveTheirSizeAndReturnOnTheLastRelease) {
    // Read before any allocation. The later check is only a lower bound, so other counted
    // allocations can't make it fail.
    unsigned long long vramBefore = RynGlPool_getVRAMAllocated();
    GLuint buffer = 0;
    RynGlContext_perform([&](RynGlContext context) {
        GLuint boundBefore = 0;
        // The test binds a buffer of its own first, so the binding check can tell whether
        // RynGlPool_use rebound GL_ARRAY_BUFFER.
        glGenBuffers(1, &boundBefore);
        glBindBuffer(GL_ARRAY_BUFFER, boundBefore);

        buffer = RynGlPool_use(context, RynGlPool_ArrayBuffer, 128);
        ASSERT_NE(buffer, 0u);
        GLint binding = 0;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &binding);
        EXPECT_EQ(static_cast<GLuint>(binding), boundBefore);  // the caller's binding is untouched

        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        GLint size = 0;
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        EXPECT_EQ(size, 128);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDeleteBuffers(1, &boundBefore);
    });
    EXPECT_GE(RynGlPool_getVRAMAllocated(), vramBefore + 128);

    RynGlPool_retain(buffer);
    RynGlPool_retain(buffer);
    // RynGlPool_use adds no count of its own: the two retains alone give 2, and one release still
    // leaves the buffer held.
    EXPECT_EQ(RynGlPool_getRetainCount(buffer), 2u);
    RynGlPool_release(RynGlPool_ArrayBuffer, 128, buffer);
    RynGlContext_perform([&](RynGlContext context) {
        // Still held: another request gets another buffer.
        GLuint other = RynGlPool_use(context, RynGlPool_ArrayBuffer, 128);
        EXPECT_NE(other, buffer);
        RynGlPool_retain(other);
        RynGlPool_release(RynGlPool_ArrayBuffer, 128, other);
    });
    RynGlPool_release(RynGlPool_ArrayBuffer, 128, buffer);
    EXPECT_EQ(RynGlPool_getRetainCount(buffer), 0u);

    RynGlContext_perform([&](RynGlContext context) {
        // Both are back; an element-array request of the same size doesn't get either.
        GLuint element = RynGlPool_use(context, RynGlPool_ElementArrayBuffer, 128);
        // Two array requests are made because the pool may hand back either returned buffer first;
        // the recycled one only has to be among them.
        GLuint a = RynGlPool_use(context, RynGlPool_ArrayBuffer, 128);
        GLuint b = RynGlPool_use(context, RynGlPool_ArrayBuffer, 128);
        EXPECT_NE(element, buffer);
        EXPECT_TRUE(a == buffer || b == buffer);
        for (GLuint name : {a, b}) {
            RynGlPool_retain(name);
            RynGlPool_release(RynGlPool_ArrayBuffer, 128, name);
        }
        RynGlPool_retain(element);
        RynGlPool_release(RynGlPool_ElementArrayBuffer, 128, element);
    });
}

TEST(RynGlPoolDeathTest, ReleasingMoreOftenThanRetainingNamesTheCaller) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(RynGlPool_release(RynGlPool_ArrayBuffer, 16, 31337), "RynGlPool_test.*buffer released more often");
}

}  // namespace
