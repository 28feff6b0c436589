// RynImage: construction, the record of live images, freeing, and the queries that need no pixels.
#include "RynImage.h"

#include <cstdlib>
#include <cstring>

#include "RynGlConstants.h"
#include "RynGlTexturePool.h"
#include "RynHeap.h"
#include "RynImagePrivate.h"
#include "RynLiveObjects.h"
#include "RynLog.h"
#include "RynTypeModule.h"

// Constant JSON text that describes the module: its title, description and dependencies.
extern "C" const char *const RynImage__moduleDetails =
    "{ \"title\" : \"Image\", "
    "\"description\" : \"An image residing in GPU memory (GL Texture Object).\", "
    "\"keywords\" : [ ], "
    "\"version\" : \"1.0.0\", "
    "\"dependencies\" : [ \"RynBoolean\", \"RynColor\", \"RynImageColorDepth\", \"RynImageWrapMode\", "
    "\"RynPoint2d\", \"RynGlContext\", \"RynGlPool\", \"RynImageRenderer\", \"RynImageBlur\", "
    "\"RynImageMapColors\", \"CoreFoundation.framework\", \"IOSurface.framework\" ] }";

namespace {

using LiveImages = ryn::type::LiveObjects<RynImage>;

// Builds a Description for a texture whose free callback the client supplies and passes it to
// make. Without a callback it logs and returns null before touching the texture.
RynImage makeClientOwned(GLuint name, GLenum internalFormat, GLenum target, uint64_t pixelsWide, uint64_t pixelsHigh,
                         RynGlTextureFreeCallback freeCallback, void *freeContext) {
    if (!freeCallback) {
        RynLog("RynImage", __LINE__, __func__, "Error: freeCallback may not be NULL.");
        return nullptr;
    }
    ryn::image::Description description;
    description.name = name;
    description.internalFormat = internalFormat;
    description.target = target;
    description.pixelsWide = pixelsWide;
    description.pixelsHigh = pixelsHigh;
    description.freeCallback = freeCallback;
    description.freeContext = freeContext;
    return ryn::image::make(description);
}

// Any mode not named here, RynImageWrapMode_None included, maps to clamp-to-border.
GLint glWrapMode(RynImageWrapMode wrapMode) {
    switch (wrapMode) {
        case RynImageWrapMode_ClampEdge:
            return GL_CLAMP_TO_EDGE;
        case RynImageWrapMode_Repeat:
            return GL_REPEAT;
        case RynImageWrapMode_MirroredRepeat:
            return GL_MIRRORED_REPEAT;
        default:
            return GL_CLAMP_TO_BORDER;
    }
}

// GL_DEPTH_COMPONENT shares the 16-bit float intensity text. Formats not listed here read
// "(unknown)".
const char *describeInternalFormat(GLenum internalFormat) {
    switch (internalFormat) {
        case GL_RGB:
            return "RGB, each channel 8-bit unsigned integer";
        case GL_RGBA:
            return "RGBA, each channel 8-bit unsigned integer";
        case GL_LUMINANCE8:
            return "intensity, 8-bit unsigned integer";
        case GL_LUMINANCE8_ALPHA8:
            return "intensity+alpha, each channel 8-bit unsigned integer";
        case GL_DEPTH_COMPONENT:
        case GL_LUMINANCE16F_ARB:
            return "intensity, 16-bit signed float";
        case GL_RGBA16F_ARB:
            return "RGBA, each channel 16-bit signed float";
        case GL_RGB16F_ARB:
            return "RGB, each channel 16-bit signed float";
        case GL_LUMINANCE_ALPHA16F_ARB:
            return "intensity+alpha, each channel 16-bit signed float";
        case GL_RGBA32F_ARB:
            return "RGBA, each channel 32-bit signed float";
        case GL_RGB32F_ARB:
            return "RGB, each channel 32-bit signed float";
        case GL_LUMINANCE32F_ARB:
            return "intensity, 32-bit signed float";
        case GL_LUMINANCE_ALPHA32F_ARB:
            return "intensity+alpha, each channel 32-bit signed float";
        default:
            return "(unknown)";
    }
}

}  // namespace

