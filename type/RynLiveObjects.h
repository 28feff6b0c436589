// Private to the type library: the record of a type's live values that JSON from outside may name by address.
#pragma once

#include <mutex>
#include <unordered_set>

#include "RynLog.h"

namespace ryn::type {

/**
 * Every value of one type from its making until it is freed. An address that arrives from outside is used as a value
 * only when it is found here. Any thread.
 */
template <typename T>
class LiveObjects {
public:
    /// The process-wide record of T's values, never destroyed: values may be freed during exit.
    static LiveObjects &instance() {
        static auto *live = new LiveObjects;
        return *live;
    }

    void add(T value) {
        std::lock_guard<std::mutex> lock(mutex);
        bool added = values.insert(value).second;
        RynAssert(added);
    }

    void remove(T value) {
        std::lock_guard<std::mutex> lock(mutex);
        size_t removed = values.erase(value);
        RynAssert(removed == 1);
    }

    /// Whether `pointer` names a live value; if so, `use` is called with it under the lock, so the value can't be
    /// freed while `use` reads it.
    template <typename Use>
    bool find(const void *pointer, Use use) {
        std::lock_guard<std::mutex> lock(mutex);
        auto entry = values.find(static_cast<T>(const_cast<void *>(pointer)));
        if (entry == values.end()) return false;
        use(*entry);
        return true;
    }

    unsigned long count() {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<unsigned long>(values.size());
    }

private:
    std::mutex mutex;  // guards `values`
    std::unordered_set<T> values;
};

}  // namespace ryn::type
