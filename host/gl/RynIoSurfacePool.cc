#include "RynIoSurfacePool.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "RynGlIdleCache.h"
#include "RynGlIdleSweep.h"
#include "RynGlPool.h"
#include "RynGlTextureReadback.h"
#include "RynIoSurfacePrivate.h"
#include "RynIoSurfaceSweep.h"
#include "RynLog.h"
#include "RynPixelRows.h"

namespace {

// A few 1080p frames (a surface holds its segment and a texture of the same pixels); idle for 5 seconds at most.
const RynGlIdleLimits defaultFreeLimits = {4, 16, 64ull << 20, 5};

double sweepIdleSurfaces();

/**
 * Surfaces by state: free (by size, within RynGlIdleLimits), quarantined (oldest first) and handed out. Thread-safe;
 * GL work and destruction happen outside the lock.
 */
class SurfacePool {
public:
    static SurfacePool &instance() {
        static SurfacePool *pool = new SurfacePool;  // never destroyed: surfaces may come back during exit
        return *pool;
    }

    RynIoSurface *take(uint32_t width, uint32_t height, uint32_t pixelFormat) {
        std::vector<RynIoSurface *> toDestroy;
        RynIoSurface *surface = nullptr;
        {
            std::lock_guard<std::mutex> hold(mutex);
            const double now = RynLogGetElapsedTime();
            sweepQuarantine(now, toDestroy);
            freeSurfaces.sweep(now, toDestroy);
            if (freeSurfaces.take({width, height, pixelFormat}, surface)) inUse.insert(surface);
        }
        destroy(toDestroy);
        return surface;
    }

    void addInUse(RynIoSurface *surface) {
        std::lock_guard<std::mutex> hold(mutex);
        inUse.insert(surface);
    }

    void giveBack(RynIoSurface *surface, bool quarantine) {
        std::vector<RynIoSurface *> toDestroy;
        double due = -1;
        {
            std::lock_guard<std::mutex> hold(mutex);
            RynAssert(inUse.erase(surface) == 1);  // given back twice, or not this pool's
            const double now = RynLogGetElapsedTime();
            if (retired.erase(surface)) {
                toDestroy.push_back(surface);
            } else if (quarantine) {
                surface->quarantinedAt = now;
                quarantined.push_back(surface);
                sweepQuarantine(now, toDestroy);
            } else {
                keepFree(surface, now, toDestroy);
            }
            due = secondsUntilDue(now);
        }
        destroy(toDestroy);
        sweepTimer().arm(due);
    }

    /// Releases what has been idle or quarantined too long; the seconds until the next is due (negative: none).
    double sweep() {
        std::vector<RynIoSurface *> toDestroy;
        double due = -1;
        {
            std::lock_guard<std::mutex> hold(mutex);
            const double now = RynLogGetElapsedTime();
            sweepQuarantine(now, toDestroy);
            freeSurfaces.sweep(now, toDestroy);
            due = secondsUntilDue(now);
        }
        destroy(toDestroy);
        return due;
    }

    void fini() {
        std::vector<RynIoSurface *> toDestroy;
        {
            std::lock_guard<std::mutex> hold(mutex);
            freeSurfaces.takeAll(toDestroy);
            toDestroy.insert(toDestroy.end(), quarantined.begin(), quarantined.end());
            quarantined.clear();
            for (RynIoSurface *surface : inUse) {
                retired.insert(surface);
                ryn::gl::unlinkSurfaceSegment(surface);
            }
        }
        destroy(toDestroy);
    }

    void setQuarantineLimits(double seconds, unsigned long count) {
        std::lock_guard<std::mutex> hold(mutex);
        quarantineSeconds = seconds;
        quarantineCount = count;
    }

    RynGlIdleLimits freeLimits() {
        std::lock_guard<std::mutex> hold(mutex);
        return freeSurfaces.limits();
    }

    void setFreeLimits(const RynGlIdleLimits &limits) {
        std::vector<RynIoSurface *> toDestroy;
        double due = -1;
        {
            std::lock_guard<std::mutex> hold(mutex);
            const double now = RynLogGetElapsedTime();
            freeSurfaces.setLimits(limits, now, toDestroy);
            due = secondsUntilDue(now);
        }
        destroy(toDestroy);
        sweepTimer().arm(due);
    }

    void counts(unsigned long *freeCount, unsigned long *quarantinedCount, unsigned long *inUseCount,
                unsigned long long *freeBytes) {
        std::lock_guard<std::mutex> hold(mutex);
        if (freeCount) *freeCount = freeSurfaces.count();
        if (quarantinedCount) *quarantinedCount = quarantined.size();
        if (inUseCount) *inUseCount = inUse.size();
        if (freeBytes) *freeBytes = freeSurfaces.bytes();
    }

