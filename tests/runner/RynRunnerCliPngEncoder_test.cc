// PNG frames encoded for speed decode, with libpng, to exactly the pixels given: 8- and 16-bit, every compression
// level, sizes down to one pixel; sizes and depths PNG can't hold are refused.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "RynRunnerPngEncoder.h"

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
            for (int level : {ryn::cli::pngFastestCompression, ryn::cli::pngDefaultCompression, 6,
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
