// Private to host/gl: the free entries of a pool, bounded as RynGlIdleLimits.h describes.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "RynGlIdleLimits.h"

namespace ryn::gl {

/**
 * Free entries by description (`Key`), each with its size in bytes and the time it became idle. Keeps within the
 * limits by handing entries back to the caller for release; never releases anything itself. Not thread-safe: the
 * owning pool's lock guards it.
 */
template <typename Key, typename Item>
class IdleCache {
public:
    explicit IdleCache(const RynGlIdleLimits &limits) : limits_(limits) {}

    const RynGlIdleLimits &limits() const { return limits_; }

    /// Takes new limits; entries they no longer allow go to `evicted` (as of `now`).
    void setLimits(const RynGlIdleLimits &limits, double now, std::vector<Item> &evicted) {
        limits_ = limits;
        sweep(now, evicted);
        trim(noEntry, evicted);
    }

    /// The most recently given-back entry of `key`, no longer held; false when there is none.
    bool take(const Key &key, Item &item) {
        auto found = held_.find(key);
        if (found == held_.end()) return false;
        Entry &entry = found->second.back();
        item = entry.item;
        bytes_ -= entry.bytes;
        --count_;
        found->second.pop_back();
        if (found->second.empty()) held_.erase(found);
        return true;
    }

    /// Keeps `item` of `bytes` bytes, idle from `now`. When its key is full, `item` itself goes to `evicted`;
    /// otherwise the longest-idle entries go there until the rest is within the limits (`item` always stays).
    void give(const Key &key, const Item &item, uint64_t bytes, double now, std::vector<Item> &evicted) {
        std::vector<Entry> &sameKey = held_[key];
        if (sameKey.size() >= limits_.perSize) {
            if (sameKey.empty()) held_.erase(key);
            evicted.push_back(item);
            return;
        }
        sameKey.push_back(Entry{item, bytes, now, nextSerial_++});
        bytes_ += bytes;
        ++count_;
        if (count_ == 1 || now < idleSinceAtMost_) idleSinceAtMost_ = now;
        trim(sameKey.back().serial, evicted);
    }

    /// Entries idle for longer than the limit go to `evicted`. Cheap when nothing is due.
    void sweep(double now, std::vector<Item> &evicted) {
        if (count_ == 0 || now - idleSinceAtMost_ <= limits_.seconds) return;
        double earliest = now;
        for (auto it = held_.begin(); it != held_.end();) {
            std::vector<Entry> &sameKey = it->second;
            size_t expired = 0;  // entries of a key are in the order they were given back
            while (expired < sameKey.size() && now - sameKey[expired].idleSince > limits_.seconds)
                evicted.push_back(sameKey[expired++].item);
            for (size_t i = 0; i < expired; ++i)
                bytes_ -= sameKey[i].bytes;
            count_ -= expired;
            sameKey.erase(sameKey.begin(), sameKey.begin() + static_cast<long>(expired));
            if (sameKey.empty()) {
                it = held_.erase(it);
                continue;
            }
            if (sameKey.front().idleSince < earliest) earliest = sameKey.front().idleSince;
            ++it;
        }
        idleSinceAtMost_ = earliest;
    }

    /// Seconds from `now` until the longest-idle entry is due for release (0 when overdue); negative when empty.
    double secondsUntilDue(double now) const {
        if (count_ == 0) return -1;
        double due = idleSinceAtMost_ + limits_.seconds - now;
        return due > 0 ? due : 0;
    }

    /// Every entry, now no longer held, into `all`.
    void takeAll(std::vector<Item> &all) {
        for (auto &entry : held_)
            for (const Entry &one : entry.second)
                all.push_back(one.item);
        held_.clear();
        bytes_ = 0;
        count_ = 0;
    }

    size_t count() const { return count_; }
    uint64_t bytes() const { return bytes_; }

private:
    struct Entry {
        Item item;
        uint64_t bytes;
        double idleSince;
        uint64_t serial;  // order of giving back, to find the longest idle without comparing times
    };

    static constexpr uint64_t noEntry = UINT64_MAX;

    // Releases the longest-idle entries, never the one numbered `keep`, until the count and bytes are within the
    // limits.
    void trim(uint64_t keep, std::vector<Item> &evicted) {
        while ((count_ > limits_.count || bytes_ > limits_.bytes) && count_ > (keep == noEntry ? 0u : 1u)) {
            auto oldest = held_.end();
            for (auto it = held_.begin(); it != held_.end(); ++it)
                if (it->second.front().serial != keep &&
                    (oldest == held_.end() || it->second.front().serial < oldest->second.front().serial))
                    oldest = it;
            if (oldest == held_.end()) return;
            Entry &entry = oldest->second.front();
            evicted.push_back(entry.item);
            bytes_ -= entry.bytes;
            --count_;
            oldest->second.erase(oldest->second.begin());
            if (oldest->second.empty()) held_.erase(oldest);
        }
    }

    RynGlIdleLimits limits_;
    std::map<Key, std::vector<Entry>> held_;  // by key, each in the order given back (newest last)
    size_t count_ = 0;
    uint64_t bytes_ = 0;
    uint64_t nextSerial_ = 0;
    double idleSinceAtMost_ = 0;  // no entry has been idle since earlier than this
};

}  // namespace ryn::gl
