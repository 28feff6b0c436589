/**
 * From a shared surface's pixels to the frames the runner writes: the surface holds 8-bit BGRA (or, when the runner
 * asked for it, 16-bit or float RGBA) with colours premultiplied by alpha, bottom row first (as GL reads them), or
 * upright 8-bit RGBA when the runner asked for that; PNG files and raw output are RGBA of the same depth with plain
 * (unpremultiplied) colours, top row first, so that they display upright.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

struct RynIoSurface;  // RynIoSurface.h; the video module takes frames without linking the surfaces

namespace ryn::cli {

/// One frame: width × height pixels of RGBA, top row first, rows width × 4 × bytesPerChannel bytes apart. With 2
/// bytes a channel each is a uint16_t in the machine's byte order, with 4 a float.
struct RgbaFrame {
    int width = 0;
    int height = 0;
    int bytesPerChannel = 1;
    std::vector<uint8_t> pixels;

    const uint16_t *channels16() const { return reinterpret_cast<const uint16_t *>(pixels.data()); }
    const float *channels32f() const { return reinterpret_cast<const float *>(pixels.data()); }
};

/// Converts `height` rows of premultiplied BGRA (bottom row first, `width` × 4 bytes apart) into `frame`, whose
/// buffer it resizes; the caller keeps both.
void convertSurfacePixels(const uint8_t *bgraBottomUp, int width, int height, RgbaFrame &frame);

/// The same from `height` rows of premultiplied 16-bit RGBA (`width` × 8 bytes apart) into a 16-bit `frame`; with
/// `keepPremultiplied` the colours stay as they are (what OpenEXR files hold).
void convertSurfacePixels16(const uint16_t *rgbaBottomUp, int width, int height, RgbaFrame &frame,
                            bool keepPremultiplied = false);
/// The same from float RGBA (`width` × 16 bytes apart) into a float `frame`.
void convertSurfacePixels32f(const float *rgbaBottomUp, int width, int height, RgbaFrame &frame,
                             bool keepPremultiplied = false);

/// Signals the sender that the runner is done with the surface, then releases it.
struct SurfaceRelease {
    void operator()(RynIoSurface *surface) const;
};
using HeldSurface = std::unique_ptr<RynIoSurface, SurfaceRelease>;

/// The shared surface `surfaceId` (validated as docs/shared-surfaces.md asks; any of its formats), which must be
/// `width` × `height`. Null, with `error` set, when it can't be opened or has another size (the sender signalled).
HeldSurface lookUpFrameSurface(uint32_t surfaceId, int width, int height, std::string &error);

/// Whether the surface holds upright 8-bit RGBA, which is written out as it is (RynIoSurface_writePixels).
bool isUpright(const HeldSurface &surface);

/// Reads `surface` into `frame` at the surface's depth, then lets it go (the sender may reuse it). `scratch` is
/// working memory kept between frames. False, with `error` set, when the surface ends before its pixels do.
bool readSurfaceFrame(HeldSurface surface, std::vector<uint8_t> &scratch, RgbaFrame &frame, std::string &error,
                      bool keepPremultiplied = false);
/// The same from the surface's ID, which must be `width` × `height`.
bool readSurfaceFrame(uint32_t surfaceId, int width, int height, std::vector<uint8_t> &scratch, RgbaFrame &frame,
                      std::string &error, bool keepPremultiplied = false);

/// Tells the sender of the shared surface `surfaceId` that the runner is done with it, without reading it.
void signalSurface(uint32_t surfaceId);

}  // namespace ryn::cli
