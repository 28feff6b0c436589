// The limits on what the GL layer's pools keep idle (RynGlIdleLimits.h), the same cases for each pool: textures,
// buffers and shared surfaces.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "GlTestSupport.h"
#include "RynGlPool.h"
#include "RynGlTexturePool.h"
#include "RynIoSurfacePool.h"
#include "RynTestSupport.h"

namespace {

/// One pool seen through the same few operations. Entry `i` is of a size of its own; `handle` identifies what the
/// pool handed out (a GL name, or a surface's ID).
struct Pool {
    std::string name;
    std::function<uint64_t(int i)> bytesOf;                    // what entry `i` counts for
    std::function<uint64_t(RynGlContext context, int i)> use;  // hands out entry `i`'s size; returns its handle
    std::function<void(uint64_t handle)> giveBack;
    std::function<unsigned long()> heldCount;
    std::function<unsigned long long()> heldBytes;
    std::function<RynGlIdleLimits()> getLimits;
    std::function<void(RynGlIdleLimits)> setLimits;
    // Whether the entry's resource is gone. GL may hand a deleted name out again: ask only before anything new is made.
    std::function<bool(uint64_t handle)> released;
};

// Sizes close to each other, so that the byte cap below holds two or three of any.
uint16_t widthOf(int i) {
    return static_cast<uint16_t>(256 + i);
}
const uint16_t entryHeight = 16;

Pool texturePool() {
    static std::vector<int> sizeOfName(1 << 16, -1);  // entry index by texture name, to give it back by description
    Pool pool;
    pool.name = "textures";
    pool.bytesOf = [](int i) { return uint64_t{widthOf(i)} * entryHeight * 4; };
    pool.use = [](RynGlContext context, int i) -> uint64_t {
        GLuint name = RynGlTexturePool_use(context, RynGlTexturePool_Allocate, GL_TEXTURE_2D, GL_RGBA8, widthOf(i),
                                           entryHeight, GL_BGRA, nullptr);
        if (name < sizeOfName.size()) sizeOfName[name] = i;
        return name;
    };
    pool.giveBack = [](uint64_t handle) {
        GLuint name = static_cast<GLuint>(handle);
        RynGlTexturePool_disuse(RynGlTexturePool_Allocate, GL_TEXTURE_2D, GL_RGBA8, widthOf(sizeOfName[name]),
                                entryHeight, name);
    };
    pool.heldCount = RynGlTexturePool_countHeld;
    pool.heldBytes = RynGlTexturePool_getHeldBytes;
    pool.getLimits = RynGlTexturePool__getIdleLimits;
    pool.setLimits = RynGlTexturePool__setIdleLimits;
    pool.released = [](uint64_t handle) {
        bool gone = false;
        RynGlContext_perform([&](RynGlContext) { gone = !glIsTexture(static_cast<GLuint>(handle)); });
        return gone;
    };
    return pool;
}

Pool bufferPool() {
    static std::vector<int> sizeOfName(1 << 16, -1);
    Pool pool;
    pool.name = "buffers";
    pool.bytesOf = [](int i) { return uint64_t{widthOf(i)} * 64; };
    pool.use = [](RynGlContext context, int i) -> uint64_t {
        GLuint name = RynGlPool_use(context, RynGlPool_ArrayBuffer, widthOf(i) * 64ul);
        RynGlPool_retain(name);
        if (name < sizeOfName.size()) sizeOfName[name] = i;
        return name;
    };
    pool.giveBack = [](uint64_t handle) {
        GLuint name = static_cast<GLuint>(handle);
        RynGlPool_release(RynGlPool_ArrayBuffer, widthOf(sizeOfName[name]) * 64ul, name);
    };
    pool.heldCount = RynGlPool_countHeld;
    pool.heldBytes = RynGlPool_getHeldBytes;
    pool.getLimits = RynGlPool__getIdleLimits;
    pool.setLimits = RynGlPool__setIdleLimits;
    pool.released = [](uint64_t handle) {
        bool gone = false;
        RynGlContext_perform([&](RynGlContext) { gone = !glIsBuffer(static_cast<GLuint>(handle)); });
        return gone;
    };
    return pool;
}

bool segmentExists(uint64_t id) {
    char name[32];
    RynIoSurface_getSegmentName(static_cast<uint32_t>(id), name);
    return access((std::string("/dev/shm") + name).c_str(), F_OK) == 0;
}

Pool surfacePool() {
    static std::map<uint64_t, RynIoSurfaceRef> surfaces;  // handed out, by ID
    Pool pool;
    pool.name = "surfaces";
    // The segment (header and pixels) and the surface's texture.
    pool.bytesOf = [](int i) { return 64 + uint64_t{widthOf(i)} * entryHeight * 4 * 2; };
    pool.use = [](RynGlContext context, int i) -> uint64_t {
        GLuint texture = 0;
        RynIoSurfaceRef surface = RynIoSurfacePool_use(context, widthOf(i), entryHeight, &texture);
        uint64_t id = RynIoSurfacePool_getId(surface);
        surfaces[id] = surface;
        return id;
    };
    pool.giveBack = [](uint64_t id) {
        RynIoSurfacePool_disuse(surfaces[id], false);
        surfaces.erase(id);
    };
    pool.heldCount = [] {
        unsigned long count = 0;
        RynIoSurfacePool__getCounts(&count, nullptr, nullptr);
        return count;
    };
    pool.heldBytes = RynIoSurfacePool__getFreeBytes;
    pool.getLimits = RynIoSurfacePool__getFreeLimits;
    pool.setLimits = RynIoSurfacePool__setFreeLimits;
    pool.released = [](uint64_t id) { return !segmentExists(id); };
    return pool;
}

class RynGlIdleLimitsTest : public testing::TestWithParam<Pool (*)()> {
protected:
    void SetUp() override {
        pool = GetParam()();
        defaults = pool.getLimits();
    }
    void TearDown() override {
        // Nothing may stay held: a count of 0 releases everything.
        RynGlIdleLimits none = defaults;
        none.count = 0;
        pool.setLimits(none);
        EXPECT_EQ(pool.heldCount(), 0u);
        pool.setLimits(defaults);
    }

