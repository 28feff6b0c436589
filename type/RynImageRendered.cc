// The image functions that draw through a built-in shader and the renderer: colour images, copies, and images sent
// to and received from other processes as shared surfaces.
#include <cinttypes>

#include "RynGlTexturePool.h"
#include "RynImagePrivate.h"
#include "RynImageRenderer.h"
#include "RynIoSurfacePool.h"
#include "RynLog.h"
#include "RynShaderShaders.h"

namespace {

/// Holds one retain on a shader for its scope (null stays null).
class HeldShader {
public:
    explicit HeldShader(RynShader shader) : shader(shader) { RynShader_retain(shader); }
    ~HeldShader() { RynShader_release(shader); }
    HeldShader(const HeldShader &) = delete;
    HeldShader &operator=(const HeldShader &) = delete;
    RynShader get() const { return shader; }

private:
    RynShader shader;
};

/// The shader that draws the image's pixels unchanged (premultiplied alpha included), for its target; null (logged)
/// for a target it can't sample.
RynShader makePassthroughShader(RynImage image, bool flip) {
    if (image->glTextureTarget == GL_TEXTURE_RECTANGLE)
        return RynShader_makeGlTextureRectangleAlphaPassthruShader(image, flip);
    if (image->glTextureTarget == GL_TEXTURE_2D) return RynShader_makeUnlitAlphaPassthruImageShader(image, flip);
    RynLog("RynImage", __LINE__, __func__, "Error: Unknown glTextureTarget %s",
           ryn::image::constantName(image->glTextureTarget).c_str());
    return nullptr;
}

/// Whether reading the texture back as BGRA gives what drawing it through the alpha-passthrough shader would: true
/// for colour formats with red, green and blue (luminance and depth formats read back differently).
bool readsBackLikeADraw(GLenum internalFormat) {
    switch (internalFormat) {
        case GL_RGBA:
        case GL_RGBA8:
        case GL_RGB:
        case GL_RGB8:
        case GL_RGBA16F_ARB:
        case GL_RGB16F_ARB:
        case GL_RGBA32F_ARB:
        case GL_RGB32F_ARB:
            return true;
        default:
            return false;
    }
}

/// Publishes the image's own texture into a shared surface, skipping the copy draw; the surface's ID, or 0 when the
/// image needs the draw (another format, a size the pool can't take) or no surface is available.
uint32_t publishDirectly(RynImage image) {
    if (!readsBackLikeADraw(image->glInternalFormat) || image->pixelsWide > 65535 || image->pixelsHigh > 65535)
        return 0;
    uint32_t id = 0;
    RynGlContext_perform([&](RynGlContext context) {
        RynIoSurfaceRef surface = RynIoSurfacePool_use(context, static_cast<uint16_t>(image->pixelsWide),
                                                       static_cast<uint16_t>(image->pixelsHigh), nullptr);
        if (!surface) return;
        id = RynIoSurfacePool_getId(surface);
        // Published now, and kept out of reuse until the receiving side signals.
        RynIoSurfacePool_disusePublishingTextures(surface, image->glTextureTarget, image->glTextureName,
                                                  image->eightBitCopyName);
    });
    return id;
}

}  // namespace

namespace ryn::image {

RynImage receiveSurface(uint32_t id, uint64_t surfaceWide, uint64_t surfaceHigh, uint64_t pixelsWide,
                        uint64_t pixelsHigh, float scaleFactor) {
    // The ID comes from outside: the look-up validates the segment (owner, magic, version, sizes within it) before
    // any pixel is read. Either pixel format: a runner may send a 16-bit picture.
    RynIoSurfaceRef surface = RynIoSurface_lookupAnyPixelFormat(id);
    if (!surface) {
        RynLog("RynImage", __LINE__, __func__, "Error: IOSurfaceLookup(%" PRIu32 ") failed.", id);
        return nullptr;
    }
    RynImage image = nullptr;
    if (RynIoSurface_getPixelFormat(surface) == RynIoSurface_pixelFormatRgba8Upright) {
        // Plain colours, top row first: a format only for runners writing frames out, never drawn from.
        RynLog("RynImage", __LINE__, __func__,
               "Error: Shared surface %u holds upright 8-bit RGBA, a format for runners, not for images.", id);
    } else if (RynIoSurface_getWidth(surface) != surfaceWide || RynIoSurface_getHeight(surface) != surfaceHigh) {
        RynLog("RynImage", __LINE__, __func__,
               "Error: Shared surface %u is %ux%u, not the %" PRIu64 "x%" PRIu64 " its JSON gives.", id,
               RynIoSurface_getWidth(surface), RynIoSurface_getHeight(surface), surfaceWide, surfaceHigh);
    } else {
        const uint16_t width = static_cast<uint16_t>(surfaceWide), height = static_cast<uint16_t>(surfaceHigh);
        // A 16-bit surface goes into a 16-bit texture, a float one into a float texture, and either is drawn into a
        // 32-bit float image: half floats would keep only 11 bits.
        const uint32_t pixelFormat = RynIoSurface_getPixelFormat(surface);
        const bool deep = pixelFormat != RynIoSurface_pixelFormatBgra8;
        const GLenum internalFormat = pixelFormat == RynIoSurface_pixelFormatRgba16    ? GL_RGBA16
                                      : pixelFormat == RynIoSurface_pixelFormatRgba32f ? GL_RGBA32F_ARB
                                                                                       : GL_RGBA;
        GLuint texture = 0;
        RynGlContext_perform([&](RynGlContext context) {
            texture = RynGlTexturePool_use(context, RynGlTexturePool_IOSurface, GL_TEXTURE_RECTANGLE, internalFormat,
                                           width, height, deep ? GL_RGBA : GL_BGRA, surface);
            glFlushRenderAPPLE();
        });
        // The pixels are ours now (copied into the texture): draw them into an ordinary pooled 2D image.
        RynImage received = RynImage_makeClientOwnedGlTextureRectangle(
            texture, internalFormat, surfaceWide, surfaceHigh, RynImage_IOSurfaceTextureFree, nullptr);
        if (received) {
            RynImage_retain(received);
            HeldShader shader(RynShader_makeGlTextureRectangleShader(received, 1));
            image = RynImageRenderer_render(shader.get(), pixelsWide, pixelsHigh,
                                            deep ? RynImageColorDepth_32 : RynImage_getColorDepth(received));
            RynImage_release(received);  // gives the rectangle texture back to the pool
        }
    }
    // Copied or not, this process is done with the surface: the sender may reuse it.
    RynIoSurfacePool_signal(surface);
    RynIoSurface_release(surface);
    if (image) image->scaleFactor = scaleFactor;
    return image;
}

}  // namespace ryn::image

