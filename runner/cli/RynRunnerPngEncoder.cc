#include "RynRunnerPngEncoder.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace ryn::cli {

namespace {

const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
const uint8_t filterNone = 0, filterUp = 2;
// PNG's limit on a side, and on a chunk's length.
const uint32_t largestSide = 0x7fffffffu;

void appendBigEndian(std::vector<uint8_t> &out, uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    out.insert(out.end(), bytes, bytes + 4);
}

/// Appends a chunk's length and type, with room for `length` data bytes the caller writes at the returned offset,
/// followed by finishChunk().
size_t startChunk(std::vector<uint8_t> &out, const char type[4], uint32_t length) {
    appendBigEndian(out, length);
    out.insert(out.end(), type, type + 4);
    const size_t data = out.size();
    out.resize(data + length);
    return data;
}

/// Appends the CRC of the chunk whose type starts at `typeOffset` and whose data ends at the end of `out`.
void finishChunk(std::vector<uint8_t> &out, size_t typeOffset) {
    appendBigEndian(out, libdeflate_crc32(0, out.data() + typeOffset, out.size() - typeOffset));
}

/// Writes the rows as PNG stores them: a filter byte, then the row with 16-bit samples big-endian, less the row above
/// (the first row unfiltered).
void filterRows(const uint8_t *rgba, int width, int height, int bytesPerChannel, uint8_t *out) {
    const size_t rowBytes = static_cast<size_t>(width) * 4 * bytesPerChannel, stride = rowBytes + 1;
    for (int row = 0; row < height; ++row) {
        const uint8_t *in = rgba + rowBytes * row;
        uint8_t *bytes = out + stride * row + 1;
        if (bytesPerChannel == 2) {
            const uint16_t *samples = reinterpret_cast<const uint16_t *>(in);
            for (size_t i = 0; i < rowBytes / 2; ++i) {
                bytes[2 * i] = static_cast<uint8_t>(samples[i] >> 8);
                bytes[2 * i + 1] = static_cast<uint8_t>(samples[i]);
            }
        } else {
            memcpy(bytes, in, rowBytes);
        }
    }
    // From the bottom up, so that the row above is still as it was when a row is filtered.
    for (int row = height - 1; row > 0; --row) {
        uint8_t *bytes = out + stride * row + 1;
        const uint8_t *above = bytes - stride;
        for (size_t i = 0; i < rowBytes; ++i)
            bytes[i] = static_cast<uint8_t>(bytes[i] - above[i]);
        bytes[-1] = filterUp;
    }
    out[0] = filterNone;
}

}  // namespace

PngEncoder::PngEncoder(int level)
    : compressor(libdeflate_alloc_compressor(std::clamp(level, pngFastestCompression, pngSmallestCompression))) {}

PngEncoder::~PngEncoder() {
    if (compressor) libdeflate_free_compressor(compressor);
}

bool PngEncoder::encode(const uint8_t *rgba, int width, int height, int bytesPerChannel, std::vector<uint8_t> &png,
                        std::string &error) {
    png.clear();
    if (!compressor) {
        error = "no memory for the PNG compressor";
        return false;
    }
    if (width <= 0 || height <= 0 || static_cast<uint32_t>(width) > largestSide ||
        static_cast<uint32_t>(height) > largestSide || (bytesPerChannel != 1 && bytesPerChannel != 2)) {
        error = "a PNG can't hold a " + std::to_string(width) + "x" + std::to_string(height) + " frame of " +
                std::to_string(8 * bytesPerChannel) + "-bit channels";
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 4 * bytesPerChannel;
    const size_t filteredBytes = (rowBytes + 1) * static_cast<size_t>(height);
    try {
        filtered.resize(filteredBytes);
        filterRows(rgba, width, height, bytesPerChannel, filtered.data());

        const size_t bound = libdeflate_zlib_compress_bound(compressor, filteredBytes);
        if (bound > largestSide) {
            error = "the frame is too large for one PNG data chunk";
            return false;
        }
        png.reserve(sizeof signature + 25 + 12 + bound + 12);
        png.insert(png.end(), signature, signature + sizeof signature);

        size_t data = startChunk(png, "IHDR", 13);
        std::vector<uint8_t> header;
        appendBigEndian(header, static_cast<uint32_t>(width));
        appendBigEndian(header, static_cast<uint32_t>(height));
        const uint8_t rest[5] = {static_cast<uint8_t>(8 * bytesPerChannel), 6, 0, 0, 0};  // RGBA, deflate, no interlace
        header.insert(header.end(), rest, rest + 5);
        memcpy(png.data() + data, header.data(), header.size());
        finishChunk(png, data - 4);

        data = startChunk(png, "IDAT", static_cast<uint32_t>(bound));
        const size_t compressed =
            libdeflate_zlib_compress(compressor, filtered.data(), filteredBytes, png.data() + data, bound);
        if (compressed == 0) {
            error = "the PNG data didn't fit the compressor's bound";
            png.clear();
            return false;
        }
        png.resize(data + compressed);
        const uint32_t length = static_cast<uint32_t>(compressed);
        const uint8_t lengthBytes[4] = {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                                        static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
        memcpy(png.data() + data - 8, lengthBytes, 4);
        finishChunk(png, data - 4);

        data = startChunk(png, "IEND", 0);
        finishChunk(png, data - 4);
    } catch (const std::bad_alloc &) {
        error = "no memory to encode a " + std::to_string(width) + "x" + std::to_string(height) + " PNG";
        png.clear();
        return false;
    }
    return true;
}

}  // namespace ryn::cli
