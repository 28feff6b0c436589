// PNG frames encoded for speed decode, with libpng, to exactly the pixels given: 8- and 16-bit, every compression
// level, sizes down to one pixel, at the default level frames of every kind, whose image data zlib's strict inflater
// also takes, and which FFmpeg decodes too; sizes and depths PNG can't hold are refused.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "RynRunnerCliTestSupport.h"
#include "RynRunnerPngEncoder.h"
#include "RynRunnerVideoDecoding.h"

namespace {

using ryn::cli::PngEncoder;

/// A PNG decoded with libpng as stored: samples in the file's order (16-bit ones big-endian), and its header.
struct Decoded {
    bool ok = false;
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    std::vector<uint8_t> samples;
};

struct Reader {
    const std::vector<uint8_t> *bytes;
    size_t at;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto *reader = static_cast<Reader *>(png_get_io_ptr(png));
    if (reader->at + length > reader->bytes->size()) png_error(png, "truncated");
    memcpy(out, reader->bytes->data() + reader->at, length);
    reader->at += length;
}

Decoded decode(const std::vector<uint8_t> &bytes) {
    Decoded decoded;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Reader reader{&bytes, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Decoded();
    }
    png_set_read_fn(png, &reader, readFromMemory);
    png_read_info(png, info);
    int interlace = 0;
    png_get_IHDR(png, info, &decoded.width, &decoded.height, &decoded.bitDepth, &decoded.colorType, &interlace, nullptr,
                 nullptr);
    const size_t rowBytes = png_get_rowbytes(png, info);
    decoded.samples.resize(rowBytes * decoded.height);
    std::vector<png_bytep> rows(decoded.height);
    for (png_uint_32 row = 0; row < decoded.height; ++row)
        rows[row] = decoded.samples.data() + rowBytes * row;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);  // checks the CRCs and the end chunk
    png_destroy_read_struct(&png, &info, nullptr);
    decoded.ok = true;
    return decoded;
}

TEST(RynRunnerCliPngEncoderTest, FramesDecodeToThePixelsGivenAtEveryDepthAndLevel) {
    std::mt19937 random(7);
    for (int bytesPerChannel : {1, 2})
        for (auto [width, height] : std::vector<std::pair<int, int>>{{1, 1}, {3, 2}, {17, 5}, {64, 48}})
            for (int level : {ryn::cli::pngStoredCompression, ryn::cli::pngDefaultCompression, 6,
                              ryn::cli::pngSmallestCompression}) {
                SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + ", " +
                             std::to_string(8 * bytesPerChannel) + " bits, level " + std::to_string(level));
                // Half noise, half smooth gradient, so that both filtering and compression are exercised.
                std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4 * bytesPerChannel);
                for (size_t i = 0; i < rgba.size(); ++i)
                    rgba[i] = i < rgba.size() / 2 ? static_cast<uint8_t>(random()) : static_cast<uint8_t>(i / 7);
                PngEncoder encoder(level);
                std::vector<uint8_t> png;
                std::string error;
                ASSERT_TRUE(encoder.encode(rgba.data(), width, height, bytesPerChannel, png, error)) << error;
                const Decoded decoded = decode(png);
                ASSERT_TRUE(decoded.ok);
                EXPECT_EQ(decoded.width, static_cast<png_uint_32>(width));
                EXPECT_EQ(decoded.height, static_cast<png_uint_32>(height));
                EXPECT_EQ(decoded.bitDepth, 8 * bytesPerChannel);
                EXPECT_EQ(decoded.colorType, PNG_COLOR_TYPE_RGB_ALPHA);
                std::vector<uint8_t> expected = rgba;
                if (bytesPerChannel == 2)  // the file holds samples big-endian
                    for (size_t i = 0; i < expected.size(); i += 2) {
                        uint16_t sample;
                        memcpy(&sample, &rgba[i], 2);
                        expected[i] = static_cast<uint8_t>(sample >> 8);
                        expected[i + 1] = static_cast<uint8_t>(sample);
                    }
                EXPECT_EQ(decoded.samples, expected);
            }
}

/// The frame's samples as the file holds them: 16-bit ones big-endian.
std::vector<uint8_t> fileOrder(const std::vector<uint8_t> &rgba, int bytesPerChannel) {
    std::vector<uint8_t> expected = rgba;
    if (bytesPerChannel == 2)
        for (size_t i = 0; i < expected.size(); i += 2) {
            uint16_t sample;
            memcpy(&sample, &rgba[i], 2);
            expected[i] = static_cast<uint8_t>(sample >> 8);
            expected[i + 1] = static_cast<uint8_t>(sample);
        }
    return expected;
}

/// The image data of a PNG: its IDAT chunks' contents joined, or empty if a chunk runs past the end.
std::vector<uint8_t> imageData(const std::vector<uint8_t> &png) {
    std::vector<uint8_t> data;
    for (size_t at = 8; at + 12 <= png.size();) {
        const size_t length =
            size_t{png[at]} << 24 | size_t{png[at + 1]} << 16 | size_t{png[at + 2]} << 8 | png[at + 3];
        if (at + 12 + length > png.size()) return {};
        if (memcmp(&png[at + 4], "IDAT", 4) == 0) data.insert(data.end(), &png[at + 8], &png[at + 8] + length);
        at += 12 + length;
    }
    return data;
}

