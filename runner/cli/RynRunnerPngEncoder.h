/**
 * PNG encoding built for speed: RGBA frames (8 or 16 bits a channel) become PNG bytes (colour type 6). libpng can
 * only deflate through zlib, which costs most of a PNG frame's time; the container itself is a few chunks, written
 * here with libdeflate's CRC-32. The image data is compressed by FastDeflate at the default level (runs and a Huffman
 * code a block: a few ms a 1080p frame) and by libdeflate at the others.
 *
 * Rows are filtered with the "up" filter (each byte less the one above it): as cheap as no filter, and nearly as good
 * on rendered pictures as choosing a filter per row; a flat colour becomes runs of zeros. Any PNG reader decodes the
 * result.
 */
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "RynRunnerFastDeflate.h"

struct libdeflate_compressor;

namespace ryn::cli {

/// The compression levels: 0 stores the data uncompressed (libdeflate's level 0), 1 is FastDeflate, 2 to 12 are
/// libdeflate's levels 2 to 12, 12 compressing hardest. The default is the fast one, still much smaller than raw
/// frames.
const int pngStoredCompression = 0;
const int pngFastCompression = 1;
const int pngSmallestCompression = 12;
const int pngDefaultCompression = pngFastCompression;

/// One encoder keeps its compressor and buffers from frame to frame. Not thread-safe: one per thread.
class PngEncoder {
public:
    /// `level` from pngStoredCompression to pngSmallestCompression.
    explicit PngEncoder(int level = pngDefaultCompression);
    ~PngEncoder();
    PngEncoder(const PngEncoder &) = delete;
    PngEncoder &operator=(const PngEncoder &) = delete;

    /// Encodes `width` × `height` RGBA pixels, top row first, rows `width` × 4 × `bytesPerChannel` bytes apart (a
    /// 16-bit channel a uint16_t in the machine's byte order) into `png`, replacing what it held. False, with `error`
    /// set, for a size PNG can't hold or when memory runs out.
    bool encode(const uint8_t *rgba, int width, int height, int bytesPerChannel, std::vector<uint8_t> &png,
                std::string &error);

private:
    const int level;
    libdeflate_compressor *compressor;  ///< at libdeflate's levels only
    FastDeflate fast;                   ///< at pngFastCompression
    std::vector<uint8_t> filtered;      ///< libdeflate's input: the rows as PNG stores them before compression
    std::vector<uint8_t> compressed;    ///< libdeflate's output
};

}  // namespace ryn::cli
