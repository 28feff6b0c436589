/**
 * RynImage: the value type of image ports, an immutable, reference-counted handle to one GL texture, with a cache of
 * CPU copies of its pixels (one per pixel layout asked for).
 *
 * Images made here are registered with the heap facility with a count of 0: whoever keeps one retains it. The texture
 * is held through the GL layer's texture reference count, so several images may share one texture; it goes back to
 * the pool (or to its client's free callback) when the last of them is freed.
 *
 * Images never change once made, except for their texture's wrap parameters and their CPU cache, and may be used from
 * any thread. Every GL call is made inside RynGlContext_perform (a function called from inside a block runs inline).
 * The query, comparison, value-type and freeing functions accept a null image as "no image".
 */
#pragma once

#include <json-c/json.h>
#include <stdbool.h>
#include <stdint.h>

#include "RynColor.h"
#include "RynDispatch.h"
#include "RynGlContext.h"
#include "RynGlTexture.h"
#include "RynImageColorDepth.h"
#include "RynImageWrapMode.h"
#include "RynIoSurface.h"
#include "RynList.h"
#include "RynTransform.h"

#ifdef __cplusplus
extern "C" {
#endif

/// The CPU copies of an image's pixels, keyed by layout. Opaque; private to the image module.
typedef struct RynImageCpuCache RynImageCpuCache;

/// The image record. Read its fields; never write them.
typedef struct RynImageRecord {
    GLuint glTextureName;     ///< never 0
    GLenum glInternalFormat;  ///< GL_RGBA, GL_RGBA16F_ARB, GL_LUMINANCE8, GL_DEPTH_COMPONENT, ...
    GLenum glTextureTarget;   ///< GL_TEXTURE_2D, or GL_TEXTURE_RECTANGLE
    uint64_t pixelsWide;      ///< at least 1
    uint64_t pixelsHigh;      ///< at least 1
    float scaleFactor;        ///< carried through JSON and shown in the summary; starts at 1
    void *freeContext;        ///< the client's context for a client-owned texture, else null
    RynDispatchOnce cpuCacheInitialized;
    RynDispatchQueue *cpuCacheQueue;  ///< serial; the only place `cpuBuffers` is read or changed
    RynImageCpuCache *cpuBuffers;
    // The size of the texture's storage, under which it returns to the pool. It differs from the pixel size only
    // for an image made from another image's JSON at another size, which shares the other image's texture.
    uint64_t storageWide;
    uint64_t storageHigh;
    /// The same picture drawn at 8 bits (GL_RGBA8, the image's target and size) in the pass that drew the image, or 0:
    /// handing the image over as an 8-bit surface reads it as it is instead of converting the image
    /// (RynImageRenderer.h). Released with the image.
    GLuint eightBitCopyName;
} * RynImage;

RYN_LIST_HANDLE(RynImage)

/// Describes the module (a constant JSON text).
extern const char *const RynImage__moduleDetails;

/// Frees pixels that an image took over from its maker.
typedef void (*RynImage_PixelsFreeCallback)(void *pixels);

/// Makes a texture for RynImage_resolveInterprocessJsonUsingTextureProvider: a rectangle texture name, 0 if none.
typedef GLuint (*RynImage_TextureProvider)(unsigned int pixelsWide, unsigned int pixelsHigh, void *providerContext);

// Construction. Each result is a new image (count 0) or null.

/// An image of a pooled texture (target GL_TEXTURE_2D), which the last image using it gives back to the pool. Null
/// if the name or a size is 0.
RynImage RynImage_make(GLuint glTextureName, GLenum glInternalFormat, uint64_t pixelsWide, uint64_t pixelsHigh);
/// An image of a texture the client owns: when the last image using it is freed, the texture layer calls
/// `freeCallback` with a description of it and `freeContext`. A null callback is logged and gives null.
RynImage RynImage_makeClientOwned(GLuint glTextureName, GLenum glInternalFormat, uint64_t pixelsWide,
                                  uint64_t pixelsHigh, RynGlTextureFreeCallback freeCallback, void *freeContext);
/// As RynImage_makeClientOwned, for a GL_TEXTURE_RECTANGLE texture.
RynImage RynImage_makeClientOwnedGlTextureRectangle(GLuint glTextureName, GLenum glInternalFormat, uint64_t pixelsWide,
                                                    uint64_t pixelsHigh, RynGlTextureFreeCallback freeCallback,
                                                    void *freeContext);
/// RynImage_makeFromBufferWithStride with tightly packed rows.
RynImage RynImage_makeFromBuffer(const void *pixels, GLenum format, uint64_t pixelsWide, uint64_t pixelsHigh,
                                 RynImageColorDepth colorDepth, RynImage_PixelsFreeCallback freeCallback);
/**
 * Uploads `pixels` (base format `format`: GL_BGRA, GL_RGB, GL_LUMINANCE, ...; bytes at 8 bits per channel, half
 * floats at 16, floats at 32) into a new GL_TEXTURE_2D, rows `bytesPerRow` apart (0: tightly packed).
 *
 * Takes over `pixels` when `freeCallback` is given: the image keeps them (RynImage_getBuffer in `format` returns
 * them when the rows were tightly packed) and calls `freeCallback(pixels)` when it is freed; when no image results,
 * `freeCallback(pixels)` is called before returning null. Without `freeCallback` nothing is taken: the first such
 * call in the process logs a warning, and the result is null. Also null if `pixels` is null, a size is 0 or above
 * 65535, or the pool has no texture. A stride that can't describe the rows (shorter than a row, or no GL pixel
 * layout gives it) is logged, and the image's pixels are then undefined.
 */
RynImage RynImage_makeFromBufferWithStride(const void *pixels, GLenum format, uint64_t pixelsWide, uint64_t pixelsHigh,
                                           uint64_t bytesPerRow, RynImageColorDepth colorDepth,
                                           RynImage_PixelsFreeCallback freeCallback);
/// An image filled with `color`, rendered at 8 bits per channel. Null if a size is 0.
RynImage RynImage_makeColorImage(RynColor color, uint64_t pixelsWide, uint64_t pixelsHigh);
/// A new image drawn from `image` (its colour depth), optionally upside down, at the forced size where one is
/// non-zero, keeping an alpha channel when `forceAlpha` even if `image` is opaque. Null for a null image.
RynImage RynImage_makeCopy(RynImage image, bool flip, uint64_t forcePixelsWide, uint64_t forcePixelsHigh,
                           bool forceAlpha);
/// A GL_TEXTURE_RECTANGLE copy of `image` with its size, depth and internal format. Null for a null image.
RynImage RynImage_makeGlTextureRectangleCopy(RynImage image);

// Pixels, wrap mode and colour depth.

/**
 * The image's pixels in `requestedFormat` (GL_RGB, GL_BGR, GL_RGBA, GL_BGRA, GL_LUMINANCE, GL_LUMINANCE_ALPHA at 8
 * bits per channel; GL_DEPTH_COMPONENT16, GL_R16 and GL_RGBA16I_EXT as unsigned shorts; GL_RGBA16F_ARB as half
 * floats and GL_RGBA32F_ARB as floats, both in BGRA order), rows bottom-up and tightly packed. The buffer belongs to
 * the image and stays valid until it is freed; asking again for the same format returns the same buffer. Null (and
 * logged) for an unknown format or a failed read.
 */
const unsigned char *RynImage_getBuffer(RynImage image, GLenum requestedFormat);
/// From the texture's GL_TEXTURE_WRAP_S parameter; RynImageWrapMode_None for a null image.
RynImageWrapMode RynImage_getWrapMode(RynImage image);
/// Sets both wrap parameters of the texture, so every image sharing it is affected. Null is ignored.
void RynImage_setWrapMode(RynImage image, RynImageWrapMode wrapMode);
/// The depth of the internal format; 8 bits for a null image and (logged) for a format it doesn't know.
RynImageColorDepth RynImage_getColorDepth(RynImage image);

// Comparison and geometry.

/// Whether both are null, or have the same size and each pair of 8-bit channels differs by at most `tolerance`
/// (an RGBA image and a one-channel image compare their red, green and blue with its one channel). Images that can't
/// be read are unequal.
bool RynImage_areEqualWithinTolerance(RynImage a, RynImage b, unsigned char tolerance);
bool RynImage_areEqual(RynImage a, RynImage b);
/// Ordered by width, then height; null sorts after every image.
bool RynImage_isLessThan(RynImage a, RynImage b);
/// True for null, or when every pixel's alpha is 0. False for an image whose pixels can't be read.
bool RynImage_isEmpty(RynImage image);
/// Non-null with both sizes non-zero.
bool RynImage_isPopulated(RynImage image);
/// Centre (0, 0), size (2, 2 × height ÷ width): the image's area in the system's coordinates. Zero for null.
RynRectangle RynImage_getRectangle(RynImage image);

// Value-type functions.

/// Returns a new JSON object the caller releases: {"pointer": the image's address}, null for null. Valid in this
/// process only, and only while the image lives (the JSON doesn't retain it).
json_object *RynImage_getJson(RynImage image);
/// RynImage_makeFromJsonWithDimensions at the JSON's own size.
RynImage RynImage_makeFromJson(json_object *json);
/**
 * Reads, in this order: {"pointer"} — the image of that address if it is a live image of this process (not
 * retained; at another requested size a new image sharing its texture), else null (logged); {"pixelsWide",
 * "pixelsHigh", "scaleFactor", "color"} — a new image of the colour; {"pixelsWide", "pixelsHigh", "scaleFactor",
 * "ioSurface"} — a new 2D image copied from another process's shared surface (validated before any pixel is read),
 * at the requested size (0: the JSON's, each dimension by itself). Anything else, or sizes missing or 0, gives null.
 * Doesn't take `json`.
 */
RynImage RynImage_makeFromJsonWithDimensions(json_object *json, uint64_t pixelsWide, uint64_t pixelsHigh);
/// Returns a new JSON object the caller releases: {"ioSurface", "pixelsWide", "pixelsHigh", "scaleFactor"}, a shared
/// surface holding the image's pixels (8-bit BGRA) that stays reserved until a receiver signals it. Null for null or
/// on failure.
json_object *RynImage_getInterprocessJson(RynImage image);
/// Returns a new text the caller frees: size, scale, format and texture as HTML, or "No image".
char *RynImage_getSummary(RynImage image);
RynImage RynImage_makeFromString(const char *text);
/// Returns a new text the caller frees.
char *RynImage_getString(RynImage image);
/// Returns a new text the caller frees ("null" when there is no interprocess JSON).
char *RynImage_getInterprocessString(RynImage image);
void RynImage_retain(RynImage image);
void RynImage_release(RynImage image);

/// The heap's deallocator of an image. Only the heap calls it.
void RynImage_free(void *image);
/// The free callback of the rectangle textures that hold a received shared surface: back to the pool.
void RynImage_IOSurfaceTextureFree(RynGlTextureDescription texture, void *freeContext);

// Receiving another process's image (for hosts that embed Ryn). Each validates the shared surface before reading
// it; sizes in the JSON must match the surface's.

/**
 * Calls `provider` with the image's size (also written to the two outs) for a rectangle texture and copies the
 * surface's pixels into it. Returns the provider's texture (0 if it gave none or the JSON is incomplete). The
 * looked-up surface goes to `outIoSurface` (null if it couldn't be opened); the caller signals
 * (RynIoSurfacePool_signal) and releases (RynIoSurface_release) it.
 */
GLuint RynImage_resolveInterprocessJsonUsingTextureProvider(json_object *json, RynImage_TextureProvider provider,
                                                            void *providerContext, unsigned int *outPixelsWide,
                                                            unsigned int *outPixelsHigh, RynIoSurfaceRef *outIoSurface);
/**
 * Fills the client's rectangle texture with the image: a copy when the sizes agree, else new GL_RGBA8 storage of the
 * client's size into which the image is drawn as RynImage_resolveInterprocessJsonOntoFramebuffer draws. The surface
 * goes to `outIoSurface` as above. False on failure.
 */
bool RynImage_resolveInterprocessJsonUsingClientTexture(json_object *json, GLuint clientTextureName,
                                                        unsigned int clientWidth, unsigned int clientHeight,
                                                        RynIoSurfaceRef *outIoSurface);
/// Draws the image pixel for pixel into the bound framebuffer's viewport (centred horizontally, at the bottom, or
/// the top when flipped), then signals and releases the surface. False on failure.
bool RynImage_resolveInterprocessJsonOntoFramebuffer(json_object *json, RynGlContext context, bool flip);

#ifdef __cplusplus
}
#endif
