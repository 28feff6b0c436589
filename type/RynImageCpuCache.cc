// The CPU copies of an image's pixels: one buffer per layout, made once, owned by the image until it is freed.
#include <map>

#include "RynImagePrivate.h"
#include "RynLog.h"

/// Guarded by the image's cpuCacheQueue: read and changed only by work running there.
struct RynImageCpuCache {
    struct Entry {
        void *buffer;
        RynImage_PixelsFreeCallback freeCallback;
    };
    std::map<std::string, Entry> entries;
};

namespace ryn::image {

void ensureCpuCache(RynImage image) {
    RynDispatch_once(&image->cpuCacheInitialized, [image] {
        image->cpuCacheQueue = RynDispatchQueue_create("ryn.image.cpu", RynDispatchQueueAttribute_serial);
        image->cpuBuffers = new RynImageCpuCache;
    });
}

void withCpuCache(RynImage image, const std::function<void(RynImageCpuCache &cache)> &work) {
    ensureCpuCache(image);
    RynDispatch_sync(image->cpuCacheQueue, [&] { work(*image->cpuBuffers); });
}

void *findCpuBuffer(RynImageCpuCache &cache, const std::string &key) {
    auto found = cache.entries.find(key);
    return found == cache.entries.end() ? nullptr : found->second.buffer;
}

void addCpuBuffer(RynImageCpuCache &cache, const std::string &key, void *buffer,
                  RynImage_PixelsFreeCallback freeCallback) {
    bool added = cache.entries.emplace(key, RynImageCpuCache::Entry{buffer, freeCallback}).second;
    RynAssert(added);
}

void destroyCpuCache(RynImage image) {
    if (!image->cpuBuffers) return;
    RynDispatch_release(image->cpuCacheQueue);
    for (auto &entry : image->cpuBuffers->entries)
        entry.second.freeCallback(entry.second.buffer);
    delete image->cpuBuffers;
    image->cpuBuffers = nullptr;
    image->cpuCacheQueue = nullptr;
}

}  // namespace ryn::image
