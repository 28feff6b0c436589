#include "RynGlTexturePool.h"

#include <cstdlib>
#include <tuple>
#include <vector>

#include "RynGlConstants.h"
#include "RynGlPool.h"
#include "RynGlRecycler.h"
#include "RynGlTexture.h"
#include "RynIoSurfacePrivate.h"
#include "RynLog.h"

namespace {

using TextureKey = std::tuple<int, GLenum, GLenum, uint16_t, uint16_t>;

ryn::gl::Recycler<TextureKey> &recycled() {
    static auto *recycler = new ryn::gl::Recycler<TextureKey>(8, 64);  // never destroyed: see BufferPool
    return *recycler;
}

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
    const void *pixels = RynIoSurface__mappedPixels(surface);
    std::vector<unsigned char> copy;
    if (!pixels) {
        copy.resize(static_cast<size_t>(surface->width) * surface->height * 4);
        if (!RynIoSurface_copyPixels(surface, copy.data(), static_cast<size_t>(surface->width) * 4)) return false;
        pixels = copy.data();
    }

    GLint unpackBuffer = 0, alignment = 4, rowLength = 0;
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, copy.empty() ? static_cast<GLint>(surface->bytesPerRow / 4) : 0);
    GLsizei width = static_cast<GLsizei>(surface->width), height = static_cast<GLsizei>(surface->height);
    if (allocate)
        glTexImage2D(target, 0, static_cast<GLint>(internalFormat), width, height, 0, GL_BGRA,
                     GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    else
        glTexSubImage2D(target, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
    return true;
}

void deleteTextures(const std::vector<GLuint> &names) {
    if (names.empty()) return;
    RynGlContext_perform([&](RynGlContext) { glDeleteTextures(static_cast<GLsizei>(names.size()), names.data()); });
}

}  // namespace

GLuint RynGlTexturePool_use(RynGlContext context, RynGlTexturePool_AllocationMode mode, GLenum target,
                            GLenum internalFormat, uint16_t width, uint16_t height, GLenum format,
                            RynIoSurfaceRef surface) {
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
    if (mode != RynGlTexturePool_NameOnly && (width == 0 || height == 0)) return 0;

    TextureKey key{mode, target, internalFormat, width, height};
    GLuint name = recycled().take(key);
    bool isNew = !name;
    if (isNew) {
        glGenTextures(1, &name);
        if (!name) {
            _RGL();
            return 0;
        }
    }
    if (mode == RynGlTexturePool_NameOnly) return name;

    _RGL();  // someone else's pending error mustn't pass for ours below
    {
        ScopedTextureBinding binding(target, name);
        // Recycled textures get the usual sampling back: a user may have changed the wrap mode.
        setSamplingParameters(target);
        if (mode == RynGlTexturePool_IOSurface) {
            if (!uploadSurface(target, internalFormat, surface, isNew)) {
                glDeleteTextures(1, &name);
                return 0;
            }
        } else if (isNew) {
            glTexImage2D(target, 0, static_cast<GLint>(internalFormat), width, height, 0, format,
                         RynGlTexture_getType(format), nullptr);
        }
    }
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        char *description = RynGl_stringForConstant(internalFormat);
        RynLog(__FILE__, __LINE__, __func__, "Error: Couldn't allocate a %ux%u %s texture: GL error %d", width, height,
               description, static_cast<int>(error));
        free(description);
        glDeleteTextures(1, &name);
        return 0;
    }
    if (isNew) RynGlPool_logVRAMAllocated(static_cast<unsigned long>(width) * height * bytesPerPixel(internalFormat));
    return name;
}

void RynGlTexturePool_disuse(RynGlTexturePool_AllocationMode mode, GLenum target, GLenum internalFormat, uint16_t width,
                             uint16_t height, GLuint name) {
    if (!name) return;
    std::vector<GLuint> toDelete;
    recycled().give(TextureKey{mode, target, internalFormat, width, height}, name, toDelete);
    deleteTextures(toDelete);
}

void RynGlTexturePool_flush(void) {
    deleteTextures(recycled().takeAll());
}

unsigned long RynGlTexturePool_countHeld(void) {
    return static_cast<unsigned long>(recycled().count());
}
