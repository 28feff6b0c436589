#include "RynRunnerPixels.h"

#include <cstring>

#include "RynIoSurface.h"
#include "RynIoSurfacePool.h"
#include "RynLog.h"

namespace ryn::cli {

namespace {

/// A plain colour channel from a premultiplied one, rounded, never above 255.
inline uint8_t unpremultiply(uint8_t channel, uint8_t alpha) {
    unsigned value = (channel * 255u + alpha / 2u) / alpha;
    return static_cast<uint8_t>(value > 255 ? 255 : value);
}

/// The same at 16 bits.
inline uint16_t unpremultiply16(uint32_t channel, uint32_t alpha) {
    uint32_t value = static_cast<uint32_t>((uint64_t{channel} * 65535u + alpha / 2u) / alpha);
    return static_cast<uint16_t>(value > 65535 ? 65535 : value);
}

}  // namespace

void convertSurfacePixels16(const uint16_t *rgbaBottomUp, int width, int height, RgbaFrame &frame,
                            bool keepPremultiplied) {
    RynAssert(width > 0 && height > 0);
    const size_t rowChannels = static_cast<size_t>(width) * 4;
    frame.width = width;
    frame.height = height;
    frame.bytesPerChannel = 2;
    frame.pixels.resize(rowChannels * 2 * height);
    auto *pixels = reinterpret_cast<uint16_t *>(frame.pixels.data());
    for (int row = 0; row < height; ++row) {
        const uint16_t *in = rgbaBottomUp + rowChannels * row;
        uint16_t *out = pixels + rowChannels * (height - 1 - row);
        for (int x = 0; x < width; ++x, in += 4, out += 4) {
            const uint16_t alpha = in[3];
            for (int c = 0; c < 3; ++c)
                out[c] = keepPremultiplied || alpha == 65535 || alpha == 0 ? in[c] : unpremultiply16(in[c], alpha);
            out[3] = alpha;
        }
    }
}

void convertSurfacePixels32f(const float *rgbaBottomUp, int width, int height, RgbaFrame &frame,
                             bool keepPremultiplied) {
    RynAssert(width > 0 && height > 0);
    const size_t rowChannels = static_cast<size_t>(width) * 4;
    frame.width = width;
    frame.height = height;
    frame.bytesPerChannel = 4;
    frame.pixels.resize(rowChannels * 4 * height);
    auto *pixels = reinterpret_cast<float *>(frame.pixels.data());
    for (int row = 0; row < height; ++row) {
        const float *in = rgbaBottomUp + rowChannels * row;
        float *out = pixels + rowChannels * (height - 1 - row);
        for (int x = 0; x < width; ++x, in += 4, out += 4) {
            const float alpha = in[3];
            for (int c = 0; c < 3; ++c)
                out[c] = keepPremultiplied || alpha == 1 || alpha == 0 ? in[c] : in[c] / alpha;
            out[3] = alpha;
        }
    }
}

void convertSurfacePixels(const uint8_t *bgraBottomUp, int width, int height, RgbaFrame &frame) {
    RynAssert(width > 0 && height > 0);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    frame.width = width;
    frame.height = height;
    frame.bytesPerChannel = 1;
    frame.pixels.resize(rowBytes * height);
    for (int row = 0; row < height; ++row) {
        const uint8_t *in = bgraBottomUp + rowBytes * row;
        uint8_t *out = frame.pixels.data() + rowBytes * (height - 1 - row);
        for (int x = 0; x < width; ++x, in += 4, out += 4) {
            const uint8_t alpha = in[3];
            if (alpha == 255 || alpha == 0) {
                // Opaque colours need no division; fully transparent ones carry no colour.
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            } else {
                out[0] = unpremultiply(in[2], alpha);
                out[1] = unpremultiply(in[1], alpha);
                out[2] = unpremultiply(in[0], alpha);
            }
            out[3] = alpha;
        }
    }
}

bool readSurfaceFrame(uint32_t surfaceId, int width, int height, std::vector<uint8_t> &scratch, RgbaFrame &frame,
                      std::string &error, bool keepPremultiplied) {
    RynIoSurfaceRef surface = RynIoSurface_lookupAnyPixelFormat(surfaceId);
    if (!surface) {
        error = "couldn't open the shared surface " + std::to_string(surfaceId) + " that holds the frame";
        return false;
    }
    bool ok = RynIoSurface_getWidth(surface) == static_cast<uint32_t>(width) &&
              RynIoSurface_getHeight(surface) == static_cast<uint32_t>(height);
    if (!ok) {
        error = "the shared surface holds a " + std::to_string(RynIoSurface_getWidth(surface)) + "x" +
                std::to_string(RynIoSurface_getHeight(surface)) + " frame, not " + std::to_string(width) + "x" +
                std::to_string(height);
    } else {
        const size_t rowBytes = static_cast<size_t>(width) * RynIoSurface_getBytesPerPixel(surface);
        scratch.resize(rowBytes * height);
        ok = RynIoSurface_copyPixels(surface, scratch.data(), rowBytes);
        if (!ok) error = "the shared surface " + std::to_string(surfaceId) + " ended before its pixels did";
    }
    const uint32_t pixelFormat = RynIoSurface_getPixelFormat(surface);
    // Copied (or refused): either way the sender may have the surface back.
    RynIoSurfacePool_signal(surface);
    RynIoSurface_release(surface);
    if (ok && pixelFormat == RynIoSurface_pixelFormatRgba32f)
        convertSurfacePixels32f(reinterpret_cast<const float *>(scratch.data()), width, height, frame,
                                keepPremultiplied);
    else if (ok && pixelFormat == RynIoSurface_pixelFormatRgba16)
        convertSurfacePixels16(reinterpret_cast<const uint16_t *>(scratch.data()), width, height, frame,
                               keepPremultiplied);
    else if (ok)
        convertSurfacePixels(scratch.data(), width, height, frame);
    return ok;
}

void signalSurface(uint32_t surfaceId) {
    RynIoSurfaceRef surface = RynIoSurface_lookupAnyPixelFormat(surfaceId);
    RynIoSurfacePool_signal(surface);
    RynIoSurface_release(surface);
}

}  // namespace ryn::cli
