/*
 * Turns premultiplied pixel rows into plain colour in place, row by row. A row whose alphas are
 * all 255 is found with one vector test and skipped. Other rows divide each colour by its pixel's
 * alpha.
 */
#include "RynPixelRows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ryn::gl {

bool rowIsOpaque(const uint8_t *pixels, size_t width) {
    size_t x = 0;
#if defined(__SSE2__)
    // Every four-pixel block is ANDed into one mask. A lane's alpha byte stays 255 only if that
    // pixel position had 255 in every block. For example, one pixel with alpha 128 leaves at most
    // 128 in its lane, so the compare fails. With fewer than four pixels the mask stays all ones,
    // and the scalar loop decides.
    __m128i all = _mm_set1_epi8(-1);
    for (; x + 4 <= width; x += 4)
        all = _mm_and_si128(all, _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + 4 * x)));
    const __m128i alphas = _mm_srli_epi32(all, 24);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, _mm_set1_epi32(255))) != 0xFFFF) return false;
#endif
    for (; x < width; ++x)
        if (pixels[4 * x + 3] != 255) return false;
    return true;
}

void straightenRows(uint8_t *pixels, size_t width, size_t height, size_t stride) {
    for (size_t row = 0; row < height; ++row, pixels += stride) {
        if (rowIsOpaque(pixels, width)) continue;
        uint8_t *pixel = pixels;
        // Example: channel 64 with alpha 128 gives (64·255 + 64) / 128 = 128.
        for (size_t x = 0; x < width; ++x, pixel += 4) {
            const uint8_t alpha = pixel[3];
            if (alpha == 0 || alpha == 255) continue;
            for (int c = 0; c < 3; ++c)
                pixel[c] = unpremultiply(pixel[c], alpha);
        }
    }
}

}  // namespace ryn::gl
