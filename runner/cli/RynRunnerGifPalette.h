/**
 * A palette of at most 256 colours made for one frame (median cut over its colours at 5 bits a channel), and the
 * frame's pixels as indices into it: what a GIF frame holds. Opaque: GIF frames carry no partial alpha.
 *
 * Each call stands alone; any thread.
 */
#pragma once

#include <stdint.h>

#include "RynRunnerPixels.h"

namespace ryn::cli {

/// Fills `palette` (256 entries, 0xAARRGGBB; unused ones black) with colours for `frame` (8-bit RGBA) and writes
/// each pixel's nearest entry into `indices`, rows `indexBytesPerRow` apart, top row first.
void quantizeFrame(const RgbaFrame &frame, uint8_t *indices, int indexBytesPerRow, uint32_t palette[256]);

}  // namespace ryn::cli