extern "C" {

RynImage RynImage_makeColorImage(RynColor color, uint64_t pixelsWide, uint64_t pixelsHigh) {
    if (!pixelsWide || !pixelsHigh) return nullptr;
    HeldShader shader(RynShader_makeUnlitColorShader(color));
    return RynImageRenderer_render(shader.get(), pixelsWide, pixelsHigh, RynImageColorDepth_8);
}

RynImage RynImage_makeCopy(RynImage image, bool flip, uint64_t forcePixelsWide, uint64_t forcePixelsHigh,
                           bool forceAlpha) {
    if (!image) return nullptr;
    HeldShader shader(makePassthroughShader(image, flip));
    if (!shader.get()) return nullptr;
    // Set before the shader is drawn or shared: the output keeps an alpha channel even from an opaque image.
    if (forceAlpha) shader.get()->isTransparent = true;
    return RynImageRenderer_render(shader.get(), forcePixelsWide ? forcePixelsWide : image->pixelsWide,
                                   forcePixelsHigh ? forcePixelsHigh : image->pixelsHigh,
                                   RynImage_getColorDepth(image));
}

RynImage RynImage_makeGlTextureRectangleCopy(RynImage image) {
    if (!image) return nullptr;
    HeldShader shader(image->glTextureTarget == GL_TEXTURE_RECTANGLE ? RynShader_makeGlTextureRectangleShader(image, 1)
                                                                     : RynShader_makeUnlitImageShader(image, 1));
    GLenum internalFormat = 0;
    GLuint texture = RynImageRenderer_draw_internal(shader.get(), image->pixelsWide, image->pixelsHigh,
                                                    RynImage_getColorDepth(image), false, true, 0, &internalFormat);
    if (!texture) return nullptr;
    // The image names the format the texture was drawn in, under which it goes back to the pool.
    ryn::image::Description description;
    description.name = texture;
    description.internalFormat = internalFormat;
    description.target = GL_TEXTURE_RECTANGLE;
    description.pixelsWide = image->pixelsWide;
    description.pixelsHigh = image->pixelsHigh;
    return ryn::image::make(description);
}

json_object *RynImage_getInterprocessJson(RynImage image) {
    if (!image) return nullptr;
    uint32_t id = publishDirectly(image);
    if (!id) {
        HeldShader shader(makePassthroughShader(image, false));
        if (!shader.get()) return nullptr;
        id = RynImageRenderer_draw_internal(shader.get(), image->pixelsWide, image->pixelsHigh,
                                            RynImage_getColorDepth(image), true, false, 0, nullptr);
    }
    if (!id) return nullptr;
    // The surface stays reserved in this process's pool until the receiver signals that it has copied it.
    json_object *json = json_object_new_object();
    json_object_object_add(json, "ioSurface", json_object_new_int64(id));
    json_object_object_add(json, "pixelsWide", json_object_new_int64(static_cast<int64_t>(image->pixelsWide)));
    json_object_object_add(json, "pixelsHigh", json_object_new_int64(static_cast<int64_t>(image->pixelsHigh)));
    json_object_object_add(json, "scaleFactor", json_object_new_double(image->scaleFactor));
    return json;
}

}  // extern "C"
