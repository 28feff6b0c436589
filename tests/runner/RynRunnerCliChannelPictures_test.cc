// Channel pictures as the runner reads them: every kind of PNG and JPEG decoded to 8-bit RGBA, refused files, the
// channel options, the keyboard texture, cube maps and the rows that go into a shared surface.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "RynRunnerChannelImage.h"
#include "RynRunnerChannelOptions.h"
#include "RynRunnerChannelPictures.h"
#include "RynRunnerChannelSurfaces.h"
#include "RynRunnerCliTestSupport.h"
#include "RynRunnerRenderOptions.h"

namespace {

using namespace ryn::cli;
using namespace ryn::test;

using Pixel = std::vector<int>;

// Pixels are row-major with 4 bytes each, so (1, 1) in a 2-wide picture starts at byte (1*2+1)*4 =
// 12. The size_t cast keeps y*width from wrapping in 32 bits.
Pixel pixelAt(const ChannelPixels &pixels, uint32_t x, uint32_t y) {
    const uint8_t *p = &pixels.rgba[(static_cast<size_t>(y) * pixels.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// reduced is the expected value of sixteenBits() for the source. tolerance is the allowed
// difference per channel: 1 for 16-to-8 reduction, more for lossy JPEG.
struct DecodeCase {
    const char *name;
    std::string bytes;
    Pixel topLeft;
    Pixel bottomRight;
    bool reduced;
    int tolerance;
};

// Colour types without alpha must come out opaque (alpha 255), and grey is copied into red, green
// and blue. In the 1-bit case, each row byte 0x40 sets only the second bit, so (0,0) is black and
// (1,1) is white. In the palette case, entry 0 has alpha 128 and entry 1 has none, so (0,0) is
// half-transparent red and (1,1) is opaque blue. The 16-bit cases keep roughly each sample's high
// byte: 0x1234 comes out near 0x12.
TEST(RynRunnerCliChannelPicturesTest, EveryKindOfPictureComesOutAsRgba) {
    // 2 x 2 pictures whose top-left and bottom-right pixels differ.
    const std::vector<DecodeCase> cases = {
        {"PNG RGBA 8",
         pngBytes(2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, {{10, 20, 30, 40, 0, 0, 0, 0}, {0, 0, 0, 0, 200, 150, 100, 50}}),
         {10, 20, 30, 40},
         {200, 150, 100, 50},
         false,
         0},
        {"PNG RGB 8",
         pngBytes(2, 2, PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 0, 0, 0}, {0, 0, 0, 250, 251, 252}}),
         {1, 2, 3, 255},
         {250, 251, 252, 255},
         false,
         0},
        {"PNG grey 8",
         pngBytes(2, 2, PNG_COLOR_TYPE_GRAY, 8, {{7, 0}, {0, 99}}),
         {7, 7, 7, 255},
         {99, 99, 99, 255},
         false,
         0},
        {"PNG grey 1",
         pngBytes(2, 2, PNG_COLOR_TYPE_GRAY, 1, {{0x40}, {0x40}}),
         {0, 0, 0, 255},
         {255, 255, 255, 255},
         false,
         0},
        {"PNG grey+alpha 8",
         pngBytes(2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {{5, 6, 0, 0}, {0, 0, 80, 90}}),
         {5, 5, 5, 6},
         {80, 80, 80, 90},
         false,
         0},
        {"PNG palette with transparency",
         pngBytes(2, 2, PNG_COLOR_TYPE_PALETTE, 8, {{0, 1}, {1, 1}}, {{255, 0, 0}, {0, 0, 255}}, {128}),
         {255, 0, 0, 128},
         {0, 0, 255, 255},
         false,
         0},
        {"PNG RGBA 16",
         pngBytes(2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 16,
                  {{0x12, 0x34, 0xab, 0xcd, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0},
                   {0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0x40, 0xff, 0x00, 0x01, 0xff, 0xff}}),
         {0x12, 0xab, 0xff, 0xff},
         {0x80, 0x40, 0x00, 0xff},
         true,
         1},
        {"PNG grey 16",
         pngBytes(2, 2, PNG_COLOR_TYPE_GRAY, 16, {{0x55, 0x00, 0, 0}, {0, 0, 0xee, 0x10}}),
         {0x55, 0x55, 0x55, 255},
         {0xee, 0xee, 0xee, 255},
         true,
         1},
        {"PNG interlaced",
         pngBytes(2, 2, PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 0, 0, 0}, {0, 0, 0, 9, 8, 7}}, {}, {}, true),
         {1, 2, 3, 255},
         {9, 8, 7, 255},
         false,
         0},
        {"JPEG RGB",
         jpegBytes(2, 2, 3, {200, 40, 40, 200, 40, 40, 200, 40, 40, 200, 40, 40}),
         {200, 40, 40, 255},
         {200, 40, 40, 255},
         false,
         6},
        {"JPEG grey", jpegBytes(2, 2, 1, {90, 90, 90, 90}), {90, 90, 90, 255}, {90, 90, 90, 255}, false, 2},
    };
    for (const DecodeCase &test : cases) {
        SCOPED_TRACE(test.name);
        // This guards against a helper that failed to build the test file, which would otherwise
        // show up as a decoder refusal.
        ASSERT_FALSE(test.bytes.empty());
        ChannelPixels pixels;
        std::string error;
        ASSERT_TRUE(decodeChannelImage(test.bytes, "p", pixels, error)) << error;
        EXPECT_EQ(pixels.width, 2u);
        EXPECT_EQ(pixels.height, 2u);
        // sixteenBits() must be true exactly for the 16-bit sources, while rgba is still read here
        // as 8-bit values.
        EXPECT_EQ(pixels.sixteenBits(), test.reduced);
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(pixelAt(pixels, 0, 0)[c], test.topLeft[c], test.tolerance) << "top left, channel " << c;
            EXPECT_NEAR(pixelAt(pixels, 1, 1)[c], test.bottomRight[c], test.tolerance) << "bottom right, channel " << c;
        }
    }
}

