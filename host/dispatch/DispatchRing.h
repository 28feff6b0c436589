// Private to host/dispatch: the first-in first-out store of queued work.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace ryn {

/// A first-in first-out ring that grows by doubling and keeps its storage while in use, so that a queue whose
/// length stays within what it has held before allocates nothing (a deque allocates and frees a block every
/// few dozen items). Emptied with more than `keptCapacity` slots, it gives the storage back, so a burst
/// doesn't hold memory for ever. Not thread-safe: the owner's lock guards it.
template <typename Item>
class DispatchRing {
public:
    static constexpr size_t keptCapacity = 4096;

    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    Item &front() { return slots_[first_]; }

    void push_back(Item item) {
        if (count_ == slots_.size()) grow();
        slots_[(first_ + count_) & (slots_.size() - 1)] = std::move(item);
        ++count_;
    }

    void pop_front() {
        slots_[first_] = Item();
        first_ = (first_ + 1) & (slots_.size() - 1);
        if (--count_ == 0 && slots_.size() > keptCapacity) {
            std::vector<Item>().swap(slots_);
            first_ = 0;
        }
    }

private:
    void grow() {
        std::vector<Item> grown(slots_.empty() ? 64 : slots_.size() * 2);
        for (size_t i = 0; i < count_; ++i)
            grown[i] = std::move(slots_[(first_ + i) & (slots_.size() - 1)]);
        slots_.swap(grown);
        first_ = 0;
    }

    std::vector<Item> slots_;  ///< a power of two in size, or empty
    size_t first_ = 0;
    size_t count_ = 0;
};

}  // namespace ryn
