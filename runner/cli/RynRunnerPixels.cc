#include "RynRunnerPixels.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "RynIoSurface.h"
#include "RynIoSurfacePool.h"
#include "RynLog.h"
#include "RynPixelRows.h"

namespace ryn::cli {

namespace {

using ryn::gl::rowIsOpaque;
using ryn::gl::unpremultiply;

/// A plain 16-bit colour channel from a premultiplied one, rounded, never above 65535.
inline uint16_t unpremultiply16(uint32_t channel, uint32_t alpha) {
    uint32_t value = static_cast<uint32_t>((uint64_t{channel} * 65535u + alpha / 2u) / alpha);
    return static_cast<uint16_t>(value > 65535 ? 65535 : value);
}

// Most frames are opaque: their rows need only red and blue swapped, which goes four pixels at a time.

/// BGRA pixels into RGBA ones.
void swapRedAndBlue(const uint8_t *__restrict in, uint8_t *__restrict out, int width) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i greenAndAlpha = _mm_set1_epi32(static_cast<int>(0xFF00FF00u)), low = _mm_set1_epi32(0xFF);
    for (; x + 4 <= width; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 4 * x));
        const __m128i swapped = _mm_or_si128(_mm_and_si128(pixels, greenAndAlpha),
                                             _mm_or_si128(_mm_and_si128(_mm_srli_epi32(pixels, 16), low),
                                                          _mm_slli_epi32(_mm_and_si128(pixels, low), 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * x), swapped);
    }
#endif
    for (; x < width; ++x) {
        out[4 * x] = in[4 * x + 2];
        out[4 * x + 1] = in[4 * x + 1];
        out[4 * x + 2] = in[4 * x];
        out[4 * x + 3] = in[4 * x + 3];
    }
}

/// Deep samples: the value of an opaque alpha and a premultiplied colour made plain.
struct Samples16 {
    using Sample = uint16_t;
    static constexpr Sample opaque = 65535;
    static Sample plain(Sample channel, Sample alpha) { return unpremultiply16(channel, alpha); }
};
struct Samples32f {
    using Sample = float;
    static constexpr Sample opaque = 1;
    static Sample plain(Sample channel, Sample alpha) { return channel / alpha; }
};

/// Rows [firstRow, firstRow + rowCount) of a deep surface's RGBA (`in` holds just those, bottom first) into `frame`,
/// which has its size already.
template <typename Samples>
void convertDeepRows(const typename Samples::Sample *in, int firstRow, int rowCount, RgbaFrame &frame,
                     bool keepPremultiplied) {
    using Sample = typename Samples::Sample;
    const size_t rowChannels = static_cast<size_t>(frame.width) * 4;
    auto *pixels = reinterpret_cast<Sample *>(frame.pixels.data());
    for (int row = firstRow; row < firstRow + rowCount; ++row, in += rowChannels) {
        const Sample *pixel = in;
        Sample *out = pixels + rowChannels * (frame.height - 1 - row);
        for (int x = 0; x < frame.width; ++x, pixel += 4, out += 4) {
            const Sample alpha = pixel[3];
            for (int c = 0; c < 3; ++c)
                out[c] = keepPremultiplied || alpha == Samples::opaque || alpha == 0 ? pixel[c]
                                                                                     : Samples::plain(pixel[c], alpha);
            out[3] = alpha;
        }
    }
}

/// The same for 8-bit BGRA into RGBA.
void convertBgraRows(const uint8_t *in, int firstRow, int rowCount, RgbaFrame &frame) {
    const size_t rowBytes = static_cast<size_t>(frame.width) * 4;
    for (int row = firstRow; row < firstRow + rowCount; ++row, in += rowBytes) {
        const uint8_t *pixel = in;
        uint8_t *out = frame.pixels.data() + rowBytes * (frame.height - 1 - row);
        if (rowIsOpaque(pixel, static_cast<size_t>(frame.width))) {
            swapRedAndBlue(pixel, out, frame.width);
            continue;
        }
        for (int x = 0; x < frame.width; ++x, pixel += 4, out += 4) {
            const uint8_t alpha = pixel[3];
            if (alpha == 255 || alpha == 0) {
                // Opaque colours need no division; fully transparent ones carry no colour.
                out[0] = pixel[2];
                out[1] = pixel[1];
                out[2] = pixel[0];
            } else {
                out[0] = unpremultiply(pixel[2], alpha);
                out[1] = unpremultiply(pixel[1], alpha);
                out[2] = unpremultiply(pixel[0], alpha);
            }
            out[3] = alpha;
        }
    }
}

void sizeFrame(RgbaFrame &frame, int width, int height, int bytesPerChannel) {
    RynAssert(width > 0 && height > 0);
    frame.width = width;
    frame.height = height;
    frame.bytesPerChannel = bytesPerChannel;
    frame.pixels.resize(static_cast<size_t>(width) * 4 * bytesPerChannel * height);
}

