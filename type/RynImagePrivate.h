// Private to the image module (type/RynImage*.cc, the image renderer among them): what their sources share.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "RynImage.h"

namespace ryn::image {

/// The pools key sizes as 16-bit values: no texture they make is larger, a side.
constexpr uint64_t largestPooledSize = 65535;

/// What an image is made of. `storageWide`/`storageHigh` 0 mean the pixel size.
struct Description {
    GLuint name = 0;
    GLenum internalFormat = 0;
    GLenum target = GL_TEXTURE_2D;
    uint64_t pixelsWide = 0;
    uint64_t pixelsHigh = 0;
    RynGlTextureFreeCallback freeCallback = nullptr;
    void *freeContext = nullptr;
    uint64_t storageWide = 0;
    uint64_t storageHigh = 0;
};

/// Returns a new image (count 0, registered with the heap and recorded as live) of the description, retaining its
/// texture first unless the caller already has (`textureRetained`: the image takes that retain over). Null if the
/// name or a size is 0 (a retain taken over is then given back).
RynImage make(const Description &description, bool textureRetained = false);

/// A live image as found by findLive, read while it couldn't be freed.
struct LiveImage {
    RynImage image = nullptr;
    Description description;  ///< its texture, pixel and storage sizes
    float scaleFactor = 1;
};

/**
 * If `pointer` names a live image of this process, fills `found` and, when `retainTexture`, retains the image's
 * texture before the image can be freed, so that the caller may build another image on it (or must release it with
 * `found.description`). False, without touching `pointer`, otherwise. The image itself isn't retained.
 */
bool findLive(const void *pointer, bool retainTexture, LiveImage &found);

/// The number of live images (for tests and diagnostics).
unsigned long countLive();

/// Creates the image's CPU cache and its queue, once.
void ensureCpuCache(RynImage image);

/// Runs `work` on the image's cache queue (creating the cache first), and returns after it.
void withCpuCache(RynImage image, const std::function<void(RynImageCpuCache &cache)> &work);

/// A cached buffer, or null. Call from within withCpuCache.
void *findCpuBuffer(RynImageCpuCache &cache, const std::string &key);

/// Files a buffer the image now owns, freed with `freeCallback` when the image is freed. Call from within
/// withCpuCache. A key already present is a broken invariant.
void addCpuBuffer(RynImageCpuCache &cache, const std::string &key, void *buffer,
                  RynImage_PixelsFreeCallback freeCallback);

/// Frees the cache (its queue, each buffer with its callback). Only RynImage_free calls it.
void destroyCpuCache(RynImage image);

/**
 * A new pooled 2D image of `pixelsWide` × `pixelsHigh` drawn from another process's shared surface `id`, which must
 * be `surfaceWide` × `surfaceHigh`; the surface is validated before any pixel is read and signalled after the copy.
 * Null (logged) on failure.
 */
RynImage receiveSurface(uint32_t id, uint64_t surfaceWide, uint64_t surfaceHigh, uint64_t pixelsWide,
                        uint64_t pixelsHigh, float scaleFactor);

/**
 * Sets the texture parameters that the optional members of an image's interprocess JSON ask for, once: "wrapMode"
 * ("clamp", "repeat", "mirror") and "filter" ("nearest", "linear", or "mipmap", which makes the mipmap levels now).
 * A value it doesn't know is logged and changes nothing.
 */
void applySampling(RynImage image, json_object *json);
/// When `json` has "cubeMap": true, returns a new cube-map image (count 0) made from `image`'s six stacked faces and
/// frees `image` (which must have count 0), or null when the faces can't be read; otherwise returns `image`.
RynImage makeCubeMapIfAsked(RynImage image, json_object *json);

/// The name of a GL constant, for keys and messages ("GL_BGRA").
std::string constantName(GLenum constant);

}  // namespace ryn::image