TEST(RynRunnerCliPngEncoderTest, FramesOfEveryKindAtTheDefaultLevelDecodeWithLibpngAndZlib) {
    struct Kind {
        const char *name;
        int width, height;
    };
    // Noise doesn't compress; a flat colour is runs far longer than a match; widths not a multiple of 4 put the
    // rows' runs out of step with the pixels; 600x500 is several blocks, and as noise several IDAT chunks.
    const Kind kinds[] = {{"noise", 64, 48},      {"flat", 300, 20},  {"gradient", 256, 64}, {"flat", 1, 1},
                          {"noise", 1, 1},        {"gradient", 5, 3}, {"noise", 7, 9},       {"flat", 13, 1},
                          {"gradient", 600, 500}, {"noise", 600, 500}};
    std::mt19937 random(3);
    for (int bytesPerChannel : {1, 2})
        for (const Kind &kind : kinds) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(kind.width) + "x" + std::to_string(kind.height) +
                         ", " + std::to_string(8 * bytesPerChannel) + " bits");
            const size_t samples = static_cast<size_t>(kind.width) * kind.height * 4;
            std::vector<uint8_t> rgba(samples * bytesPerChannel);
            for (size_t i = 0; i < samples; ++i) {
                const size_t pixel = i / 4, x = pixel % kind.width, y = pixel / kind.width;
                unsigned value = 0x9a3c;  // flat
                if (kind.name[0] == 'n') value = static_cast<unsigned>(random());
                if (kind.name[0] == 'g') value = static_cast<unsigned>(x * 97 + y * 251 + (i % 4) * 4099);
                if (i % 4 == 3 && kind.name[0] != 'n') value = 0xffff;
                if (bytesPerChannel == 2) {
                    const uint16_t sample = static_cast<uint16_t>(value);
                    memcpy(&rgba[2 * i], &sample, 2);
                } else {
                    rgba[i] = static_cast<uint8_t>(value);
                }
            }
            PngEncoder encoder;
            std::vector<uint8_t> png;
            std::string error;
            ASSERT_TRUE(encoder.encode(rgba.data(), kind.width, kind.height, bytesPerChannel, png, error)) << error;
            const Decoded decoded = decode(png);
            ASSERT_TRUE(decoded.ok);
            EXPECT_EQ(decoded.bitDepth, 8 * bytesPerChannel);
            EXPECT_TRUE(decoded.samples == fileOrder(rgba, bytesPerChannel)) << "the pixels differ";

            // zlib's inflate checks what libpng may let pass: the codes, the end, the Adler-32.
            const std::vector<uint8_t> data = imageData(png);
            const size_t filtered = (static_cast<size_t>(kind.width) * 4 * bytesPerChannel + 1) * kind.height;
            std::vector<uint8_t> inflated(filtered + 1);
            uLongf length = static_cast<uLongf>(inflated.size());
            EXPECT_EQ(uncompress(inflated.data(), &length, data.data(), static_cast<uLong>(data.size())), Z_OK);
            EXPECT_EQ(length, filtered);
            if (std::string(kind.name) == "flat" && samples > 4000) {
                EXPECT_LT(png.size(), 120 + samples * bytesPerChannel / 50) << "a flat frame compresses";
            }
        }
}

TEST(RynRunnerCliPngEncoderTest, FfmpegDecodesAFrameAtTheDefaultLevelToThePixelsGiven) {
    // Rows of a flat colour, a gradient and noise, several blocks' worth.
    const int width = 301, height = 400;
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    std::mt19937 random(5);
    for (size_t i = 0; i < rgba.size(); ++i) {
        const size_t row = i / (width * 4);
        rgba[i] = row % 3 == 0   ? 0x40
                  : row % 3 == 1 ? static_cast<uint8_t>(i / 4 + row)
                                 : static_cast<uint8_t>(random());
        if (i % 4 == 3) rgba[i] = 255;  // opaque: the decoder's RGBA is then the file's
    }
    PngEncoder encoder;
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(encoder.encode(rgba.data(), width, height, 1, png, error)) << error;
    ryn::test::ScratchFolder folder;
    const std::string path = folder / "frame.png";
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fwrite(png.data(), 1, png.size(), file), png.size());
    ASSERT_EQ(fclose(file), 0);
    const ryn::test::DecodedVideo decoded = ryn::test::decodeVideo(path);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.codec, "png");
    ASSERT_EQ(decoded.rgba.size(), 1u);
    EXPECT_TRUE(decoded.rgba[0] == rgba) << "FFmpeg's pixels differ";
}

TEST(RynRunnerCliPngEncoderTest, OneEncoderServesFramesOfChangingSizes) {
    PngEncoder encoder;
    for (int side : {40, 3, 40, 1}) {
        std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4, static_cast<uint8_t>(side));
        std::vector<uint8_t> png;
        std::string error;
        ASSERT_TRUE(encoder.encode(rgba.data(), side, side, 1, png, error)) << error;
        const Decoded decoded = decode(png);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.samples, rgba);
    }
}

TEST(RynRunnerCliPngEncoderTest, WhatAPngCantHoldIsRefused) {
    const uint8_t pixel[8] = {};
    struct Case {
        int width, height, bytesPerChannel;
        const char *message;
    };
    for (const Case &c : {Case{0, 1, 1, "a PNG can't hold a 0x1 frame"}, Case{1, -1, 1, "a PNG can't hold a 1x-1"},
                          Case{1, 1, 3, "of 24-bit channels"}}) {
        PngEncoder encoder;
        std::vector<uint8_t> png = {1};
        std::string error;
        EXPECT_FALSE(encoder.encode(pixel, c.width, c.height, c.bytesPerChannel, png, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_TRUE(png.empty());
    }
}

}  // namespace
