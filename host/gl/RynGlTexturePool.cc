/*
 * Keeps free texture names, keyed by allocation mode, target, internal format, width and height,
 * in a recycler that lives as long as the process. RynGlTexturePool_use takes a name of that key
 * or generates one. It then binds the name for a scope, resets sampling, and gives the texture
 * storage or surface pixels, checking for a GL error afterwards. RynGlTexturePool_disuse hands the
 * name back with its byte estimate. Names the recycler gives up, whether on take, give, a limits
 * change or a timed sweep, are deleted inside a RynGlContext_perform block. The idle sweep timer
 * is re-armed with the time the recycler returns.
 */
#include "RynGlTexturePool.h"

#include <cstdlib>
#include <tuple>
#include <vector>

#include "RynGlConstants.h"
#include "RynGlIdleSweep.h"
#include "RynGlPool.h"
#include "RynGlRecycler.h"
#include "RynGlTexture.h"
#include "RynIoSurfacePrivate.h"
#include "RynLog.h"

namespace {

using TextureKey = std::tuple<int, GLenum, GLenum, uint16_t, uint16_t>;

// A few 1080p frames of 8-bit RGBA; idle for 5 seconds at most.
const RynGlIdleLimits defaultLimits = {8, 64, 64ull << 20, 5};

// Because the mode is part of the key, a name-only texture is never handed out for an Allocate or
// IOSurface request of the same size and format.
ryn::gl::Recycler<TextureKey> &recycled() {
    static auto *recycler = new ryn::gl::Recycler<TextureKey>(defaultLimits);  // never destroyed: see BufferPool
    return *recycler;
}

// Declared ahead so that sweepTimer can name it before its definition below.
double sweepIdleTextures();

ryn::gl::IdleSweepTimer &sweepTimer() {
    static auto *timer = new ryn::gl::IdleSweepTimer(sweepIdleTextures);  // never destroyed: firings refer to it
    return *timer;
}

// Gives the query that reports a target's current binding; any target not listed, GL_TEXTURE_2D
// included, uses the 2D binding query.
GLenum bindingOf(GLenum target) {
    switch (target) {
        case GL_TEXTURE_RECTANGLE:
            return GL_TEXTURE_BINDING_RECTANGLE;
        case GL_TEXTURE_1D:
            return GL_TEXTURE_BINDING_1D;
        case GL_TEXTURE_3D:
            return GL_TEXTURE_BINDING_3D;
        case GL_TEXTURE_CUBE_MAP:
            return GL_TEXTURE_BINDING_CUBE_MAP;
        default:
            return GL_TEXTURE_BINDING_2D;
    }
}

// Binds a texture for the scope and restores the previous binding of that target afterwards.
class ScopedTextureBinding {
public:
    // The previous binding is read before binding, so every early return inside the scope still
    // restores it.
    ScopedTextureBinding(GLenum target, GLuint name) : target(target) {
        glGetIntegerv(bindingOf(target), &previous);
        glBindTexture(target, name);
    }
    ~ScopedTextureBinding() { glBindTexture(target, static_cast<GLuint>(previous)); }

private:
    GLenum target;
    GLint previous = 0;
};

void setSamplingParameters(GLenum target) {
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Channels times bytes per channel. For example, GL_RGBA16F_ARB gives 4 × 2 = 8 bytes and
// GL_DEPTH_COMPONENT gives 1 × 2, matching the GL_UNSIGNED_SHORT type getType picks for it; 8-bit
// formats fall to the default of one byte per channel.
unsigned long bytesPerPixel(GLenum internalFormat) {
    unsigned long channels = RynGlTexture_getChannelCount(internalFormat);
    switch (internalFormat) {
        case GL_RGBA16F_ARB:
        case GL_RGB16F_ARB:
        case GL_LUMINANCE16F_ARB:
        case GL_LUMINANCE_ALPHA16F_ARB:
        case GL_RGB16:
        case GL_RGBA16:
        case GL_R16:
        case GL_DEPTH_COMPONENT16:
        case GL_DEPTH_COMPONENT:
        case GL_RGBA16I_EXT:
            return channels * 2;
        case GL_RGBA32F_ARB:
        case GL_RGB32F_ARB:
        case GL_LUMINANCE32F_ARB:
        case GL_LUMINANCE_ALPHA32F_ARB:
            return channels * 4;
        default:
            return channels;
    }
}

// Copies a shared surface's pixels into the bound rectangle texture; `allocate` gives it storage first.
bool uploadSurface(GLenum target, GLenum internalFormat, RynIoSurfaceRef surface, bool allocate) {
    // 8-bit BGRA, or 16-bit or float RGBA from a sender that makes them.
    const bool eightBit = surface->pixelFormat == RynIoSurface_pixelFormatBgra8;
    const GLenum format = eightBit ? GL_BGRA : GL_RGBA;
    const GLenum type = eightBit                                                 ? GL_UNSIGNED_INT_8_8_8_8_REV
                        : surface->pixelFormat == RynIoSurface_pixelFormatRgba16 ? GL_UNSIGNED_SHORT
                                                                                 : GL_FLOAT;
    // An unmapped surface is copied into a tightly packed buffer with rows of width × pixelBytes.
    // If the copy fails, the caller deletes the texture.
    const size_t pixelBytes = ryn::gl::bytesPerPixelOf(surface->pixelFormat);
    const void *pixels = RynIoSurface__mappedPixels(surface);
    std::vector<unsigned char> copy;
    if (!pixels) {
        copy.resize(static_cast<size_t>(surface->width) * surface->height * pixelBytes);
        if (!RynIoSurface_copyPixels(surface, copy.data(), static_cast<size_t>(surface->width) * pixelBytes))
            return false;
        pixels = copy.data();
    }

    // The unpack state is saved and the unpack buffer unbound, so that `pixels` is read as a
    // client address rather than a buffer offset.
    GLint unpackBuffer = 0, alignment = 4, rowLength = 0;
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Mapped rows may be padded. For example, 7744 bytes per row of 4-byte pixels is a row length
    // of 1936 pixels for a narrower width; the packed copy needs 0, meaning rows of exactly
    // `width`.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, copy.empty() ? static_cast<GLint>(surface->bytesPerRow / pixelBytes) : 0);
    GLsizei width = static_cast<GLsizei>(surface->width), height = static_cast<GLsizei>(surface->height);
    // Only a new texture needs storage; a recycled one of the same key already has it, so a
    // sub-image upload suffices.
    if (allocate)
        glTexImage2D(target, 0, static_cast<GLint>(internalFormat), width, height, 0, format, type, pixels);
    else
        glTexSubImage2D(target, 0, 0, 0, width, height, format, type, pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
    return true;
}

// Runs in a context block of its own, so callers such as RynGlTexturePool_disuse need not be
// inside one; an empty list enters no block.
void deleteTextures(const std::vector<GLuint> &names) {
    if (names.empty()) return;
    RynGlContext_perform([&](RynGlContext) { glDeleteTextures(static_cast<GLsizei>(names.size()), names.data()); });
}

// Called by the sweep timer; it returns the recycler's next time for the timer to schedule.
double sweepIdleTextures() {
    std::vector<GLuint> toDelete;
    double next = recycled().sweep(toDelete);
    deleteTextures(toDelete);
    return next;
}

// The storage a texture of that description holds, as far as the pool can tell (a name-only texture's storage is
// the caller's choice: counted as if it were of the description).
uint64_t bytesOf(GLenum internalFormat, uint16_t width, uint16_t height) {
    // Widened to 64 bits before multiplying; 65535 × 65535 × 16 overflows 32 bits. For example,
    // 1920 × 1080 at 4 bytes gives 8,294,400.
    return static_cast<uint64_t>(width) * height * bytesPerPixel(internalFormat);
}

}  // namespace

GLuint RynGlTexturePool_use(RynGlContext context, RynGlTexturePool_AllocationMode mode, GLenum target,
                            GLenum internalFormat, uint16_t width, uint16_t height, GLenum format,
                            RynIoSurfaceRef surface) {
    // Bad surface requests are refused before a recycled name is taken.
    if (mode == RynGlTexturePool_IOSurface) {
        if (!surface || target != GL_TEXTURE_RECTANGLE) {
            RynLog(__FILE__, __LINE__, __func__, "Error: A shared-surface texture needs a surface and target %s.",
                   "GL_TEXTURE_RECTANGLE");
            return 0;
        }
        if (surface->width != width || surface->height != height) {
            RynLog(__FILE__, __LINE__, __func__, "Error: Shared surface %u is %ux%u, not %ux%u.", surface->id,
                   surface->width, surface->height, width, height);
            return 0;
        }
    }
    // Storage modes refuse a zero size; name-only textures take any size, since no storage is
    // made.
    if (mode != RynGlTexturePool_NameOnly && (width == 0 || height == 0)) return 0;

    TextureKey key{mode, target, internalFormat, width, height};
    std::vector<GLuint> idleTooLong;
    GLuint name = recycled().take(key, idleTooLong);
    deleteTextures(idleTooLong);
    bool isNew = !name;
    if (isNew) {
        glGenTextures(1, &name);
        // glGenTextures left no name; nothing is held, so the call just returns 0.
        if (!name) {
            _RGL();
            return 0;
        }
    }
    // Name-only textures skip binding and parameters, so a recycled one keeps whatever its last
    // user set.
    if (mode == RynGlTexturePool_NameOnly) return name;

    _RGL();  // someone else's pending error mustn't pass for ours below
    {
        ScopedTextureBinding binding(target, name);
        // Recycled textures get the usual sampling back: a user may have changed the wrap mode.
        setSamplingParameters(target);
        if (mode == RynGlTexturePool_IOSurface) {
            // A failed upload deletes the name instead of pooling it, even when it was recycled.
            if (!uploadSurface(target, internalFormat, surface, isNew)) {
                glDeleteTextures(1, &name);
                return 0;
            }
        } else if (isNew) {
            // The type follows the base format; for example, GL_BGRA gives
            // GL_UNSIGNED_INT_8_8_8_8_REV. Recycled textures skip this because their key
            // guarantees matching storage.
            glTexImage2D(target, 0, static_cast<GLint>(internalFormat), width, height, 0, format,
                         RynGlTexture_getType(format), nullptr);
        }
    }
    // Read after the binding scope closes, so the check covers the parameters, the upload and the
    // restored binding.
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        // The string is allocated for us and freed right after logging.
        char *description = RynGl_stringForConstant(internalFormat);
        RynLog(__FILE__, __LINE__, __func__, "Error: Couldn't allocate a %ux%u %s texture: GL error %d", width, height,
               description, static_cast<int>(error));
        free(description);
        glDeleteTextures(1, &name);
        return 0;
    }
    // Only new storage is logged; a recycled texture was logged when it was first made.
    if (isNew) RynGlPool_logVRAMAllocated(static_cast<unsigned long>(bytesOf(internalFormat, width, height)));
    return name;
}

void RynGlTexturePool_disuse(RynGlTexturePool_AllocationMode mode, GLenum target, GLenum internalFormat, uint16_t width,
                             uint16_t height, GLuint name) {
    if (!name) return;
    std::vector<GLuint> toDelete;
    // The byte estimate is weighed against the limits. Names evicted to stay within them come back
    // in toDelete, and the returned time arms the sweep.
    double due = recycled().give(TextureKey{mode, target, internalFormat, width, height}, name,
                                 bytesOf(internalFormat, width, height), toDelete);
    deleteTextures(toDelete);
    sweepTimer().arm(due);
}

// Only pooled names are deleted; textures currently handed out are untouched.
void RynGlTexturePool_flush(void) {
    deleteTextures(recycled().takeAll());
}

unsigned long RynGlTexturePool_countHeld(void) {
    return static_cast<unsigned long>(recycled().count());
}

unsigned long long RynGlTexturePool_getHeldBytes(void) {
    return recycled().bytes();
}

RynGlIdleLimits RynGlTexturePool__getIdleLimits(void) {
    return recycled().limits();
}

void RynGlTexturePool__setIdleLimits(RynGlIdleLimits limits) {
    std::vector<GLuint> toDelete;
    // Tighter limits may evict held textures at once, and the timer is re-armed for the new idle
    // time.
    double due = recycled().setLimits(limits, toDelete);
    deleteTextures(toDelete);
    sweepTimer().arm(due);
}

RynGlIdleLimits RynGlTexturePool__getDefaultIdleLimits(void) {
    return defaultLimits;
}