    static void destroy(const std::vector<RynIoSurface *> &surfaces) {
        for (RynIoSurface *surface : surfaces)
            RynIoSurface_release(surface);
    }

private:
    static ryn::gl::IdleSweepTimer &sweepTimer() {
        static auto *timer = new ryn::gl::IdleSweepTimer(sweepIdleSurfaces);  // never destroyed: firings refer to it
        return *timer;
    }

    // Caller holds `mutex`. Received surfaces become free; expired or surplus ones go to `toDestroy`.
    void sweepQuarantine(double now, std::vector<RynIoSurface *> &toDestroy) {
        std::vector<RynIoSurface *> kept;
        for (RynIoSurface *surface : quarantined) {
            if (ryn::gl::surfaceReceived(surface) == RynIoSurface_received)
                keepFree(surface, now, toDestroy);
            else if (now - surface->quarantinedAt > quarantineSeconds)
                toDestroy.push_back(surface);
            else
                kept.push_back(surface);
        }
        size_t surplus = kept.size() > quarantineCount ? kept.size() - quarantineCount : 0;
        toDestroy.insert(toDestroy.end(), kept.begin(), kept.begin() + static_cast<long>(surplus));
        quarantined.assign(kept.begin() + static_cast<long>(surplus), kept.end());
    }

    // Caller holds `mutex`.
    void keepFree(RynIoSurface *surface, double now, std::vector<RynIoSurface *> &toDestroy) {
        // Its segment and its texture: the pixels twice.
        const uint64_t bytes =
            surface->mappingLength + (surface->texture ? uint64_t{surface->width} * surface->height *
                                                             ryn::gl::bytesPerPixelOf(surface->pixelFormat)
                                                       : 0);
        freeSurfaces.give({surface->width, surface->height, surface->pixelFormat}, surface, bytes, now, toDestroy);
    }

    // Caller holds `mutex`. Seconds until a free surface or the oldest quarantined one is due; negative: none.
    double secondsUntilDue(double now) const {
        double due = freeSurfaces.secondsUntilDue(now);
        if (!quarantined.empty()) {
            double quarantineDue = quarantined.front()->quarantinedAt + quarantineSeconds - now;
            if (quarantineDue < 0) quarantineDue = 0;
            if (due < 0 || quarantineDue < due) due = quarantineDue;
        }
        return due;
    }

    std::mutex mutex;  // guards everything below, and each surface's `quarantinedAt`
    // By width, height and pixel format.
    ryn::gl::IdleCache<std::tuple<uint32_t, uint32_t, uint32_t>, RynIoSurface *> freeSurfaces{defaultFreeLimits};
    std::vector<RynIoSurface *> quarantined;     // oldest first
    std::unordered_set<RynIoSurface *> inUse;    // handed out by use()
    std::unordered_set<RynIoSurface *> retired;  // handed out when fini() ran: destroyed when given back
    double quarantineSeconds = 10;
    unsigned long quarantineCount = 32;
};

double sweepIdleSurfaces() {
    return SurfacePool::instance().sweep();
}

/// The format surfaces are published in; set once from the environment, or by a test. Any thread.
std::atomic<uint32_t> &publishedPixelFormat() {
    static std::atomic<uint32_t> format{[] {
        const char *asked = getenv("RYN_SURFACE_PIXEL_FORMAT");
        if (asked && strcmp(asked, "rgba16") == 0) return uint32_t{RynIoSurface_pixelFormatRgba16};
        if (asked && strcmp(asked, "rgba32f") == 0) return uint32_t{RynIoSurface_pixelFormatRgba32f};
        if (asked && strcmp(asked, "rgba8-upright") == 0) return uint32_t{RynIoSurface_pixelFormatRgba8Upright};
        return uint32_t{RynIoSurface_pixelFormatBgra8};
    }()};
    return format;
}

/// How a surface's pixels are read from GL and what its own texture holds.
struct SurfaceGlFormat {
    GLenum internalFormat, format, type;
};

SurfaceGlFormat glFormatOf(uint32_t pixelFormat) {
    switch (pixelFormat) {
        case RynIoSurface_pixelFormatRgba16:
            return {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT};
        case RynIoSurface_pixelFormatRgba32f:
            return {GL_RGBA32F_ARB, GL_RGBA, GL_FLOAT};
        case RynIoSurface_pixelFormatRgba8Upright:
            // Unsized, as below: kept in the RGBA order read back.
            return {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE};
        default:
            // Unsized, so that the GL may keep the texture in the BGRA order it is given and read back: a plain
            // copy then (Mesa picks the storage from the pixels' format only for an unsized internal format).
            return {GL_RGBA, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
    }
}

GLuint makeSurfaceTexture(uint32_t width, uint32_t height, uint32_t pixelFormat) {
    const SurfaceGlFormat gl = glFormatOf(pixelFormat);
    GLuint texture = 0;
    GLint previous = 0;
    glGenTextures(1, &texture);
    if (!texture) return 0;
    _RGL();  // someone else's pending error mustn't pass for ours below
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &previous);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, static_cast<GLint>(gl.internalFormat), static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, gl.format, gl.type, nullptr);
    glBindTexture(GL_TEXTURE_RECTANGLE, static_cast<GLuint>(previous));
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &texture);
        return 0;
    }
    RynGlPool_logVRAMAllocated(static_cast<unsigned long>(width) * height * ryn::gl::bytesPerPixelOf(pixelFormat));
    return texture;
}