/// The CRC of PNG chunks (and zlib's).
uint32_t chunkCrc(const char *bytes, size_t length) {
    // This is the bitwise CRC-32. The register starts all ones. Each byte is xored into the low
    // bits, then shifted right eight times, xoring 0xedb88320 whenever the bit shifted out was 1.
    // 0u - (crc & 1) is either all ones or zero, so it acts as a mask without a branch. The result
    // is inverted at the end.
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= static_cast<uint8_t>(bytes[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

/// `bytes` with the 32-bit big-endian value at `offset` replaced.
std::string withBigEndian32(std::string bytes, size_t offset, uint32_t value) {
    // The most significant byte goes first, as PNG stores integers. Each cast keeps the low 8 bits
    // of its shift.
    const char big[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                         static_cast<char>(value)};
    // bytes is a by-value copy, so the caller's string is untouched, and the length does not
    // change.
    return bytes.replace(offset, 4, big, 4);
}

// Every refusal must name the file and leave rgba empty, so a failed decode never hands back
// partial pixels.
TEST(RynRunnerCliChannelPicturesTest, DamagedForgedAndHugePicturesAreClearErrors) {
    const std::string png = pngBytes(2, 2, PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});
    const std::string jpeg = jpegBytes(8, 8, 3, std::vector<uint8_t>(8 * 8 * 3, 100));
    // A JPEG's size is in its SOF marker: height and width, 16 bits each, 3 bytes after the marker's length.
    std::string hugeJpeg = jpeg;
    const size_t sof = hugeJpeg.find("\xff\xc0");
    ASSERT_NE(sof, std::string::npos);
    hugeJpeg.replace(sof + 5, 4, "\x9c\x40\x9c\x40", 4);  // 40000 x 40000
    // The IHDR's width and height (offsets 16 and 20); libpng checks the chunk's CRC, so a forger fixes it.
    auto forgedPng = [&](uint32_t width, uint32_t height) {
        std::string bytes = withBigEndian32(withBigEndian32(png, 16, width), 20, height);
        // The CRC covers the chunk type and its data. After the 8-byte signature and 4-byte
        // length, "IHDR" starts at 12. The 4 type bytes plus 13 data bytes make 17, and the CRC
        // follows at 29.
        uint32_t crc = chunkCrc(&bytes[12], 17);
        return withBigEndian32(bytes, 29, crc);
    };
    // 16384 x 16384 passes the per-side limit, but it would be 16384*16384*4 = 1 GiB of RGBA. That
    // is above the 256 MB the message names.
    const struct {
        const char *name;
        std::string bytes;
        const char *message;
    } cases[] = {
        {"empty", "", "neither a PNG nor a JPEG"},
        {"text", "void main() {}", "neither a PNG nor a JPEG"},
        {"PNG cut in the header", png.substr(0, 20), "damaged or truncated PNG"},
        {"PNG cut in its pixels", png.substr(0, png.size() - 20), "damaged or truncated PNG"},
        {"PNG 100000 wide", forgedPng(100000, 2), "at most 16384 pixels a side"},
        {"PNG 16384 x 16384", forgedPng(16384, 16384), "256 MB"},
        {"JPEG cut short", jpeg.substr(0, jpeg.size() / 2), ""},
        {"JPEG cut in the header", jpeg.substr(0, 30), "damaged or truncated JPEG"},
        {"JPEG 40000 x 40000", hugeJpeg, "at most 16384 pixels a side"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        ChannelPixels pixels;
        std::string error;
        const bool decoded = decodeChannelImage(test.bytes, "p.png", pixels, error);
        // An empty expected message marks the one case where either outcome is acceptable.
        if (std::string(test.message).empty()) {
            // libjpeg fills a picture cut short with grey and warns: that is a picture, not a crash.
            if (!decoded) {
                EXPECT_NE(error.find("JPEG"), std::string::npos) << error;
            }
            continue;
        }
        EXPECT_FALSE(decoded);
        EXPECT_NE(error.find(test.message), std::string::npos) << error;
        EXPECT_NE(error.find("p.png"), std::string::npos) << "names the file: " << error;
        EXPECT_TRUE(pixels.rgba.empty());
    }
}

// loadChannelImage must refuse anything but a regular file and put the path in the message. For
// the FIFO, refusing it rather than opening it keeps the call from waiting for a writer that never
// comes.
TEST(RynRunnerCliChannelPicturesTest, OnlyARegularFileIsRead) {
    ScratchFolder folder;
    ASSERT_EQ(mkdir((folder / "folder").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    writeFile(folder / "good.png", pngBytes(1, 1, PNG_COLOR_TYPE_GRAY, 8, {{3}}));
    const struct {
        std::string path;
        const char *message;
    } cases[] = {
        {folder / "missing.png", "No such file"},
        {folder / "folder", "not a regular file"},
        {folder / "fifo", "not a regular file"},
    };
    for (const auto &test : cases) {
        ChannelPixels pixels;
        std::string error;
        EXPECT_FALSE(loadChannelImage(test.path, pixels, error)) << test.path;
        EXPECT_NE(error.find(test.message), std::string::npos) << error;
        EXPECT_NE(error.find(test.path), std::string::npos) << error;
    }
    ChannelPixels pixels;
    std::string error;
    ASSERT_TRUE(loadChannelImage(folder / "good.png", pixels, error)) << error;
    // A 1x1 grey 3 comes back as (3, 3, 3, 255), so a file read by path goes through the same
    // decoding as bytes.
    EXPECT_EQ(pixelAt(pixels, 0, 0), (Pixel{3, 3, 3, 255}));
}

TEST(RynRunnerCliChannelPicturesTest, ChannelOptionsAreReadWithTheirDefaults) {
    // Options accumulate into a ChannelList. finishChannelOptions then checks the list as a whole,
    // and the defaults below are the values the channels hold after it.
    ChannelList channels;
    std::string error;
    // File names keep ':' and ','; "keyboard" is the keyboard.
    ASSERT_TRUE(parseChannelOption("--channel0", "a:b,c.png", channels, error)) << error;
    ASSERT_TRUE(parseChannelOption("--channel0-filter", "nearest", channels, error)) << error;
    ASSERT_TRUE(parseChannelOption("--channel0-flip", "no", channels, error)) << error;
    ASSERT_TRUE(parseChannelOption("--channel1", "keyboard", channels, error)) << error;
    for (int face = 0; face < 6; ++face)
        ASSERT_TRUE(parseChannelOption("--channel3-cube", "f" + std::to_string(face), channels, error)) << error;
    ASSERT_TRUE(finishChannelOptions(channels, error)) << error;
    // The defaults differ by source: a picture gets repeat, the keyboard gets nearest and clamp,
    // and a channel never mentioned stays none. The six cube options gather into one list of six
    // files.
    EXPECT_EQ(channels[0].source, ChannelOptions::Source::picture);
    EXPECT_EQ(channels[0].path, "a:b,c.png");
    EXPECT_EQ(channels[0].filter, ChannelFilter::nearest);
    EXPECT_EQ(channels[0].wrap, ChannelWrap::repeat);
    EXPECT_FALSE(channels[0].flip);
    EXPECT_EQ(channels[1].source, ChannelOptions::Source::keyboard);
    EXPECT_EQ(channels[1].filter, ChannelFilter::nearest);
    EXPECT_EQ(channels[1].wrap, ChannelWrap::clamp);
    EXPECT_EQ(channels[2].source, ChannelOptions::Source::none);
    EXPECT_EQ(channels[3].cubeFiles.size(), 6u);
    // Only filter and wrap appear in these members; flip is not one of them.
    EXPECT_EQ(samplingJsonMembers(channels[0]), "\"filter\": \"nearest\", \"wrapMode\": \"repeat\"");

    // These go through the whole parseRenderOptions. The filter value is checked even when given
    // before the input, and options with no input are refused. The cube count is checked at the
    // end (2 is not 6). Channels run 0 to 3. "--channel0=" has an empty inline value, a different
    // fault from "--channel0" with nothing after it.
    const struct {
        std::vector<std::string> arguments;
        const char *message;
    } wrong[] = {
        {{"--channel4", "a.png"}, "unknown option '--channel4'"},
        {{"--channel0", "a.png", "--channel0", "b.png"}, "given twice"},
        {{"--channel0", "a.png", "--channel0-cube", "b.png"}, "already has another input"},
        {{"--channel0-filter", "cubic", "--channel0", "a.png"}, "nearest, linear or mipmap"},
        {{"--channel0", "a.png", "--channel0-wrap", "mirror"}, "clamp or repeat"},
        {{"--channel0", "a.png", "--channel0-flip", "maybe"}, "yes or no"},
        {{"--channel2-wrap", "clamp"}, "need an input"},
        {{"--channel1-cube", "a", "--channel1-cube", "b"}, "not 2 files"},
        {{"--channel0"}, "needs a value"},
        {{"--channel0="}, "needs a file"},
    };
    for (const auto &test : wrong) {
        RenderOptions options;
        std::string problem;
        EXPECT_FALSE(parseRenderOptions(test.arguments, options, problem)) << test.arguments[0];
        EXPECT_NE(problem.find(test.message), std::string::npos) << problem;
    }
    RenderOptions options;
    // Inline '=' values work for channel options too, mixed with the other render options.
    ASSERT_TRUE(
        parseRenderOptions({"--channel2=x.jpg", "--channel2-wrap=clamp", "--out", "/tmp/x.png"}, options, error))
        << error;
    EXPECT_EQ(options.channels[2].path, "x.jpg");
    EXPECT_EQ(options.channels[2].wrap, ChannelWrap::clamp);
}

/// A picture of `width` x `height` whose every pixel is (cell column, cell row, 7, 255) for cells of `side`.
ChannelPixels cellPicture(uint32_t width, uint32_t height, uint32_t side) {
    ChannelPixels pixels;
    pixels.width = width;
    pixels.height = height;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels.rgba.insert(pixels.rgba.end(), {static_cast<uint8_t>(x / side), static_cast<uint8_t>(y / side),
                                                   static_cast<uint8_t>((x % side) * 10 + y % side), 255});
    return pixels;
}

// assembleCube stacks six square faces vertically, so each face of side s fills rows face*s to
// face*s+s-1 of an s-wide strip. An 8x6 cross with cells of 2 gives 2x12.
TEST(RynRunnerCliChannelPicturesTest, CubeMapsAreStackedFromSixFacesOrACross) {
    ChannelPixels stacked;
    std::string error;
    // A 4:3 cross: +y above, -x +z +x -z across, -y below.
    ASSERT_TRUE(assembleCube({cellPicture(8, 6, 2)}, {"cross.png"}, stacked, error)) << error;
    ASSERT_EQ(stacked.width, 2u);
    ASSERT_EQ(stacked.height, 12u);
    // For each face in order +x, -x, +y, -y, +z, -z, this is the (column, row) of the cross cell
    // it must come from.
    const uint8_t wideCells[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}};
    for (uint32_t face = 0; face < 6; ++face) {
        EXPECT_EQ(pixelAt(stacked, 0, face * 2), (Pixel{wideCells[face][0], wideCells[face][1], 0, 255})) << face;
        // A blue of 11 at each face's bottom-right shows the face was copied without turning.
        EXPECT_EQ(pixelAt(stacked, 1, face * 2 + 1)[2], 11) << "upright, face " << face;
    }
    // A 3:4 cross carries -z upside down below -y.
    ASSERT_TRUE(assembleCube({cellPicture(6, 8, 2)}, {"tall.png"}, stacked, error)) << error;
    // Stacked rows 10 and 11 hold -z, taken from cell (1, 3) below -y. Its top-left pixel carries
    // blue 11, the cell's bottom-right, so the face has been turned 180 degrees.
    EXPECT_EQ(pixelAt(stacked, 0, 10), (Pixel{1, 3, 11, 255}));
    // Six faces, in order.
    std::vector<ChannelPixels> faces;
    for (int face = 0; face < 6; ++face) {
        faces.push_back(cellPicture(2, 2, 2));
        // Each face's first red byte is marked so the stacking order can be read back.
        faces.back().rgba[0] = static_cast<uint8_t>(100 + face);
    }
    ASSERT_TRUE(assembleCube(faces, {"a", "b", "c", "d", "e", "f"}, stacked, error)) << error;
    for (uint32_t face = 0; face < 6; ++face)
        EXPECT_EQ(pixelAt(stacked, 0, face * 2)[0], static_cast<int>(100 + face));
    faces[4] = cellPicture(2, 3, 2);
    // Every face must match the others' size, and the error names the odd one by its label ("e").
    EXPECT_FALSE(assembleCube(faces, {"a", "b", "c", "d", "e", "f"}, stacked, error));
    EXPECT_NE(error.find("the cube face e is 2x3"), std::string::npos) << error;
    // A square picture is neither a 4:3 nor a 3:4 cross.
    EXPECT_FALSE(assembleCube({cellPicture(8, 8, 2)}, {"square.png"}, stacked, error));
    EXPECT_NE(error.find("4 faces wide and 3 high"), std::string::npos) << error;
}

// surfaceRows gives BGRA with colours left as they are, not multiplied by alpha. flip true puts
// the bottom row first; false keeps the top row first.
TEST(RynRunnerCliChannelPicturesTest, SurfaceRowsAreStraightBgraUprightUnlessUnflipped) {
    ChannelPixels pixels;
    pixels.width = 1;
    pixels.height = 2;
    pixels.rgba = {200, 100, 50, 255, 200, 100, 50, 128};  // top opaque, bottom half transparent
    const std::vector<uint8_t> upright = surfaceRows(pixels, true);
    // Bottom row first: the picture's bottom row, its colours as they are (Shadertoy samples straight alpha).
    EXPECT_EQ(upright, (std::vector<uint8_t>{50, 100, 200, 128, 50, 100, 200, 255}));
    const std::vector<uint8_t> unflipped = surfaceRows(pixels, false);
    EXPECT_EQ(unflipped, (std::vector<uint8_t>{50, 100, 200, 255, 50, 100, 200, 128}));
    const ChannelPixels keyboard = keyboardPixels();
    // The keyboard texture is 256x3 and all zeros, which the shader sees as every key up.
    EXPECT_EQ(keyboard.width, 256u);
    EXPECT_EQ(keyboard.height, 3u);
    EXPECT_EQ(keyboard.rgba, std::vector<uint8_t>(256 * 3 * 4, 0));
}

}  // namespace
