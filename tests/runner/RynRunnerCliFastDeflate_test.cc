// The fast PNG compressor's zlib streams inflate, with zlib's own strict inflater (which checks the codes and the
// Adler-32 too), to exactly the bytes given: data of every kind (noise, runs far beyond a match's 258 bytes, runs
// that end just past 258, gradients, a single byte), cut into blocks of any size (runs then cross the blocks), and
// the same compressor serving several streams. Incompressible data costs only stored blocks' few bytes more.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "RynRunnerFastDeflate.h"

namespace {

using ryn::cli::FastDeflate;

/// Compresses `data` as one stream in blocks of `blockSize` bytes.
std::vector<uint8_t> compress(FastDeflate &deflate, const std::vector<uint8_t> &data, size_t blockSize) {
    deflate.start();
    size_t done = 0;
    do {
        const size_t piece = std::min(blockSize, data.size() - done);
        memcpy(deflate.nextBytes(piece), data.data() + done, piece);
        done += piece;
        deflate.compress(done == data.size());
    } while (done < data.size());
    return std::vector<uint8_t>(deflate.stream(), deflate.stream() + deflate.streamSize());
}

/// zlib's inflate of `stream`, expecting `size` bytes; empty, with `error` set, when zlib refuses it.
std::vector<uint8_t> inflate(const std::vector<uint8_t> &stream, size_t size, std::string &error) {
    std::vector<uint8_t> out(size + 1);
    uLongf length = static_cast<uLongf>(out.size());
    const int status = uncompress(out.data(), &length, stream.data(), static_cast<uLong>(stream.size()));
    if (status != Z_OK) {
        error = "zlib refused the stream: " + std::to_string(status);
        return {};
    }
    out.resize(length);
    return out;
}

struct Data {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<Data> kinds() {
    std::mt19937 random(17);
    std::vector<Data> all;
    std::vector<uint8_t> noise(300000);
    for (uint8_t &byte : noise)
        byte = static_cast<uint8_t>(random());
    all.push_back({"noise", noise});
    all.push_back({"zeros", std::vector<uint8_t>(700000, 0)});
    std::vector<uint8_t> pixel(400000);
    for (size_t i = 0; i < pixel.size(); ++i)
        pixel[i] = static_cast<uint8_t>("\x12\x34\x56\xff"[i % 4]);
    all.push_back({"one pixel repeated", pixel});
    std::vector<uint8_t> gradient(200000);
    for (size_t i = 0; i < gradient.size(); ++i)
        gradient[i] = static_cast<uint8_t>(i / 4 % 251 + (i % 4) * 3);
    all.push_back({"gradient", gradient});
    // Runs of every length around a match's longest (258) and twice that, split by a different byte, then noise.
    std::vector<uint8_t> runs;
    for (size_t length : {1, 2, 3, 4, 7, 8, 9, 15, 16, 255, 258, 259, 260, 261, 262, 263, 515, 516, 517, 518, 519}) {
        runs.insert(runs.end(), 4 + length, static_cast<uint8_t>(length));
        runs.push_back(static_cast<uint8_t>(random()));
    }
    for (int i = 0; i < 50; ++i)
        runs.push_back(static_cast<uint8_t>(random()));
    all.push_back({"runs around 258", runs});
    // Half flat, half noise in stretches: blocks that compress and blocks better stored, side by side.
    std::vector<uint8_t> mixed;
    for (int stretch = 0; stretch < 8; ++stretch)
        for (int i = 0; i < 70000; ++i)
            mixed.push_back(stretch % 2 ? static_cast<uint8_t>(random()) : 0);
    all.push_back({"flat and noise", mixed});
    all.push_back({"one byte", {42}});
    all.push_back({"five bytes", {1, 1, 1, 1, 1}});
    return all;
}

TEST(RynRunnerCliFastDeflateTest, StreamsInflateWithZlibToTheBytesGiven) {
    FastDeflate deflate;  // one for all: it serves stream after stream
    for (const Data &data : kinds())
        for (size_t blockSize : {size_t{1}, size_t{3}, size_t{4099}, size_t{65536}, size_t{1} << 20}) {
            // Blocks of a byte or three take long on large data; the small data shows them.
            if (blockSize < 8 && data.bytes.size() > 20000) continue;
            SCOPED_TRACE(data.name + ", blocks of " + std::to_string(blockSize));
            const std::vector<uint8_t> stream = compress(deflate, data.bytes, blockSize);
            std::string error;
            const std::vector<uint8_t> inflated = inflate(stream, data.bytes.size(), error);
            ASSERT_EQ(inflated.size(), data.bytes.size()) << error;
            EXPECT_TRUE(inflated == data.bytes) << "the inflated bytes differ";
        }
}

TEST(RynRunnerCliFastDeflateTest, RunsCompressAndNoiseCostsLittleMoreThanItself) {
    FastDeflate deflate;
    const std::vector<Data> all = kinds();
    for (const Data &data : all) {
        SCOPED_TRACE(data.name);
        const size_t size = compress(deflate, data.bytes, 256 << 10).size();
        // Stored blocks: 5 bytes per 65535; the zlib header and Adler-32: 6.
        EXPECT_LE(size, data.bytes.size() + 5 * (data.bytes.size() / 65535 + 2) + 6 + 16);
        if (data.name == "zeros" || data.name == "one pixel repeated") {
            EXPECT_LT(size, data.bytes.size() / 100) << "a run costs a few bits per 258 bytes";
        }
    }
}

}  // namespace