/**
 * The texture a published picture is converted into on its way to a surface that has no texture of its own (one
 * that only ever receives pictures drawn elsewhere): one for every such surface of the size and format, made when
 * first needed and replaced when another is asked for. A texture per surface would cost as much memory again as the
 * segments, and the software GL fills each new one with zeros on the processor (at 4K, 33 MB a surface in the first
 * frames). Used only inside RynGlContext_perform; the lock is for whoever calls it there.
 */
class StagingTexture {
public:
    static StagingTexture &instance() {
        static StagingTexture staging;
        return staging;
    }
    /// A texture of the surface's size and format, or 0 when none could be made. GL current.
    GLuint forSurface(const RynIoSurface &surface) {
        std::lock_guard<std::mutex> hold(lock);
        if (texture && width == surface.width && height == surface.height && pixelFormat == surface.pixelFormat)
            return texture;
        if (texture) glDeleteTextures(1, &texture);
        texture = makeSurfaceTexture(surface.width, surface.height, surface.pixelFormat);
        width = surface.width;
        height = surface.height;
        pixelFormat = surface.pixelFormat;
        return texture;
    }

private:
    std::mutex lock;  // guards the members below
    GLuint texture = 0;
    uint32_t width = 0, height = 0, pixelFormat = 0;
};

/// How `texture` is read back into the surface's segment in the surface's format (8-bit BGRA, 16-bit or float RGBA,
/// rows bottom-up; or upright 8-bit RGBA), converted on the GL's side through `via` first when that is another
/// texture.
ryn::gl::TextureReadback readbackOf(RynIoSurface *surface, GLenum target, GLuint texture, GLuint via = 0) {
    const SurfaceGlFormat gl = glFormatOf(surface->pixelFormat);
    ryn::gl::TextureReadback read;
    read.target = target;
    read.texture = texture;
    read.via = via ? via : texture;
    read.width = static_cast<GLsizei>(surface->width);
    read.height = static_cast<GLsizei>(surface->height);
    read.format = gl.format;
    read.type = gl.type;
    read.rowPixels = static_cast<GLint>(surface->bytesPerRow / ryn::gl::bytesPerPixelOf(surface->pixelFormat));
    read.pixels = surface->mapping + RynIoSurface_headerSize;
    read.topRowFirst = surface->pixelFormat == RynIoSurface_pixelFormatRgba8Upright;
    if (read.topRowFirst) {
        // Here, not in the GL: a draw that divides by alpha leaves the software GL's fast path for copies and
        // costs more than this, which leaves opaque rows alone, band by band while each is in the cache.
        read.eachBand = [](void *context, GLint firstRow, GLsizei rowCount) {
            const RynIoSurface *band = static_cast<const RynIoSurface *>(context);
            ryn::gl::straightenRows(
                band->mapping + RynIoSurface_headerSize + static_cast<size_t>(firstRow) * band->bytesPerRow,
                band->width, static_cast<size_t>(rowCount), band->bytesPerRow);
        };
        read.eachBandContext = surface;
    }
    return read;
}

/// Reads `texture` (the surface's own unless another is given) back into the segment. Another texture is converted
/// on the GL's side first, into the surface's own or the staging texture (reading a half-float image straight into 8
/// bits converts it pixel by pixel in this thread), unless it holds the picture in the surface's format `asItIs`
/// (the 8-bit copy drawn beside an image), which is read as it is, its rows turned over for an upright surface.
void publish(RynIoSurface *surface, GLenum target, GLuint texture, bool asItIs = false) {
    ryn::gl::setSurfaceReceived(surface, RynIoSurface_waiting);
    RynGlContext_perform([surface, target, texture, asItIs](RynGlContext) {
        const GLuint via = asItIs             ? texture
                           : surface->texture ? surface->texture
                                              : StagingTexture::instance().forSurface(*surface);
        if (!ryn::gl::readTexturePixels(readbackOf(surface, target, texture, via)))
            RynLog(__FILE__, __LINE__, __func__, "Error: Couldn't read a %ux%u frame into shared surface %u.",
                   surface->width, surface->height, surface->id);
    });
    // No fence needed: the ID reaches a receiver only through a message (or a lock) after this, which
    // orders these writes before the receiver's reads.
}

}  // namespace

