/**
 * A zlib stream (deflate) made for speed over size, for PNG's filtered rows. Rendered pictures filter to long runs
 * (a flat colour becomes zeros under the Up filter), so the only matches looked for are runs of a repeated 4 bytes
 * (distance 4: a repeated pixel, or zeros), found eight bytes at a time; everything else is a literal byte. Each
 * block of a few hundred KB gets a Huffman code built from its own counts, or is stored when that would be larger,
 * so the stream is never much larger than the data.
 *
 * Not thread-safe: one per thread. It keeps its buffers from stream to stream.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>

namespace ryn::cli {

class FastDeflate {
public:
    FastDeflate();
    ~FastDeflate();
    FastDeflate(const FastDeflate &) = delete;
    FastDeflate &operator=(const FastDeflate &) = delete;

    /// Starts a new stream, dropping what the last one wrote.
    void start();
    /// Room for the stream's next `size` bytes (at least 1), for the caller to fill before compress(); valid until
    /// the next call. Throws std::bad_alloc when memory runs out.
    uint8_t *nextBytes(size_t size);
    /// Compresses the bytes nextBytes() handed out as the next block; `last` ends the stream. Throws std::bad_alloc.
    void compress(bool last);

    /// The stream written so far (all of it once compress(true) returned); valid until the next call that changes it.
    const uint8_t *stream() const { return output.get(); }
    size_t streamSize() const { return outputSize; }

private:
    void reserveOutput(size_t more);
    size_t tokenize(const uint8_t *bytes, size_t size, uint64_t *counts);
    void writeDynamicBlock(size_t tokenCount, const uint8_t *lengths, const uint16_t *codes, bool last);
    void writeStoredBlocks(const uint8_t *bytes, size_t size, bool last);
    void putBits(uint32_t bits, int count);
    void flushBits();
    void alignToByte();

    static const size_t history = 8;   ///< bytes of the stream kept before the next block's, for matches across
    std::unique_ptr<uint8_t[]> input;  ///< history, then the block
    size_t inputCapacity = 0, inputSize = 0;
    std::unique_ptr<uint16_t[]> tokens;  ///< a block's literals (the byte) and matches (256 + length - 3), and 8 spare
    size_t tokenCapacity = 0;
    std::unique_ptr<uint8_t[]> output;
    size_t outputCapacity = 0, outputSize = 0;
    uint64_t bitBuffer = 0;  ///< bits not yet in `output`, lowest first
    int bitCount = 0;
    uint64_t streamBytes = 0;  ///< the data's bytes compressed so far
    uint32_t adler = 1;        ///< the data's Adler-32 so far
};

}  // namespace ryn::cli
