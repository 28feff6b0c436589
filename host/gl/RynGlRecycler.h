// Private to host/gl: the bookkeeping shared by the texture and buffer pools.
#pragma once

#include <map>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "RynGl.h"
#include "RynLog.h"

namespace ryn::gl {

/**
 * GL object names kept for reuse, by description. Holds at most `perKey` names of one description and
 * `total` names in all; what doesn't fit is handed back for deletion. Thread-safe; makes no GL calls.
 */
template <typename Key>
class Recycler {
public:
    Recycler(size_t perKey, size_t total) : perKey(perKey), total(total) {}

    /// A held name of that description (no longer held), or 0.
    GLuint take(const Key &key) {
        std::lock_guard<std::mutex> hold(mutex);
        auto found = held.find(key);
        if (found == held.end() || found->second.empty()) return 0;
        GLuint name = found->second.back();
        found->second.pop_back();
        if (found->second.empty()) held.erase(found);
        heldNames.erase(name);
        return name;
    }

    /// Keeps `name` under `key`, or, when the pool is full, adds it to `toDelete`. Giving back a name
    /// that is held already would hand it to two users later: a broken invariant.
    void give(const Key &key, GLuint name, std::vector<GLuint> &toDelete) {
        std::lock_guard<std::mutex> hold(mutex);
        RynAssert(!heldNames.count(name));
        std::vector<GLuint> &names = held[key];
        if (names.size() >= perKey || heldNames.size() >= total) {
            if (names.empty()) held.erase(key);
            toDelete.push_back(name);
            return;
        }
        names.push_back(name);
        heldNames.insert(name);
    }

    /// Every held name, now no longer held.
    std::vector<GLuint> takeAll() {
        std::lock_guard<std::mutex> hold(mutex);
        std::vector<GLuint> names(heldNames.begin(), heldNames.end());
        held.clear();
        heldNames.clear();
        return names;
    }

    size_t count() {
        std::lock_guard<std::mutex> hold(mutex);
        return heldNames.size();
    }

private:
    const size_t perKey;
    const size_t total;
    std::mutex mutex;                         // guards `held` and `heldNames`
    std::map<Key, std::vector<GLuint>> held;  // names ready for reuse, by description
    std::unordered_set<GLuint> heldNames;     // the same names, to catch a double give-back
};

}  // namespace ryn::gl