    // Hands out entries `first` to `last` (inclusive), then gives them back in that order; their handles.
    std::vector<uint64_t> cycle(int first, int last) {
        std::vector<uint64_t> handles;
        RynGlContext_perform([&](RynGlContext context) {
            for (int i = first; i <= last; ++i)
                handles.push_back(pool.use(context, i));
        });
        for (uint64_t handle : handles)
            pool.giveBack(handle);
        return handles;
    }

    uint64_t useOnce(int i) {
        uint64_t handle = 0;
        RynGlContext_perform([&](RynGlContext context) { handle = pool.use(context, i); });
        return handle;
    }

    Pool pool;
    RynGlIdleLimits defaults{};
};

TEST_P(RynGlIdleLimitsTest, ManyDistinctSizesHoldAtMostTheCapAndTheLongestIdleGoFirst) {
    // Room for about three entries by bytes; count and age don't bind.
    const uint64_t cap = pool.bytesOf(0) * 3 + pool.bytesOf(0) / 2;
    pool.setLimits({4, 1000, cap, 3600});
    std::vector<uint64_t> handles;
    for (int i = 0; i < 50; ++i) {
        uint64_t handle = cycle(i, i).front();
        handles.push_back(handle);
        ASSERT_LE(pool.heldBytes(), cap) << "after size " << i;
    }
    EXPECT_LE(pool.heldCount(), 3u);
    EXPECT_GE(pool.heldCount(), 2u);

    // The count binds as well.
    pool.setLimits({4, 2, ~0ull, 3600});
    EXPECT_EQ(pool.heldCount(), 2u);

    // The two held are the two given back last: those sizes reuse, and then nothing is left for an older one.
    const unsigned long long allocatedBefore = RynGlPool_getVRAMAllocated();
    EXPECT_EQ(useOnce(49), handles[49]);
    EXPECT_EQ(useOnce(48), handles[48]);
    EXPECT_EQ(RynGlPool_getVRAMAllocated(), allocatedBefore);
    EXPECT_EQ(pool.heldCount(), 0u);
    uint64_t older = useOnce(47);
    pool.giveBack(handles[49]);
    pool.giveBack(handles[48]);
    pool.giveBack(older);
}

TEST_P(RynGlIdleLimitsTest, TheSameSizeEveryFrameReusesEvenWhenItAloneExceedsTheCap) {
    for (uint64_t cap : std::vector<uint64_t>{~0ull, pool.bytesOf(0) / 2}) {
        SCOPED_TRACE(cap);
        pool.setLimits({4, 16, cap, 3600});
        uint64_t first = cycle(0, 0).front();
        const unsigned long long allocatedBefore = RynGlPool_getVRAMAllocated();
        for (int frame = 0; frame < 10; ++frame)
            EXPECT_EQ(cycle(0, 0).front(), first) << "frame " << frame;
        EXPECT_EQ(RynGlPool_getVRAMAllocated(), allocatedBefore);  // nothing new was made
        EXPECT_EQ(pool.heldCount(), 1u);
    }
}

TEST_P(RynGlIdleLimitsTest, EntriesIdleLongerThanTheAgeAreReleasedWithoutAnotherUse) {
    pool.setLimits({4, 16, ~0ull, 0.05});
    std::vector<uint64_t> handles = cycle(0, 2);
    // The pool lets go first and releases after, outside its lock: wait for both.
    auto allReleased = [&] {
        for (uint64_t handle : handles)
            if (!pool.released(handle)) return false;
        return pool.heldCount() == 0;
    };
    EXPECT_TRUE(ryn::test::waitUntil(allReleased)) << pool.heldCount() << " still held";
}

std::string poolName(const testing::TestParamInfo<Pool (*)()> &info) {
    const char *const names[] = {"Textures", "Buffers", "Surfaces"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Pools, RynGlIdleLimitsTest, testing::Values(texturePool, bufferPool, surfacePool), poolName);

}  // namespace
