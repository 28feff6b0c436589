/**
 * Rows of 8-bit pixels with alpha last (RGBA or BGRA), colours premultiplied by alpha, made plain as picture files
 * hold them. Most frames are opaque: their rows are recognised four pixels at a time and left alone.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace ryn::gl {

/// A plain colour channel from a premultiplied one, rounded, never above 255 (for alpha 1 to 254).
inline uint8_t unpremultiply(unsigned channel, unsigned alpha) {
    const unsigned value = (channel * 255u + alpha / 2u) / alpha;
    return static_cast<uint8_t>(value > 255 ? 255 : value);
}

/// Whether every one of `width` pixels has alpha 255.
bool rowIsOpaque(const uint8_t *pixels, size_t width);

/// Divides the colours of `height` rows of `width` pixels, `stride` bytes apart, by their alpha, in place; alpha 0 and
/// 255 leave a pixel as it is.
void straightenRows(uint8_t *pixels, size_t width, size_t height, size_t stride);

}  // namespace ryn::gl