RynIoSurfaceRef RynIoSurfacePool_use(RynGlContext context, uint16_t width, uint16_t height, GLuint *outTexture) {
    if (outTexture) *outTexture = 0;
    if (width == 0 || height == 0) return nullptr;
    SurfacePool &pool = SurfacePool::instance();
    const uint32_t pixelFormat = RynIoSurfacePool_getPublishedPixelFormat();
    RynIoSurface *surface = pool.take(width, height, pixelFormat);
    if (!surface) {
        // A sender starting up clears away what senders that were killed left behind.
        static std::once_flag swept;
        std::call_once(swept, [] { RynIoSurface_sweepOrphanedSegments(); });
        surface = ryn::gl::createSurfaceSegment(width, height, pixelFormat);
        if (!surface) return nullptr;
        pool.addInUse(surface);
    }
    // Only a surface that is drawn into gets a texture of its own; one that receives pictures drawn elsewhere is
    // converted through the staging texture.
    if (!outTexture) return surface;
    if (!surface->texture)
        RynGlContext_perform([surface](RynGlContext) {
            surface->texture = makeSurfaceTexture(surface->width, surface->height, surface->pixelFormat);
        });
    if (!surface->texture) {
        RynLog(__FILE__, __LINE__, __func__, "Error: Couldn't make a texture for a %ux%u shared surface.", width,
               height);
        RynIoSurfacePool_disuse(surface, false);
        return nullptr;
    }
    *outTexture = surface->texture;
    return surface;
}

uint32_t RynIoSurfacePool_getId(RynIoSurfaceRef surface) {
    return surface ? surface->id : 0;
}

void RynIoSurfacePool_disuse(RynIoSurfaceRef surface, bool quarantine) {
    if (!surface) return;
    RynAssert(surface->mapping);  // a surface of this process's pool, not a looked-up one
    if (quarantine) publish(surface, GL_TEXTURE_RECTANGLE, surface->texture);
    SurfacePool::instance().giveBack(surface, quarantine);
}

void RynIoSurfacePool_disusePublishingTexture(RynIoSurfaceRef surface, GLenum target, GLuint texture) {
    RynIoSurfacePool_disusePublishingTextures(surface, target, texture, 0);
}

void RynIoSurfacePool_disusePublishingTextures(RynIoSurfaceRef surface, GLenum target, GLuint texture,
                                               GLuint eightBitCopy) {
    if (!surface) return;
    RynAssert(surface->mapping);  // a surface of this process's pool, not a looked-up one
    RynAssert(target == GL_TEXTURE_2D || target == GL_TEXTURE_RECTANGLE);
    if (eightBitCopy && (surface->pixelFormat == RynIoSurface_pixelFormatRgba8Upright ||
                         surface->pixelFormat == RynIoSurface_pixelFormatBgra8))
        publish(surface, target, eightBitCopy, true);
    else
        publish(surface, target, texture);
    SurfacePool::instance().giveBack(surface, true);
}

uint32_t RynIoSurfacePool_getPublishedPixelFormat(void) {
    return publishedPixelFormat().load(std::memory_order_relaxed);
}

void RynIoSurfacePool__setPublishedPixelFormat(uint32_t pixelFormat) {
    RynAssert(ryn::gl::bytesPerPixelOf(pixelFormat) != 0);
    publishedPixelFormat().store(pixelFormat, std::memory_order_relaxed);
}

void RynIoSurfacePool_signal(RynIoSurfaceRef surface) {
    if (surface) ryn::gl::setSurfaceReceived(surface, RynIoSurface_received);
}

void RynIoSurfacePool_fini(void) {
    SurfacePool::instance().fini();
}

void RynIoSurfacePool__setQuarantineLimits(double seconds, unsigned long count) {
    SurfacePool::instance().setQuarantineLimits(seconds, count);
}

void RynIoSurfacePool__getCounts(unsigned long *freeCount, unsigned long *quarantinedCount, unsigned long *inUseCount) {
    SurfacePool::instance().counts(freeCount, quarantinedCount, inUseCount, nullptr);
}

unsigned long long RynIoSurfacePool__getFreeBytes(void) {
    unsigned long long bytes = 0;
    SurfacePool::instance().counts(nullptr, nullptr, nullptr, &bytes);
    return bytes;
}

RynGlIdleLimits RynIoSurfacePool__getFreeLimits(void) {
    return SurfacePool::instance().freeLimits();
}

void RynIoSurfacePool__setFreeLimits(RynGlIdleLimits limits) {
    SurfacePool::instance().setFreeLimits(limits);
}

RynGlIdleLimits RynIoSurfacePool__getDefaultFreeLimits(void) {
    return defaultFreeLimits;
}
