#include "RynRunnerFastDeflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "RynRunnerHuffmanCode.h"

namespace ryn::cli {

namespace {

// Deflate's alphabets: literals 0-255, the end of a block 256, lengths 257-285; distances 0-29.
const int endOfBlock = 256, literalLengthSymbols = 286, codeLengthSymbols = 19;
const int longestMatch = 258, shortestMatch = 3;
// Only distance 4 is used; distance 1 is there too so that the distance code is complete (both 1 bit long), which
// every inflater accepts, where a lone code of one bit relies on a special case.
const int distanceSymbols = 4;
// The literal/length code's longest code: three tokens (code, 5 extra bits and the 1-bit distance each) then fit
// the 64-bit buffer with the 7 bits a flush may leave: 7 + 3 * (12 + 5 + 1) = 61.
const int literalLengthLimit = 12, codeLengthLimit = 7;
const size_t storedMost = 65535;

/// The length symbol of each match length, and its extra bits.
struct LengthCodes {
    uint16_t symbol[longestMatch + 1];
    uint8_t extraBits[longestMatch + 1];
    uint16_t extraValue[longestMatch + 1];
    LengthCodes() {
        const int base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                              31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        const int extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        for (int code = 0; code < 29; ++code)
            for (int length = base[code]; length < base[code] + (1 << extra[code]) && length <= longestMatch;
                 ++length) {
                symbol[length] = static_cast<uint16_t>(257 + code);
                extraBits[length] = static_cast<uint8_t>(extra[code]);
                extraValue[length] = static_cast<uint16_t>(length - base[code]);
            }
        // 258 has a code of its own (285), not 227 + 31 with five extra bits.
        symbol[longestMatch] = 285;
        extraBits[longestMatch] = 0;
        extraValue[longestMatch] = 0;
    }
};
const LengthCodes lengthCodes;

// The compiler's portable vectors: 8 bytes widened to 8 tokens in one step (SSE4.1's or SSE2's unpacking).
typedef uint8_t Bytes8 __attribute__((vector_size(8)));
typedef uint16_t Tokens8 __attribute__((vector_size(16)));

inline uint64_t load64(const uint8_t *bytes) {
    uint64_t value;
    memcpy(&value, bytes, 8);
    return value;
}

}  // namespace

FastDeflate::FastDeflate() = default;
FastDeflate::~FastDeflate() = default;

void FastDeflate::start() {
    outputSize = 0;
    bitBuffer = 0;
    bitCount = 0;
    streamBytes = 0;
    adler = 1;
    reserveOutput(2);
    // The zlib header: deflate with a 32 KB window, "fastest" (the check bits make 0x7801 a multiple of 31).
    output[outputSize++] = 0x78;
    output[outputSize++] = 0x01;
}

uint8_t *FastDeflate::nextBytes(size_t size) {
    if (inputCapacity < history + size) {
        std::unique_ptr<uint8_t[]> larger(new uint8_t[history + size]);
        if (input) memcpy(larger.get(), input.get(), history);
        input = std::move(larger);
        inputCapacity = history + size;
    }
    inputSize = size;
    return input.get() + history;
}

void FastDeflate::reserveOutput(size_t more) {
    // 8 bytes to spare: the bit buffer is written 8 bytes at a time.
    const size_t needed = outputSize + more + 8;
    if (needed <= outputCapacity) return;
    const size_t capacity = std::max(needed, outputCapacity + outputCapacity / 2);
    std::unique_ptr<uint8_t[]> larger(new uint8_t[capacity]);
    if (outputSize) memcpy(larger.get(), output.get(), outputSize);
    output = std::move(larger);
    outputCapacity = capacity;
}

inline void FastDeflate::putBits(uint32_t bits, int count) {
    bitBuffer |= static_cast<uint64_t>(bits) << bitCount;
    bitCount += count;
}

inline void FastDeflate::flushBits() {
    // Writes all 8 bytes but keeps only the whole ones; the rest stay in the buffer (at most 7 bits).
    memcpy(output.get() + outputSize, &bitBuffer, 8);
    outputSize += static_cast<size_t>(bitCount >> 3);
    bitBuffer = (bitCount & ~7) == 64 ? 0 : bitBuffer >> (bitCount & ~7);
    bitCount &= 7;
}

void FastDeflate::alignToByte() {
    bitCount = (bitCount + 7) & ~7;
    flushBits();
}

size_t FastDeflate::tokenize(const uint8_t *bytes, size_t size, uint64_t *counts) {
    uint16_t *out = tokens.get();
    // The stream's first 4 bytes have nothing 4 bytes back.
    size_t at = streamBytes >= 4 ? 0 : std::min<size_t>(size, 4 - streamBytes);
    for (size_t i = 0; i < at; ++i)
        *out++ = bytes[i];
    // Compares 8 bytes with the 8 four bytes back: a difference ends a run. Runs shorter than 8 bytes aren't looked
    // for, so no run starts at or before the last differing byte of the 8 (it would end there, too short): all the
    // bytes up to it are literals.
    while (at + 8 <= size) {
        uint64_t difference = load64(bytes + at) ^ load64(bytes + at - 4);
        if (difference != 0) {
            // All 8 bytes become tokens (the token buffer has room) but only the literals count: no loop of a
            // varying length to mispredict.
            Bytes8 eight;
            memcpy(&eight, bytes + at, 8);
            const Tokens8 widened = __builtin_convertvector(eight, Tokens8);
            memcpy(out, &widened, 16);
            const size_t literals = (static_cast<size_t>(63 - __builtin_clzll(difference)) >> 3) + 1;
            out += literals;
            at += literals;
            continue;
        }
        // 16 bytes a step while the run lasts, then 8, then byte by byte at the block's end.
        size_t end = at + 8;
        while (end + 16 <= size && ((load64(bytes + end) ^ load64(bytes + end - 4)) |
                                    (load64(bytes + end + 8) ^ load64(bytes + end + 4))) == 0)
            end += 16;
        while (end + 8 <= size && (difference = load64(bytes + end) ^ load64(bytes + end - 4)) == 0)
            end += 8;
        if (end + 8 <= size)
            end += static_cast<size_t>(__builtin_ctzll(difference)) >> 3;
        else
            while (end < size && bytes[end] == bytes[end - 4])
                ++end;
        // A run of n is matches of at most 258, none shorter than 3.
        size_t length = end - at;
        for (; length >= longestMatch + shortestMatch; length -= longestMatch)
            *out++ = static_cast<uint16_t>(256 + longestMatch - shortestMatch);
        if (length > longestMatch) {
            *out++ = static_cast<uint16_t>(256 + length - 2 * shortestMatch);
            length = shortestMatch;
        }
        *out++ = static_cast<uint16_t>(256 + length - shortestMatch);
        at = end;
    }
    for (; at < size; ++at)
        *out++ = bytes[at];
    const size_t tokenCount = static_cast<size_t>(out - tokens.get());

    // Counted in four tables in turn: runs of one token (zeros, mostly) would otherwise wait for each other's counts.
    uint64_t tokenCounts[4][512] = {};
    size_t i = 0;
    for (const uint16_t *token = tokens.get(); i + 4 <= tokenCount; i += 4) {
        ++tokenCounts[0][token[i]];
        ++tokenCounts[1][token[i + 1]];
        ++tokenCounts[2][token[i + 2]];
        ++tokenCounts[3][token[i + 3]];
    }
    for (; i < tokenCount; ++i)
        ++tokenCounts[0][tokens[i]];
    for (int token = 0; token < 512; ++token) {
        const uint64_t count =
            tokenCounts[0][token] + tokenCounts[1][token] + tokenCounts[2][token] + tokenCounts[3][token];
        counts[token < 256 ? token : lengthCodes.symbol[token - 256 + shortestMatch]] += count;
    }
    return tokenCount;
}

void FastDeflate::compress(bool last) {
    const uint8_t *bytes = input.get() + history;
    const size_t size = inputSize;
    if (tokenCapacity < size + 8) {
        tokens.reset(new uint16_t[size + 8]);
        tokenCapacity = size + 8;
    }
    uint64_t counts[literalLengthSymbols] = {};
    const size_t tokenCount = tokenize(bytes, size, counts);
    counts[endOfBlock] = 1;
    uint8_t lengths[literalLengthSymbols];
    huffmanCodeLengths(counts, literalLengthSymbols, literalLengthLimit, lengths);

    // The block's size each way: coded (the codes' header is a few hundred bits at most) or stored.
    uint64_t matches = 0,
             codedBits = 3 + 5 + 5 + 4 + codeLengthSymbols * 3 + (literalLengthSymbols + distanceSymbols) * 7;
    for (int symbol = 0; symbol < literalLengthSymbols; ++symbol) {
        const int extra = symbol < 265 || symbol == 285 ? 0 : (symbol - 261) / 4;
        codedBits += counts[symbol] * (lengths[symbol] + static_cast<uint64_t>(extra));
        if (symbol > endOfBlock) matches += counts[symbol];
    }
    codedBits += matches;  // each match's distance
    const uint64_t storedBytes = size + 5 * (size / storedMost + 1);
    reserveOutput(static_cast<size_t>(storedBytes) + 8);
    if (codedBits / 8 >= storedBytes) {
        writeStoredBlocks(bytes, size, last);
    } else {
        uint16_t codes[literalLengthSymbols];
        huffmanCanonicalCodes(lengths, literalLengthSymbols, codes);
        writeDynamicBlock(tokenCount, lengths, codes, last);
    }

    adler = libdeflate_adler32(adler, bytes, size);
    streamBytes += size;
    // The block's last bytes become the next block's history (with older ones when the block is short).
    uint8_t *kept = input.get();
    if (size >= history) {
        memcpy(kept, bytes + size - history, history);
    } else {
        memmove(kept, kept + size, history - size);
        memcpy(kept + history - size, bytes, size);
    }
    if (last) {
        alignToByte();
        reserveOutput(4);
        const uint8_t check[4] = {static_cast<uint8_t>(adler >> 24), static_cast<uint8_t>(adler >> 16),
                                  static_cast<uint8_t>(adler >> 8), static_cast<uint8_t>(adler)};
        memcpy(output.get() + outputSize, check, 4);
        outputSize += 4;
    }
}

void FastDeflate::writeStoredBlocks(const uint8_t *bytes, size_t size, bool last) {
    size_t done = 0;
    do {
        const size_t piece = std::min(size - done, storedMost);
        putBits(last && done + piece == size ? 1 : 0, 3);  // final or not, type 0: stored
        alignToByte();
        const uint8_t header[4] = {static_cast<uint8_t>(piece), static_cast<uint8_t>(piece >> 8),
                                   static_cast<uint8_t>(~piece), static_cast<uint8_t>(~piece >> 8)};
        memcpy(output.get() + outputSize, header, 4);
        memcpy(output.get() + outputSize + 4, bytes + done, piece);
        outputSize += 4 + piece;
        done += piece;
    } while (done < size);
}

void FastDeflate::writeDynamicBlock(size_t tokenCount, const uint8_t *lengths, const uint16_t *codes, bool last) {
    putBits(last ? 1 : 0, 1);
    putBits(2, 2);  // dynamic Huffman codes
    int literalLengthCount = literalLengthSymbols;
    while (lengths[literalLengthCount - 1] == 0)
        --literalLengthCount;
    // The code lengths of both codes in one sequence, zeros and repeats run-length coded (symbols 16 to 18).
    uint8_t sequence[literalLengthSymbols + distanceSymbols];
    memcpy(sequence, lengths, literalLengthCount);
    const uint8_t distanceLengths[distanceSymbols] = {1, 0, 0, 1};
    memcpy(sequence + literalLengthCount, distanceLengths, distanceSymbols);
    const int sequenceLength = literalLengthCount + distanceSymbols;
    struct Run {
        uint8_t symbol, extra;
    };
    Run runs[literalLengthSymbols + distanceSymbols];
    int runCount = 0;
    uint64_t codeLengthCounts[codeLengthSymbols] = {};
    for (int i = 0; i < sequenceLength;) {
        const uint8_t length = sequence[i];
        int repeat = 1;
        while (i + repeat < sequenceLength && sequence[i + repeat] == length)
            ++repeat;
        int left = repeat;
        if (length == 0) {
            for (; left >= 11; left -= std::min(left, 138))
                runs[runCount++] = {18, static_cast<uint8_t>(std::min(left, 138) - 11)};
            if (left >= 3) {
                runs[runCount++] = {17, static_cast<uint8_t>(left - 3)};
                left = 0;
            }
        } else {
            runs[runCount++] = {length, 0};
            for (--left; left >= 3; left -= std::min(left, 6))
                runs[runCount++] = {16, static_cast<uint8_t>(std::min(left, 6) - 3)};
        }
        for (; left > 0; --left)
            runs[runCount++] = {length, 0};
        i += repeat;
    }
    for (int i = 0; i < runCount; ++i)
        ++codeLengthCounts[runs[i].symbol];
    uint8_t codeLengthLengths[codeLengthSymbols];
    uint16_t codeLengthCodes[codeLengthSymbols];
    huffmanCodeLengths(codeLengthCounts, codeLengthSymbols, codeLengthLimit, codeLengthLengths);
    huffmanCanonicalCodes(codeLengthLengths, codeLengthSymbols, codeLengthCodes);
    static const uint8_t codeLengthOrder[codeLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                               11, 4,  12, 3, 13, 2, 14, 1, 15};
    int codeLengthCount = codeLengthSymbols;
    while (codeLengthCount > 4 && codeLengthLengths[codeLengthOrder[codeLengthCount - 1]] == 0)
        --codeLengthCount;
    putBits(static_cast<uint32_t>(literalLengthCount - 257), 5);
    putBits(distanceSymbols - 1, 5);
    putBits(static_cast<uint32_t>(codeLengthCount - 4), 4);
    flushBits();
    for (int i = 0; i < codeLengthCount; ++i) {
        putBits(codeLengthLengths[codeLengthOrder[i]], 3);
        flushBits();
    }
    static const int runExtraBits[3] = {2, 3, 7};
    for (int i = 0; i < runCount; ++i) {
        const Run run = runs[i];
        putBits(codeLengthCodes[run.symbol], codeLengthLengths[run.symbol]);
        if (run.symbol >= 16) putBits(run.extra, runExtraBits[run.symbol - 16]);
        flushBits();
    }

    // Each token's whole code in one entry: its bits (the lowest 24) and how many (the top 8). A match is its
    // length's code, the length's extra bits and distance 4's code.
    uint32_t entries[256 + longestMatch - shortestMatch + 1];
    for (int literal = 0; literal < 256; ++literal)
        entries[literal] = codes[literal] | static_cast<uint32_t>(lengths[literal]) << 24;
    const uint32_t distanceCode = 1;  // the second of the two 1-bit codes
    for (int length = shortestMatch; length <= longestMatch; ++length) {
        const int symbol = lengthCodes.symbol[length], extra = lengthCodes.extraBits[length];
        if (lengths[symbol] == 0) continue;  // not in this block
        const int bits = lengths[symbol];
        entries[256 + length - shortestMatch] =
            codes[symbol] | static_cast<uint32_t>(lengthCodes.extraValue[length]) << bits |
            distanceCode << (bits + extra) | static_cast<uint32_t>(bits + extra + 1) << 24;
    }
    const uint16_t *token = tokens.get(), *end = token + tokenCount;
    uint64_t buffer = bitBuffer;
    int count = bitCount;
    uint8_t *out = output.get() + outputSize;
    auto put = [&](uint16_t value) {
        const uint32_t entry = entries[value];
        buffer |= static_cast<uint64_t>(entry & 0xffffffu) << count;
        count += static_cast<int>(entry >> 24);
    };
    auto flush = [&]() {
        memcpy(out, &buffer, 8);
        out += count >> 3;
        buffer >>= count & ~7;  // at most 56: count is at most 61
        count &= 7;
    };
    for (; end - token >= 3; token += 3) {
        put(token[0]);
        put(token[1]);
        put(token[2]);
        flush();
    }
    for (; token < end; ++token) {
        put(*token);
        flush();
    }
    bitBuffer = buffer;
    bitCount = count;
    outputSize = static_cast<size_t>(out - output.get());
    putBits(codes[endOfBlock], lengths[endOfBlock]);
    flushBits();
}

}  // namespace ryn::cli
