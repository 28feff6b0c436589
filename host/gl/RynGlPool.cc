/*
 * Hands out GL array and element-array buffers of an exact size and reuses freed ones through a
 * Recycler keyed by kind and size. BufferPool keeps reference counts only for retained buffers.
 * When a release brings a count to 0, the buffer goes back to the recycler, and an IdleSweepTimer
 * armed with the recycler's next due time later deletes buffers left idle. Every name the recycler
 * hands back for deletion goes through deleteBuffers, and each new allocation adds to a
 * process-wide byte total.
 */
#include "RynGlPool.h"

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "RynGlIdleSweep.h"
#include "RynGlRecycler.h"
#include "RynLog.h"

namespace {

GLenum targetOf(RynGlPool_BufferKind kind) {
    return kind == RynGlPool_ElementArrayBuffer ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
}

GLenum bindingOf(RynGlPool_BufferKind kind) {
    return kind == RynGlPool_ElementArrayBuffer ? GL_ELEMENT_ARRAY_BUFFER_BINDING : GL_ARRAY_BUFFER_BINDING;
}

// Vertex and index buffers are small; idle for 5 seconds at most.
const RynGlIdleLimits defaultLimits = {8, 64, 16ull << 20, 5};

/// The buffer pool: reference counts of handed-out buffers and the recycled ones. Thread-safe.
class BufferPool {
public:
    static BufferPool &instance() {
        static BufferPool *pool = new BufferPool;  // never destroyed: releases may come during exit
        return *pool;
    }

    // Keyed by (kind, size), so a free 256-byte array buffer is never reused as a 256-byte element
    // buffer or as a 512-byte array buffer.
    ryn::gl::Recycler<std::pair<int, unsigned long>> recycled{defaultLimits};

    void retain(GLuint name) {
        std::lock_guard<std::mutex> hold(mutex);
        ++counts[name];
    }

    // Count − 1; true when it reached 0. False with `underflow` set when it was 0 already.
    bool release(GLuint name, bool &underflow) {
        std::lock_guard<std::mutex> hold(mutex);
        auto found = counts.find(name);
        underflow = found == counts.end();
        if (underflow) return false;
        if (--found->second > 0) return false;
        // Erasing at zero keeps the map to live buffers only, and makes a later release of the
        // same name report underflow.
        counts.erase(found);
        return true;
    }

    unsigned long count(GLuint name) {
        std::lock_guard<std::mutex> hold(mutex);
        auto found = counts.find(name);
        return found == counts.end() ? 0 : found->second;
    }

private:
    std::mutex mutex;                                  // guards `counts`
    std::unordered_map<GLuint, unsigned long> counts;  // retained buffers only
};

std::atomic<unsigned long long> vramAllocated{0};  // bytes reported by the pools, ever

void deleteBuffers(const std::vector<GLuint> &names) {
    if (names.empty()) return;
    // Wrapped in RynGlContext_perform because the names may come from the sweep timer on a
    // dispatch queue or from a release on any thread.
    RynGlContext_perform([&](RynGlContext) { glDeleteBuffers(static_cast<GLsizei>(names.size()), names.data()); });
}

double sweepIdleBuffers() {
    std::vector<GLuint> toDelete;
    double next = BufferPool::instance().recycled.sweep(toDelete);
    deleteBuffers(toDelete);
    return next;
}

ryn::gl::IdleSweepTimer &sweepTimer() {
    static auto *timer = new ryn::gl::IdleSweepTimer(sweepIdleBuffers);  // never destroyed: firings refer to it
    return *timer;
}

}  // namespace

GLuint RynGlPool_use(RynGlContext context, RynGlPool_BufferKind kind, unsigned long size) {
    std::pair<int, unsigned long> key{kind, size};
    std::vector<GLuint> idleTooLong;
    // Taking also sweeps, so buffers idle past the limit are deleted here even when nothing of
    // this kind and size is held.
    GLuint recycled = BufferPool::instance().recycled.take(key, idleTooLong);
    deleteBuffers(idleTooLong);
    if (recycled) return recycled;

    GLuint name = 0;
    glGenBuffers(1, &name);
    if (!name) {
        _RGL();
        return 0;
    }
    _RGL();  // someone else's pending error mustn't pass for ours below
    GLint previous = 0;
    // Saves the previous binding and restores it afterwards so the caller's GL state is unchanged.
    // glBufferData with no data only allocates the storage.
    glGetIntegerv(bindingOf(kind), &previous);
    glBindBuffer(targetOf(kind), name);
    glBufferData(targetOf(kind), static_cast<GLsizeiptr>(size), nullptr, GL_STATIC_DRAW);
    GLenum error = glGetError();
    glBindBuffer(targetOf(kind), static_cast<GLuint>(previous));
    // On failure the new name is deleted and nothing is added to the VRAM total.
    if (error != GL_NO_ERROR) {
        RynLog(__FILE__, __LINE__, __func__, "Error: Couldn't allocate a buffer of %lu bytes: GL error %d", size,
               static_cast<int>(error));
        glDeleteBuffers(1, &name);
        return 0;
    }
    RynGlPool_logVRAMAllocated(size);
    return name;
}

void RynGlPool_retainF(GLuint name, const char *file, unsigned int line, const char *function) {
    if (name) BufferPool::instance().retain(name);
}

void RynGlPool_releaseF(RynGlPool_BufferKind kind, unsigned long size, GLuint name, const char *file, unsigned int line,
                        const char *function) {
    if (!name) return;
    bool underflow = false;
    // Only the release that brings the count to 0 goes on to the recycler. A name that was never
    // retained, or whose count is already 0, asserts.
    if (!BufferPool::instance().release(name, underflow)) {
        if (underflow) RynAssertFailed("buffer released more often than retained", file, line, function);
        return;
    }
    std::vector<GLuint> toDelete;
    // The recycler may put this very name in toDelete when its kind and size already hold perSize
    // free buffers. Arming with a negative due does nothing.
    double due = BufferPool::instance().recycled.give({kind, size}, name, size, toDelete);
    deleteBuffers(toDelete);
    sweepTimer().arm(due);
}

void RynGlPool_logVRAMAllocated(unsigned long bytes) {
    // fetch_add returns the value before the addition, so adding bytes gives the total including
    // this call's share, even with concurrent callers.
    unsigned long long total = vramAllocated.fetch_add(bytes) + bytes;
    if (RynIsDebugEnabled())
        RynLog(__FILE__, __LINE__, __func__, "%lu bytes of GPU memory allocated, %llu in all", bytes, total);
}

unsigned long long RynGlPool_getVRAMAllocated(void) {
    return vramAllocated.load();
}

unsigned long RynGlPool_getRetainCount(GLuint name) {
    return BufferPool::instance().count(name);
}

unsigned long RynGlPool_countHeld(void) {
    return static_cast<unsigned long>(BufferPool::instance().recycled.count());
}

unsigned long long RynGlPool_getHeldBytes(void) {
    return BufferPool::instance().recycled.bytes();
}

RynGlIdleLimits RynGlPool__getIdleLimits(void) {
    return BufferPool::instance().recycled.limits();
}

void RynGlPool__setIdleLimits(RynGlIdleLimits limits) {
    std::vector<GLuint> toDelete;
    // Arming again lets a shorter `seconds` take effect before a firing that was armed under the
    // old limits.
    double due = BufferPool::instance().recycled.setLimits(limits, toDelete);
    deleteBuffers(toDelete);
    sweepTimer().arm(due);
}