namespace ryn::image {

// A storage size of 0 falls back to the pixel size. A null result still gives back a texture the
// caller had already retained, so that reference isn't lost. Storage sizes reach the pool
// truncated to 16 bits.
RynImage make(const Description &description, bool textureRetained) {
    uint64_t storageWide = description.storageWide ? description.storageWide : description.pixelsWide;
    uint64_t storageHigh = description.storageHigh ? description.storageHigh : description.pixelsHigh;
    if (!description.name || !description.pixelsWide || !description.pixelsHigh) {
        if (textureRetained)
            RynGlTexture_release(RynGlTexturePool_Allocate, description.target, description.internalFormat,
                                 static_cast<uint16_t>(storageWide), static_cast<uint16_t>(storageHigh),
                                 description.name);
        return nullptr;
    }
    // Takes the texture reference here when the caller hasn't. The free callback and context ride
    // along with it.
    if (!textureRetained) RynGlTexture_retain(description.name, description.freeCallback, description.freeContext);

    // calloc zero-fills the record, so eightBitCopyName starts at 0 and the CPU cache fields start
    // empty.
    RynImage image = static_cast<RynImage>(calloc(1, sizeof(RynImageRecord)));
    RynAssert(image);
    image->glTextureName = description.name;
    image->glInternalFormat = description.internalFormat;
    image->glTextureTarget = description.target;
    image->pixelsWide = description.pixelsWide;
    image->pixelsHigh = description.pixelsHigh;
    image->scaleFactor = 1;
    image->freeContext = description.freeContext;
    image->storageWide = storageWide;
    image->storageHigh = storageHigh;
    // Registers the image with the heap under RynImage_free, which runs when its count falls to
    // nothing.
    RynRegisterF(image, RynImage_free, "RynImage", __LINE__, __func__, "image");
    // Joining the live set is what lets findLive map a JSON pointer back to this image.
    LiveImages::instance().add(image);
    return image;
}

// False for a null pointer or an address that isn't a live image. On success, `found` holds a
// snapshot of the record, and with `retainTexture` one extra texture reference without a free
// callback.
bool findLive(const void *pointer, bool retainTexture, LiveImage &found) {
    // The fields are read and the texture retained under the record's lock, so the image can't be freed (and its
    // texture recycled) in between: RynImage_free removes the image from the record before it releases the texture.
    return pointer && LiveImages::instance().find(pointer, [&](RynImage image) {
        found.image = image;
        found.description.name = image->glTextureName;
        found.description.internalFormat = image->glInternalFormat;
        found.description.target = image->glTextureTarget;
        found.description.pixelsWide = image->pixelsWide;
        found.description.pixelsHigh = image->pixelsHigh;
        found.description.freeContext = image->freeContext;
        found.description.storageWide = image->storageWide;
        found.description.storageHigh = image->storageHigh;
        found.scaleFactor = image->scaleFactor;
        if (retainTexture) RynGlTexture_retain(image->glTextureName, nullptr, nullptr);
    });
}

unsigned long countLive() {
    return LiveImages::instance().count();
}

// Copies the GL layer's allocated name into a std::string and frees the original. A null name
// becomes an empty string.
std::string constantName(GLenum constant) {
    char *name = RynGl_stringForConstant(constant);
    std::string copy = name ? name : "";
    free(name);
    return copy;
}

}  // namespace ryn::image

