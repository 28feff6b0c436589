/*
 * Keeps a reference count and a deallocator for each registered address in one of 64 mutex-guarded
 * hash maps, chosen by hashing the address. Register adds a record with count 0. Retain and
 * release change the count, and the release that reaches 0 erases the record and runs the
 * deallocator after the lock is dropped. Singletons are recorded but never counted or freed. The
 * report and count functions visit the shards one lock at a time.
 */
#include "RynHeap.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "RynLog.h"

namespace {

// `count` is the number of holders. `singleton` marks blocks that retain and release skip. The
// label pointers are stored, not copied.
struct Block {
    RynDeallocator deallocator;
    long count;
    bool singleton;
    const char *file;
    unsigned int line;
    const char *function;
    const char *pointerName;
};

/// One slice of the registry. `mutex` guards `blocks`.
struct alignas(64) Shard {
    std::mutex mutex;
    std::unordered_map<const void *, Block> blocks;
};

// Retain and release sit on every port write, so the registry is split by address: threads working on
// different blocks rarely meet on one lock.
constexpr size_t shardCount = 64;

Shard *shards() {
    // Never destroyed: blocks may be released from static destructors of other modules.
    static Shard *all = new Shard[shardCount];
    return all;
}

// Folds the high address bits down, then multiplies by a 64-bit odd constant. Bits 40 and up
// choose the shard, so zero alignment bits at the bottom don't crowd blocks into a few shards.
Shard &shardFor(const void *pointer) {
    uintptr_t bits = reinterpret_cast<uintptr_t>(pointer);
    bits ^= bits >> 17;
    bits *= 0x9E3779B97F4A7C15ull;
    return shards()[(bits >> 40) % shardCount];
}

const char *orUnknown(const char *text) {
    return text ? text : "?";
}

}  // namespace

void RynRegisterF(void *pointer, RynDeallocator deallocator, const char *file, unsigned int line, const char *function,
                  const char *pointerName) {
    if (!pointer) return;
    Shard &shard = shardFor(pointer);
    std::lock_guard<std::mutex> lock(shard.mutex);
    // emplace leaves an existing record unchanged, so a second registration is only logged with
    // both call sites, then asserted.
    auto inserted = shard.blocks.emplace(pointer, Block{deallocator, 0, false, file, line, function, pointerName});
    if (!inserted.second) {
        const Block &old = inserted.first->second;
        RynLog("RynHeap", __LINE__, __func__, "Error: %p registered twice (%s:%u %s %s, earlier at %s:%u %s %s)",
               pointer, orUnknown(file), line, orUnknown(function), orUnknown(pointerName), orUnknown(old.file),
               old.line, orUnknown(old.function), orUnknown(old.pointerName));
        RynAssert(!"pointer registered twice");
    }
}

void RynRegisterSingletonF(void *pointer, const char *file, unsigned int line, const char *function,
                           const char *pointerName) {
    if (!pointer) return;
    Shard &shard = shardFor(pointer);
    std::lock_guard<std::mutex> lock(shard.mutex);
    // Assignment replaces any earlier record for the address with a singleton one.
    shard.blocks[pointer] = Block{nullptr, 0, true, file, line, function, pointerName};
}

void *RynRetain(const void *pointer) {
    if (!pointer) return nullptr;
    Shard &shard = shardFor(pointer);
    std::lock_guard<std::mutex> lock(shard.mutex);
    auto found = shard.blocks.find(pointer);
    // Unregistered pointers and singletons are returned unchanged, with no count kept.
    if (found != shard.blocks.end() && !found->second.singleton) ++found->second.count;
    return const_cast<void *>(pointer);
}

void RynRelease(const void *pointer) {
    if (!pointer) return;
    RynDeallocator deallocator = nullptr;
    {
        Shard &shard = shardFor(pointer);
        std::lock_guard<std::mutex> lock(shard.mutex);
        auto found = shard.blocks.find(pointer);
        if (found == shard.blocks.end() || found->second.singleton) return;
        Block &block = found->second;
        // The log runs before the assert, so the labels are written out even if the assert stops
        // the process.
        if (block.count <= 0) {
            RynLog("RynHeap", __LINE__, __func__, "Error: %p (%s:%u %s %s) released more often than retained", pointer,
                   orUnknown(block.file), block.line, orUnknown(block.function), orUnknown(block.pointerName));
            RynAssert(!"release of a block whose count is 0");
        }
        // Example: count 2 becomes 1 and returns. Count 1 becomes 0: the deallocator is taken from
        // the record before it is erased.
        if (--block.count > 0) return;
        deallocator = block.deallocator;
        shard.blocks.erase(found);
    }
    // Outside the lock: the deallocator may release the values the block holds.
    if (deallocator) deallocator(const_cast<void *>(pointer));
}

// Shards are locked one after another, so the total is not a snapshot while other threads register
// or release.
unsigned long RynHeap_countRegistered(void) {
    unsigned long total = 0;
    for (size_t i = 0; i < shardCount; ++i) {
        std::lock_guard<std::mutex> lock(shards()[i].mutex);
        for (const auto &entry : shards()[i].blocks)
            if (!entry.second.singleton) ++total;
    }
    return total;
}

void RynHeap_report(void) {
    struct Line {
        const void *pointer;
        Block block;
    };
    // Records are copied under each shard's lock, and all logging happens after every lock is
    // released.
    std::vector<Line> lines;
    for (size_t i = 0; i < shardCount; ++i) {
        std::lock_guard<std::mutex> lock(shards()[i].mutex);
        for (const auto &entry : shards()[i].blocks)
            if (!entry.second.singleton) lines.push_back({entry.first, entry.second});
    }
    RynLog("RynHeap", __LINE__, __func__, "%zu block(s) still registered", lines.size());
    for (const Line &l : lines)
        RynLog("RynHeap", __LINE__, __func__, "  %p count %ld, registered at %s:%u %s (%s)", l.pointer, l.block.count,
               orUnknown(l.block.file), l.block.line, orUnknown(l.block.function), orUnknown(l.block.pointerName));
}