/// Rows converted from a surface's pixels in `in` (just those rows) into `frame`, at the surface's depth.
void convertRows(uint32_t pixelFormat, const uint8_t *in, int firstRow, int rowCount, RgbaFrame &frame,
                 bool keepPremultiplied) {
    if (pixelFormat == RynIoSurface_pixelFormatRgba32f)
        convertDeepRows<Samples32f>(reinterpret_cast<const float *>(in), firstRow, rowCount, frame, keepPremultiplied);
    else if (pixelFormat == RynIoSurface_pixelFormatRgba16)
        convertDeepRows<Samples16>(reinterpret_cast<const uint16_t *>(in), firstRow, rowCount, frame,
                                   keepPremultiplied);
    else
        convertBgraRows(in, firstRow, rowCount, frame);
}

// The surface is read a few rows at a time, each piece converted while it is still in the cache: a whole frame
// copied first and converted after would go through memory twice.
constexpr size_t pieceBytes = 256 << 10;

}  // namespace

void convertSurfacePixels16(const uint16_t *rgbaBottomUp, int width, int height, RgbaFrame &frame,
                            bool keepPremultiplied) {
    sizeFrame(frame, width, height, 2);
    convertDeepRows<Samples16>(rgbaBottomUp, 0, height, frame, keepPremultiplied);
}

void convertSurfacePixels32f(const float *rgbaBottomUp, int width, int height, RgbaFrame &frame,
                             bool keepPremultiplied) {
    sizeFrame(frame, width, height, 4);
    convertDeepRows<Samples32f>(rgbaBottomUp, 0, height, frame, keepPremultiplied);
}

void convertSurfacePixels(const uint8_t *bgraBottomUp, int width, int height, RgbaFrame &frame) {
    sizeFrame(frame, width, height, 1);
    convertBgraRows(bgraBottomUp, 0, height, frame);
}

void SurfaceRelease::operator()(RynIoSurface *surface) const {
    RynIoSurfacePool_signal(surface);
    RynIoSurface_release(surface);
}

HeldSurface lookUpFrameSurface(uint32_t surfaceId, int width, int height, std::string &error) {
    HeldSurface surface(RynIoSurface_lookupAnyPixelFormat(surfaceId));
    if (!surface) {
        error = "couldn't open the shared surface " + std::to_string(surfaceId) + " that holds the frame";
        return nullptr;
    }
    const uint32_t wide = RynIoSurface_getWidth(surface.get()), high = RynIoSurface_getHeight(surface.get());
    if (wide != static_cast<uint32_t>(width) || high != static_cast<uint32_t>(height)) {
        error = "the shared surface holds a " + std::to_string(wide) + "x" + std::to_string(high) + " frame, not " +
                std::to_string(width) + "x" + std::to_string(height);
        return nullptr;  // refused: the sender may have it back
    }
    return surface;
}

bool isUpright(const HeldSurface &surface) {
    return RynIoSurface_getPixelFormat(surface.get()) == RynIoSurface_pixelFormatRgba8Upright;
}

bool readSurfaceFrame(HeldSurface surface, std::vector<uint8_t> &scratch, RgbaFrame &frame, std::string &error,
                      bool keepPremultiplied) {
    const int width = static_cast<int>(RynIoSurface_getWidth(surface.get()));
    const int height = static_cast<int>(RynIoSurface_getHeight(surface.get()));
    const uint32_t pixelFormat = RynIoSurface_getPixelFormat(surface.get());
    const size_t rowBytes = static_cast<size_t>(width) * RynIoSurface_getBytesPerPixel(surface.get());
    sizeFrame(frame, width, height, static_cast<int>(RynIoSurface_getBytesPerPixel(surface.get()) / 4));
    bool ok;
    if (pixelFormat == RynIoSurface_pixelFormatRgba8Upright) {
        // Already as the frame holds it.
        ok = RynIoSurface_copyPixels(surface.get(), frame.pixels.data(), rowBytes);
    } else {
        const int pieceRows = static_cast<int>(std::max<size_t>(1, pieceBytes / rowBytes));
        scratch.resize(rowBytes * static_cast<size_t>(std::min(pieceRows, height)));
        ok = true;
        for (int row = 0; ok && row < height; row += pieceRows) {
            const int rows = std::min(pieceRows, height - row);
            ok = RynIoSurface_copyRows(surface.get(), static_cast<uint32_t>(row), static_cast<uint32_t>(rows),
                                       scratch.data(), rowBytes);
            if (ok) convertRows(pixelFormat, scratch.data(), row, rows, frame, keepPremultiplied);
        }
    }
    if (!ok)
        error =
            "the shared surface " + std::to_string(RynIoSurface_getId(surface.get())) + " ended before its pixels did";
    // Copied (or refused): either way the sender may have the surface back when `surface` goes.
    return ok;
}

bool readSurfaceFrame(uint32_t surfaceId, int width, int height, std::vector<uint8_t> &scratch, RgbaFrame &frame,
                      std::string &error, bool keepPremultiplied) {
    HeldSurface surface = lookUpFrameSurface(surfaceId, width, height, error);
    return surface && readSurfaceFrame(std::move(surface), scratch, frame, error, keepPremultiplied);
}

void signalSurface(uint32_t surfaceId) {
    HeldSurface released(RynIoSurface_lookupAnyPixelFormat(surfaceId));  // signalled and released as it goes
}

}  // namespace ryn::cli
