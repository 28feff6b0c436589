/*
 * Keeps process-wide reference counts for GL texture names in a mutex-guarded map, with an
 * optional free callback per name. `RynGlTexture_retain` adds one count. `RynGlTexture_release`
 * removes one, and at zero passes the texture to its callback, or otherwise to
 * `RynGlTexturePool_disuse`. The remaining functions are stateless format tables: upload pixel
 * type, channel count and alpha presence.
 */
#include "RynGlTexture.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "RynGlConstants.h"
#include "RynLog.h"

namespace {

/// Reference counts of retained textures and their client callbacks. Thread-safe.
class TextureCounts {
public:
    static TextureCounts &instance() {
        static TextureCounts *counts = new TextureCounts;  // never destroyed: releases may come during exit
        return *counts;
    }

    // The first retain creates the entry with count 0 before the increment. A null callback keeps
    // any earlier callback; a non-null one replaces it.
    void retain(GLuint name, RynGlTextureFreeCallback callback, void *context) {
        std::lock_guard<std::mutex> hold(mutex);
        Entry &entry = entries[name];
        ++entry.count;
        if (callback) {
            entry.callback = callback;
            entry.context = context;
        }
    }

    struct Released {
        bool reachedZero = false;
        RynGlTextureFreeCallback callback = nullptr;
        void *context = nullptr;
    };

    // Count − 1. Aborts when the texture isn't retained.
    Released release(GLuint name) {
        std::lock_guard<std::mutex> hold(mutex);
        auto found = entries.find(name);
        RynAssert(found != entries.end());  // released more often than retained
        Released released;
        // While other retains remain, the default `Released` (reachedZero false) is returned.
        if (--found->second.count > 0) return released;
        released = {true, found->second.callback, found->second.context};
        // Erasing the entry means a later retain of the same name starts again at count 1 with no
        // callback.
        entries.erase(found);
        return released;
    }

    // Returns 0 both for names never retained and for names fully released.
    unsigned long count(GLuint name) {
        std::lock_guard<std::mutex> hold(mutex);
        auto found = entries.find(name);
        return found == entries.end() ? 0 : found->second.count;
    }

private:
    struct Entry {
        unsigned long count = 0;
        RynGlTextureFreeCallback callback = nullptr;
        void *context = nullptr;
    };
    std::mutex mutex;                           // guards `entries`
    std::unordered_map<GLuint, Entry> entries;  // retained textures only
};

}  // namespace

// Name 0 is ignored here and in release, so it is never counted.
void RynGlTexture_retain(GLuint name, RynGlTextureFreeCallback freeCallback, void *freeContext) {
    if (name) TextureCounts::instance().retain(name, freeCallback, freeContext);
}

// Mode, target, format and size aren't stored with the count; they are passed to the callback or
// to the pool at the final release.
void RynGlTexture_release(RynGlTexturePool_AllocationMode mode, GLenum target, GLenum internalFormat, uint16_t width,
                          uint16_t height, GLuint name) {
    if (!name) return;
    TextureCounts::Released released = TextureCounts::instance().release(name);
    // Only the release that brings the count to zero frees the texture.
    if (!released.reachedZero) return;
    // Outside the lock: the callback may retain or release textures itself.
    if (released.callback)
        released.callback({name, internalFormat, target, width, height}, released.context);
    else
        RynGlTexturePool_disuse(mode, target, internalFormat, width, height, name);
}

// Another thread may change the count as soon as this returns.
unsigned long RynGlTexture_getRetainCount(GLuint name) {
    return TextureCounts::instance().count(name);
}

// BGRA uploads use GL_UNSIGNED_INT_8_8_8_8_REV and depth uses GL_UNSIGNED_SHORT; every other
// format falls back to GL_UNSIGNED_BYTE.
GLenum RynGlTexture_getType(GLenum format) {
    switch (format) {
        case GL_BGRA:
            return GL_UNSIGNED_INT_8_8_8_8_REV;
        case GL_DEPTH_COMPONENT:
            return GL_UNSIGNED_SHORT;
        default:
            return GL_UNSIGNED_BYTE;
    }
}

unsigned int RynGlTexture_getChannelCount(GLenum format) {
    switch (format) {
        case GL_RED:
        case GL_GREEN:
        case GL_BLUE:
        case GL_ALPHA:
        case GL_LUMINANCE:
        case GL_R8:
        case GL_R16:
        case GL_R16F:
        case GL_R32F:
        case GL_ALPHA8:
        case GL_LUMINANCE8:
        case GL_LUMINANCE16:
        case GL_INTENSITY8:
        case GL_LUMINANCE16F_ARB:
        case GL_LUMINANCE32F_ARB:
        case GL_ALPHA16F_ARB:
        case GL_ALPHA32F_ARB:
        case GL_INTENSITY16F_ARB:
        case GL_INTENSITY32F_ARB:
        case GL_DEPTH_COMPONENT:
        case GL_DEPTH_COMPONENT16:
        case GL_DEPTH_COMPONENT24:
        case GL_DEPTH_COMPONENT32:
        case GL_DEPTH_COMPONENT32F:
            return 1;
        case GL_LUMINANCE_ALPHA:
        case GL_LUMINANCE8_ALPHA8:
        case GL_LUMINANCE_ALPHA16F_ARB:
        case GL_LUMINANCE_ALPHA32F_ARB:
        case GL_RG:
        case GL_RG8:
        case GL_RG16:
        case GL_RG16F:
        case GL_RG32F:
            return 2;
        case GL_RGB:
        case GL_BGR:
        case GL_RGB8:
        case GL_RGB16:
        case GL_RGB16F_ARB:
        case GL_RGB32F_ARB:
        case GL_SRGB8:
        case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
            return 3;
        case GL_RGBA:
        case GL_BGRA:
        case GL_RGBA8:
        case GL_RGBA16:
        case GL_RGBA16F_ARB:
        case GL_RGBA32F_ARB:
        case GL_RGBA16I_EXT:
        case GL_RGBA16UI:
        case GL_RGB10_A2:
        case GL_SRGB8_ALPHA8:
        case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
        case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
        case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
            return 4;
        default: {
            // An unknown format is logged and counted as 4 channels. The constant's name string is
            // freed with free() after logging.
            char *name = RynGl_stringForConstant(format);
            RynLog(__FILE__, __LINE__, __func__, "Error: Unknown format %s; counting 4 channels.", name);
            free(name);
            return 4;
        }
    }
}

// GL_RGB10_A2 and the S3TC RGBA formats count as having alpha; luminance-only and intensity
// formats do not.
bool RynGlTexture_formatHasAlphaChannel(GLenum format) {
    switch (format) {
        case GL_ALPHA:
        case GL_ALPHA8:
        case GL_ALPHA16F_ARB:
        case GL_ALPHA32F_ARB:
        case GL_LUMINANCE_ALPHA:
        case GL_LUMINANCE8_ALPHA8:
        case GL_LUMINANCE_ALPHA16F_ARB:
        case GL_LUMINANCE_ALPHA32F_ARB:
        case GL_RGBA:
        case GL_BGRA:
        case GL_RGBA8:
        case GL_RGBA16:
        case GL_RGBA16F_ARB:
        case GL_RGBA32F_ARB:
        case GL_RGBA16I_EXT:
        case GL_RGBA16UI:
        case GL_RGB10_A2:
        case GL_SRGB8_ALPHA8:
        case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
        case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
        case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
            return true;
        default:
            return false;
    }
}
