// Private to host/gl: the bookkeeping shared by the texture and buffer pools.
#pragma once

#include <mutex>
#include <unordered_set>
#include <vector>

#include "RynGl.h"
#include "RynGlIdleCache.h"
#include "RynLog.h"

namespace ryn::gl {

/**
 * GL object names kept for reuse, by description, within RynGlIdleLimits. What the limits don't allow is handed back
 * for deletion. Thread-safe; makes no GL calls.
 */
template <typename Key>
class Recycler {
public:
    explicit Recycler(const RynGlIdleLimits &limits) : held(limits) {}

    /// A held name of that description (no longer held), or 0. Names idle for too long go to `toDelete`.
    GLuint take(const Key &key, std::vector<GLuint> &toDelete) {
        std::lock_guard<std::mutex> hold(mutex);
        held.sweep(RynLogGetElapsedTime(), toDelete);
        forget(toDelete);
        GLuint name = 0;
        if (!held.take(key, name)) return 0;
        heldNames.erase(name);
        return name;
    }

    /// Keeps `name` (of about `bytes` bytes) under `key`; what the limits then don't allow goes to `toDelete`,
    /// possibly `name` itself. Returns the seconds until a held name is due for release by age (negative: none
    /// held). Giving back a name that is held already would hand it to two users later: a broken invariant.
    double give(const Key &key, GLuint name, uint64_t bytes, std::vector<GLuint> &toDelete) {
        std::lock_guard<std::mutex> hold(mutex);
        RynAssert(!heldNames.count(name));
        const double now = RynLogGetElapsedTime();
        held.sweep(now, toDelete);
        held.give(key, name, bytes, now, toDelete);
        heldNames.insert(name);
        forget(toDelete);
        return held.secondsUntilDue(now);
    }

    /// Names idle for too long go to `toDelete`; returns the seconds until the next is due (negative: none held).
    double sweep(std::vector<GLuint> &toDelete) {
        std::lock_guard<std::mutex> hold(mutex);
        const double now = RynLogGetElapsedTime();
        held.sweep(now, toDelete);
        forget(toDelete);
        return held.secondsUntilDue(now);
    }

    /// Takes new limits; names they no longer allow go to `toDelete`. Returns as sweep() does.
    double setLimits(const RynGlIdleLimits &limits, std::vector<GLuint> &toDelete) {
        std::lock_guard<std::mutex> hold(mutex);
        const double now = RynLogGetElapsedTime();
        held.setLimits(limits, now, toDelete);
        forget(toDelete);
        return held.secondsUntilDue(now);
    }

    RynGlIdleLimits limits() {
        std::lock_guard<std::mutex> hold(mutex);
        return held.limits();
    }

    /// Every held name, now no longer held.
    std::vector<GLuint> takeAll() {
        std::lock_guard<std::mutex> hold(mutex);
        std::vector<GLuint> names;
        held.takeAll(names);
        heldNames.clear();
        return names;
    }

    size_t count() {
        std::lock_guard<std::mutex> hold(mutex);
        return held.count();
    }

    uint64_t bytes() {
        std::lock_guard<std::mutex> hold(mutex);
        return held.bytes();
    }

private:
    // Caller holds `mutex`. The names leaving for deletion are no longer held.
    void forget(const std::vector<GLuint> &leaving) {
        for (GLuint name : leaving)
            heldNames.erase(name);
    }

    std::mutex mutex;                      // guards `held` and `heldNames`
    IdleCache<Key, GLuint> held;           // names ready for reuse, by description
    std::unordered_set<GLuint> heldNames;  // the same names, to catch a double give-back
};

}  // namespace ryn::gl
