// RynImage_getBuffer: the image's pixels read back from the GPU, once per layout.
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "RynImagePrivate.h"
#include "RynLog.h"

namespace {

/// How a requested format is read.
struct ReadLayout {
    unsigned int channels;
    unsigned int bytesPerChannel;
    GLenum format;
    GLenum type;
};

bool readLayoutOf(GLenum requestedFormat, ReadLayout &layout) {
    switch (requestedFormat) {
        case GL_RGB:
        case GL_BGR:
            layout = {3, 1, requestedFormat, GL_UNSIGNED_BYTE};
            return true;
        case GL_RGBA:
        case GL_BGRA:
            layout = {4, 1, requestedFormat, GL_UNSIGNED_BYTE};
            return true;
        case GL_LUMINANCE:
            layout = {1, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE};
            return true;
        case GL_LUMINANCE_ALPHA:
            layout = {2, 1, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE};
            return true;
        case GL_DEPTH_COMPONENT16:
            layout = {1, 2, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT};
            return true;
        case GL_R16:
            layout = {1, 2, GL_RED, GL_UNSIGNED_SHORT};
            return true;
        case GL_RGBA16I_EXT:
            layout = {4, 2, GL_BGRA, GL_UNSIGNED_SHORT};
            return true;
        case GL_RGBA16F_ARB:
            layout = {4, 2, GL_BGRA, GL_HALF_FLOAT};
            return true;
        case GL_RGBA32F_ARB:
            layout = {4, 4, GL_BGRA, GL_FLOAT};
            return true;
        default:
            return false;
    }
}

/// Sets the pack state for a tightly packed read into client memory, and puts the caller's back afterwards.
class ScopedPackState {
public:
    explicit ScopedPackState(GLint alignment) {
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &buffer);
        glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
        glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, alignment);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    }
    ~ScopedPackState() {
        glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
        glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(buffer));
    }

private:
    GLint buffer = 0, previousAlignment = 4, rowLength = 0;
};

/**
 * Reads level 0 of the image's texture into `buffer` (pixelsWide × pixelsHigh pixels of `pixelBytes`). GL writes the
 * texture's whole level, so a texture whose storage isn't the image's size (an image made from another's JSON at
 * another size) is read into a buffer of its own first and only the part both cover is copied (the rest is zero):
 * GL never writes past `buffer`. Returns the GL error, or GL_NO_ERROR. Inside a GL block.
 */
GLenum readTexture(RynImage image, const ReadLayout &layout, uint64_t pixelBytes, unsigned char *buffer) {
    // Rows of the packed buffer needn't start on 4-byte boundaries.
    ScopedPackState pack(pixelBytes * image->pixelsWide % 4 ? 1 : 4);
    glBindTexture(image->glTextureTarget, image->glTextureName);
    GLint storageWide = 0, storageHigh = 0;
    glGetTexLevelParameteriv(image->glTextureTarget, 0, GL_TEXTURE_WIDTH, &storageWide);
    glGetTexLevelParameteriv(image->glTextureTarget, 0, GL_TEXTURE_HEIGHT, &storageHigh);
    if (static_cast<uint64_t>(storageWide) == image->pixelsWide &&
        static_cast<uint64_t>(storageHigh) == image->pixelsHigh) {
        glGetTexImage(image->glTextureTarget, 0, layout.format, layout.type, buffer);
    } else if (storageWide > 0 && storageHigh > 0) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        const uint64_t storageRow = pixelBytes * static_cast<uint64_t>(storageWide);
        std::vector<unsigned char> whole(storageRow * static_cast<uint64_t>(storageHigh));
        glGetTexImage(image->glTextureTarget, 0, layout.format, layout.type, whole.data());
        const uint64_t row = pixelBytes * image->pixelsWide;
        const uint64_t rows = std::min<uint64_t>(image->pixelsHigh, static_cast<uint64_t>(storageHigh));
        const uint64_t copied = std::min(row, storageRow);
        memset(buffer, 0, row * image->pixelsHigh);
        for (uint64_t y = 0; y < rows; ++y)
            memcpy(buffer + y * row, whole.data() + y * storageRow, copied);
    }
    glBindTexture(image->glTextureTarget, 0);
    return glGetError();
}

}  // namespace

extern "C" const unsigned char *RynImage_getBuffer(RynImage image, GLenum requestedFormat) {
    if (!image) return nullptr;
    if (image->glInternalFormat == GL_DEPTH_COMPONENT && requestedFormat != GL_DEPTH_COMPONENT16) {
        RynLog("RynImage", __LINE__, __func__,
               "Error: Image has format GL_DEPTH_COMPONENT, which must be fetched as GL_DEPTH_COMPONENT16.");
        return nullptr;
    }

    const std::string key = ryn::image::constantName(requestedFormat);
    void *result = nullptr;
    // On the cache queue, so concurrent requests for one format read the GPU once.
    ryn::image::withCpuCache(image, [&](RynImageCpuCache &cache) {
        result = ryn::image::findCpuBuffer(cache, key);
        if (result) return;

        ReadLayout layout{};
        if (!readLayoutOf(requestedFormat, layout)) {
            RynLog("RynImage", __LINE__, __func__, "Error: Unknown format %s.", key.c_str());
            return;
        }
        const uint64_t pixelBytes = layout.channels * layout.bytesPerChannel;
        const uint64_t size = pixelBytes * image->pixelsWide * image->pixelsHigh;
        unsigned char *buffer = static_cast<unsigned char *>(malloc(size));
        if (!buffer) {
            RynLog("RynImage", __LINE__, __func__, "Error: No memory for a %" PRIu64 "-byte image buffer.", size);
            return;
        }

        // A read that leaves the marker in place didn't happen. Real pixels may begin with the marker's bytes, so
        // a clean read that seems to have written nothing is tried once more with the marker reversed.
        bool written = true;
        GLenum error = GL_NO_ERROR;
        RynGlContext_perform([&](RynGlContext) {
            _RGL();  // someone else's pending error mustn't pass for ours
            if (size >= 4) memcpy(buffer, "Ryn", 4);
            error = readTexture(image, layout, pixelBytes, buffer);
            if (size < 4 || memcmp(buffer, "Ryn", 4) != 0) return;
            if (error == GL_NO_ERROR) {
                memcpy(buffer, "nyR", 4);
                error = readTexture(image, layout, pixelBytes, buffer);
                written = memcmp(buffer, "nyR", 4) != 0;
            } else {
                written = false;
            }
        });
        if (!written) {
            if (error != GL_NO_ERROR)
                RynLog("RynImage", __LINE__, __func__, "OpenGL Error: %d", static_cast<int>(error));
            else
                RynLog("RynImage", __LINE__, __func__,
                       "Warning: glGetTexImage() says it was successful, but it didn't actually copy any data.  "
                       "This might happen if the input texture has an IOSurface bound to it.");
            free(buffer);
            return;
        }
        ryn::image::addCpuBuffer(cache, key, buffer, free);
        result = buffer;
    });
    return static_cast<const unsigned char *>(result);
}
