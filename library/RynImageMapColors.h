/**
 * RynImage_mapColors: recolours an image by its brightness through a list of colours, the darkest pixels taking the
 * first colour and the brightest the last, with the colours between blended along a strip.
 *
 * Any thread may call it: each call makes its own shader.
 */
#pragma once

#include "RynImage.h"
#include "RynList_RynColor.h"

#ifdef __cplusplus
extern "C" {
#endif

/// Describes the module (a constant JSON text).
extern const char *const RynImageMapColors__moduleDetails;

/**
 * Returns a new image (count 0) of the input's size and depth: each pixel's colour mixed with the colour its
 * brightness (0.299 R + 0.587 G + 0.114 B) maps to, by `amount` (0 keeps the colour, 1 takes the mapped one), and
 * multiplied by the pixel's alpha. `image` itself (not retained) when it is null or the list is null or empty; null
 * when rendering fails. The list stays the caller's.
 */
RynImage RynImage_mapColors(RynImage image, RynList_RynColor colors, double amount);

#ifdef __cplusplus
}
#endif