extern "C" {

// Sets only the name, format and size. The target, storage size and free callback keep
// Description's defaults.
RynImage RynImage_make(GLuint glTextureName, GLenum glInternalFormat, uint64_t pixelsWide, uint64_t pixelsHigh) {
    ryn::image::Description description;
    description.name = glTextureName;
    description.internalFormat = glInternalFormat;
    description.pixelsWide = pixelsWide;
    description.pixelsHigh = pixelsHigh;
    return ryn::image::make(description);
}

// Differs from the rectangle variant below only in its texture target.
RynImage RynImage_makeClientOwned(GLuint glTextureName, GLenum glInternalFormat, uint64_t pixelsWide,
                                  uint64_t pixelsHigh, RynGlTextureFreeCallback freeCallback, void *freeContext) {
    return makeClientOwned(glTextureName, glInternalFormat, GL_TEXTURE_2D, pixelsWide, pixelsHigh, freeCallback,
                           freeContext);
}

RynImage RynImage_makeClientOwnedGlTextureRectangle(GLuint glTextureName, GLenum glInternalFormat, uint64_t pixelsWide,
                                                    uint64_t pixelsHigh, RynGlTextureFreeCallback freeCallback,
                                                    void *freeContext) {
    return makeClientOwned(glTextureName, glInternalFormat, GL_TEXTURE_RECTANGLE, pixelsWide, pixelsHigh, freeCallback,
                           freeContext);
}

// The texture goes back at the storage size it was pooled under, which can differ from the pixel
// size for an image that shares another's texture.
void RynImage_free(void *pointer) {
    RynImage image = static_cast<RynImage>(pointer);
    // First out of the live set, so that no JSON look-up can reach the image (or retain its texture) from here on.
    LiveImages::instance().remove(image);
    // No client storage exists here (uploads copy), so no cached buffer needs detaching from the texture first.
    RynGlTexture_release(RynGlTexturePool_Allocate, image->glTextureTarget, image->glInternalFormat,
                         static_cast<uint16_t>(image->storageWide), static_cast<uint16_t>(image->storageHigh),
                         image->glTextureName);
    // An 8-bit copy exists only when this is non-zero, and it is pooled as GL_RGBA8 at the same
    // storage size.
    if (image->eightBitCopyName)
        RynGlTexture_release(RynGlTexturePool_Allocate, image->glTextureTarget, GL_RGBA8,
                             static_cast<uint16_t>(image->storageWide), static_cast<uint16_t>(image->storageHigh),
                             image->eightBitCopyName);
    // The CPU copies go before the record that holds them is freed.
    ryn::image::destroyCpuCache(image);
    free(image);
}

// Hands the rectangle texture back to the shared-surface pool instead of deleting it. The free
// context is unused.
void RynImage_IOSurfaceTextureFree(RynGlTextureDescription texture, void *freeContext) {
    RynGlTexturePool_disuse(RynGlTexturePool_IOSurface, texture.glTextureTarget, texture.glInternalFormat,
                            static_cast<uint16_t>(texture.pixelsWide), static_cast<uint16_t>(texture.pixelsHigh),
                            texture.glTextureName);
}

void RynImage_retain(RynImage image) {
    RynRetain(image);
}

void RynImage_release(RynImage image) {
    RynRelease(image);
}

// Only GL_TEXTURE_WRAP_S is read; RynImage_setWrapMode writes S and T alike. Clamp-to-border and
// any unknown value read as RynImageWrapMode_None.
RynImageWrapMode RynImage_getWrapMode(RynImage image) {
    if (!image) return RynImageWrapMode_None;
    GLint wrap = 0;
    RynGlContext_perform([&](RynGlContext) {
        glBindTexture(image->glTextureTarget, image->glTextureName);
        glGetTexParameteriv(image->glTextureTarget, GL_TEXTURE_WRAP_S, &wrap);
        // Unbinds again so the shared context's binding is left at 0.
        glBindTexture(image->glTextureTarget, 0);
    });
    switch (wrap) {
        case GL_REPEAT:
            return RynImageWrapMode_Repeat;
        case GL_CLAMP_TO_EDGE:
            return RynImageWrapMode_ClampEdge;
        case GL_MIRRORED_REPEAT:
            return RynImageWrapMode_MirroredRepeat;
        default:
            return RynImageWrapMode_None;
    }
}

// The parameters live on the texture, so every image that shares this texture changes with it.
void RynImage_setWrapMode(RynImage image, RynImageWrapMode wrapMode) {
    if (!image) return;
    RynGlContext_perform([&](RynGlContext) {
        GLint wrap = glWrapMode(wrapMode);
        glBindTexture(image->glTextureTarget, image->glTextureName);
        glTexParameteri(image->glTextureTarget, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(image->glTextureTarget, GL_TEXTURE_WRAP_T, wrap);
        glBindTexture(image->glTextureTarget, 0);
        _RGL();  // a rectangle texture refuses the repeating modes
        glFlushRenderAPPLE();
    });
}

// A null image or an unrecognised format reports 8 bits; an unrecognised format is also logged
// with its GL name.
RynImageColorDepth RynImage_getColorDepth(RynImage image) {
    if (!image) return RynImageColorDepth_8;
    switch (image->glInternalFormat) {
        case GL_RGB:
        case GL_RGBA:
        case GL_BGRA:
        case GL_LUMINANCE8:
        case GL_LUMINANCE8_ALPHA8:
        case GL_RGBA8:
        case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
        case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
            return RynImageColorDepth_8;
        case GL_DEPTH_COMPONENT:
        case GL_RGB16:
        case GL_RGBA16:
        case GL_RGBA16F_ARB:
        case GL_RGB16F_ARB:
        case GL_LUMINANCE16F_ARB:
        case GL_LUMINANCE_ALPHA16F_ARB:
            return RynImageColorDepth_16;
        case GL_RGBA32F_ARB:
        case GL_RGB32F_ARB:
        case GL_LUMINANCE32F_ARB:
        case GL_LUMINANCE_ALPHA32F_ARB:
            return RynImageColorDepth_32;
        default:
            RynLog("RynImage", __LINE__, __func__, "Error: Unknown glInternalFormat %x (%s)", image->glInternalFormat,
                   ryn::image::constantName(image->glInternalFormat).c_str());
            return RynImageColorDepth_8;
    }
}

// Compares width first, then height. A non-null image sorts before null, and two nulls give false.
bool RynImage_isLessThan(RynImage a, RynImage b) {
    if (a && b)
        return a->pixelsWide < b->pixelsWide || (a->pixelsWide == b->pixelsWide && a->pixelsHigh < b->pixelsHigh);
    return a && !b;
}

bool RynImage_isPopulated(RynImage image) {
    return image && image->pixelsWide && image->pixelsHigh;
}

RynRectangle RynImage_getRectangle(RynImage image) {
    RynRectangle rectangle{};
    // A zero width returns the zero rectangle instead of dividing by zero.
    if (!image || !image->pixelsWide) return rectangle;
    rectangle.size.x = 2;
    // For example, 640 × 480 gives a size of 2 × 1.5 around (0, 0).
    rectangle.size.y = 2.f * static_cast<float>(image->pixelsHigh) / static_cast<float>(image->pixelsWide);
    return rectangle;
}

// Both paths return heap text the caller frees: strdup for null, and the module's formatter
// otherwise. The sizes are cast to unsigned long to match %lu.
char *RynImage_getSummary(RynImage image) {
    if (!image) return strdup("No image");
    return ryn::typemodule::format(
        "<div>%lux%lu pixels @ %gx</div><div>%s</div><div>OpenGL: %s, %s, ID %u</div>",
        static_cast<unsigned long>(image->pixelsWide), static_cast<unsigned long>(image->pixelsHigh),
        static_cast<double>(image->scaleFactor), describeInternalFormat(image->glInternalFormat),
        ryn::image::constantName(image->glTextureTarget).c_str(),
        ryn::image::constantName(image->glInternalFormat).c_str(), image->glTextureName);
}

}  // extern "C"
