#include "RynRunnerPngEncoder.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace ryn::cli {

namespace {

const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
const uint8_t filterNone = 0, filterUp = 2;
// PNG's limit on a side.
const uint32_t largestSide = 0x7fffffffu;
// The image data is written in chunks of at most this many bytes (PNG's limit is 2^31 - 1).
const size_t largestIdat = size_t{1} << 20;
// The fast compressor's blocks: whole rows, about this many bytes (a block's own Huffman code pays off over a few
// hundred KB, and the block stays in the cache while it is compressed).
const size_t fastBlockBytes = size_t{256} << 10;

void putBigEndian(uint8_t *out, uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    memcpy(out, bytes, 4);
}

/// Appends a chunk: its length, type, the `length` bytes of `data` and the CRC of type and data.
void appendChunk(std::vector<uint8_t> &out, const char type[4], const uint8_t *data, size_t length) {
    uint8_t field[4];
    putBigEndian(field, static_cast<uint32_t>(length));
    out.insert(out.end(), field, field + 4);
    out.insert(out.end(), type, type + 4);
    if (length) out.insert(out.end(), data, data + length);
    putBigEndian(field, libdeflate_crc32(0, out.data() + out.size() - length - 4, length + 4));
    out.insert(out.end(), field, field + 4);
}

// Sixteen bytes at a time in the compiler's portable vectors (SSE2 on x86-64, every x86-64 has it).
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef uint16_t Samples8 __attribute__((vector_size(16)));

/// Writes `row` as PNG stores it: 16-bit samples big-endian, less the row `above` byte by byte (the Up filter), or
/// as it is (no filter) for the first row, whose `above` is null. `out` gets the filter's byte, then the row's bytes.
void filterRow(const uint8_t *row, const uint8_t *above, size_t rowBytes, int bytesPerChannel, uint8_t *out) {
    *out++ = above ? filterUp : filterNone;
    size_t i = 0;
    if (bytesPerChannel == 2) {
        for (; i + 16 <= rowBytes; i += 16) {
            Samples8 samples, upper = {};
            memcpy(&samples, row + i, 16);
            if (above) memcpy(&upper, above + i, 16);
            samples = samples >> 8 | samples << 8;
            upper = upper >> 8 | upper << 8;
            const Bytes16 filtered = reinterpret_cast<Bytes16>(samples) - reinterpret_cast<Bytes16>(upper);
            memcpy(out + i, &filtered, 16);
        }
        for (; i < rowBytes; i += 2) {
            uint16_t sample, up = 0;
            memcpy(&sample, row + i, 2);
            if (above) memcpy(&up, above + i, 2);
            out[i] = static_cast<uint8_t>((sample >> 8) - (up >> 8));
            out[i + 1] = static_cast<uint8_t>(sample - up);
        }
    } else if (above) {
        for (; i + 16 <= rowBytes; i += 16) {
            Bytes16 bytes, upper;
            memcpy(&bytes, row + i, 16);
            memcpy(&upper, above + i, 16);
            bytes -= upper;
            memcpy(out + i, &bytes, 16);
        }
        for (; i < rowBytes; ++i)
            out[i] = static_cast<uint8_t>(row[i] - above[i]);
    } else {
        memcpy(out, row, rowBytes);
    }
}

}  // namespace

PngEncoder::PngEncoder(int level)
    : level(std::clamp(level, pngStoredCompression, pngSmallestCompression)),
      compressor(this->level == pngFastCompression ? nullptr : libdeflate_alloc_compressor(this->level)) {}

PngEncoder::~PngEncoder() {
    if (compressor) libdeflate_free_compressor(compressor);
}

bool PngEncoder::encode(const uint8_t *rgba, int width, int height, int bytesPerChannel, std::vector<uint8_t> &png,
                        std::string &error) {
    png.clear();
    if (level != pngFastCompression && !compressor) {
        error = "no memory for the PNG compressor";
        return false;
    }
    if (width <= 0 || height <= 0 || static_cast<uint32_t>(width) > largestSide ||
        static_cast<uint32_t>(height) > largestSide || (bytesPerChannel != 1 && bytesPerChannel != 2)) {
        error = "a PNG can't hold a " + std::to_string(width) + "x" + std::to_string(height) + " frame of " +
                std::to_string(8 * bytesPerChannel) + "-bit channels";
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 4 * bytesPerChannel, stride = rowBytes + 1;
    try {
        const uint8_t *stream = nullptr;
        size_t streamSize = 0;
        if (level == pngFastCompression) {
            // A few rows at a time, filtered straight into the compressor's block while the frame's rows are in
            // the cache.
            const int rowsPerBlock = static_cast<int>(std::clamp<size_t>(fastBlockBytes / stride, 1, height));
            fast.start();
            for (int row = 0; row < height; row += rowsPerBlock) {
                const int rows = std::min(rowsPerBlock, height - row);
                uint8_t *block = fast.nextBytes(stride * rows);
                for (int i = 0; i < rows; ++i) {
                    const uint8_t *bytes = rgba + rowBytes * (row + i);
                    filterRow(bytes, row + i == 0 ? nullptr : bytes - rowBytes, rowBytes, bytesPerChannel,
                              block + stride * i);
                }
                fast.compress(row + rows == height);
            }
            stream = fast.stream();
            streamSize = fast.streamSize();
        } else {
            const size_t filteredBytes = stride * static_cast<size_t>(height);
            filtered.resize(filteredBytes);
            for (int row = 0; row < height; ++row) {
                const uint8_t *bytes = rgba + rowBytes * row;
                filterRow(bytes, row == 0 ? nullptr : bytes - rowBytes, rowBytes, bytesPerChannel,
                          filtered.data() + stride * row);
            }
            compressed.resize(libdeflate_zlib_compress_bound(compressor, filteredBytes));
            streamSize = libdeflate_zlib_compress(compressor, filtered.data(), filteredBytes, compressed.data(),
                                                  compressed.size());
            if (streamSize == 0) {
                error = "the PNG data didn't fit the compressor's bound";
                return false;
            }
            stream = compressed.data();
        }

        png.reserve(sizeof signature + 25 + streamSize + 12 * (streamSize / largestIdat + 1) + 12);
        png.insert(png.end(), signature, signature + sizeof signature);
        uint8_t header[13];
        putBigEndian(header, static_cast<uint32_t>(width));
        putBigEndian(header + 4, static_cast<uint32_t>(height));
        const uint8_t rest[5] = {static_cast<uint8_t>(8 * bytesPerChannel), 6, 0, 0, 0};  // RGBA, deflate, no interlace
        memcpy(header + 8, rest, 5);
        appendChunk(png, "IHDR", header, sizeof header);
        // The image data may be split into any number of chunks; readers join them.
        for (size_t done = 0; done < streamSize;) {
            const size_t piece = std::min(streamSize - done, largestIdat);
            appendChunk(png, "IDAT", stream + done, piece);
            done += piece;
        }
        appendChunk(png, "IEND", nullptr, 0);
    } catch (const std::bad_alloc &) {
        error = "no memory to encode a " + std::to_string(width) + "x" + std::to_string(height) + " PNG";
        png.clear();
        return false;
    }
    return true;
}

}  // namespace ryn::cli
