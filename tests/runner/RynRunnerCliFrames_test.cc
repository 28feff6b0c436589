// From a shared surface's pixels to the files ryn-runner writes: premultiplied BGRA rows, bottom first, become plain
// RGBA rows, top first; PNG files are complete 8-bit RGBA images or aren't there at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "RynRunnerCliTestSupport.h"
#include "RynRunnerPixels.h"
#include "RynRunnerPngWriter.h"

namespace {

using namespace ryn::cli;
using ryn::test::readPng;
using ryn::test::ScratchFolder;

TEST(RynRunnerCliFramesTest, SurfacePixelsBecomeUprightPlainRgba) {
    // Two rows of two pixels as the surface holds them: bottom row first, BGRA, premultiplied.
    const uint8_t surface[] = {
        // bottom row: opaque blue, transparent
        255,
        0,
        0,
        255,
        /**/ 0,
        0,
        0,
        0,
        // top row: half-transparent red (premultiplied 128 of 255 at alpha 128), quarter-alpha grey
        0,
        0,
        128,
        128,
        /**/ 32,
        32,
        32,
        64,
    };
    RgbaFrame frame;
    convertSurfacePixels(surface, 2, 2, frame);
    ASSERT_EQ(frame.width, 2);
    ASSERT_EQ(frame.height, 2);
    const std::vector<uint8_t> expected = {
        // top row first, RGBA, colours divided by alpha (rounded)
        255,
        0,
        0,
        128,
        /**/ 128,
        128,
        128,
        64,
        // bottom row
        0,
        0,
        255,
        255,
        /**/ 0,
        0,
        0,
        0,
    };
    EXPECT_EQ(frame.pixels, expected);
}

TEST(RynRunnerCliFramesTest, PremultipliedChannelsAboveTheirAlphaStayWithinRange) {
    // A channel can't honestly exceed alpha, but a surface from elsewhere might say so.
    const uint8_t surface[] = {200, 100, 255, 100};
    RgbaFrame frame;
    convertSurfacePixels(surface, 1, 1, frame);
    EXPECT_EQ(frame.pixels, (std::vector<uint8_t>{255, 255, 255, 100}));
}

TEST(RynRunnerCliFramesTest, OpaqueRowsAndRowsWithOneTranslucentPixelConvertAlike) {
    // Opaque rows take a faster path four pixels at a time; a translucent pixel anywhere, in the four-pixel part or
    // the rest, sends its row down the per-pixel one. Each row checked against the plain formula.
    for (int width : {1, 3, 4, 5, 11}) {
        for (int translucentAt : {-1, 0, width - 1}) {
            const int height = 2;
            std::vector<uint8_t> surface(static_cast<size_t>(width) * height * 4);
            for (size_t i = 0; i < surface.size(); ++i)
                surface[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(i * 37 + 11);
            if (translucentAt >= 0) {
                uint8_t *pixel = &surface[static_cast<size_t>(translucentAt) * 4];  // bottom row
                pixel[0] = 10, pixel[1] = 20, pixel[2] = 30, pixel[3] = 60;
            }
            RgbaFrame frame;
            convertSurfacePixels(surface.data(), width, height, frame);
            for (int row = 0; row < height; ++row)
                for (int x = 0; x < width; ++x) {
                    const uint8_t *in = &surface[(static_cast<size_t>(row) * width + x) * 4];
                    const uint8_t *out = &frame.pixels[(static_cast<size_t>(height - 1 - row) * width + x) * 4];
                    const int alpha = in[3];
                    for (int c = 0; c < 3; ++c) {
                        const int expected = alpha == 255 ? in[2 - c] : (in[2 - c] * 255 + alpha / 2) / alpha;
                        EXPECT_EQ(out[c], expected) << "width " << width << ", translucent pixel at " << translucentAt
                                                    << ", row " << row << ", x " << x << ", c " << c;
                    }
                    EXPECT_EQ(out[3], alpha);
                }
        }
    }
}

TEST(RynRunnerCliFramesTest, PngFilesAreUprightEightBitRgbaInFoldersMadeForThem) {
    ScratchFolder folder;
    RgbaFrame frame;
    frame.width = 3;
    frame.height = 2;
    for (int i = 0; i < 6; ++i) {
        uint8_t p[4] = {static_cast<uint8_t>(i * 40), static_cast<uint8_t>(255 - i), 7, static_cast<uint8_t>(i + 1)};
        frame.pixels.insert(frame.pixels.end(), p, p + 4);
    }
    std::string error;
    const std::string path = folder / "deep/er/frame.png";
    ASSERT_TRUE(writePng(path, frame, error)) << error;
    ryn::test::PngImage image = readPng(path);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    EXPECT_EQ(image.bitDepth, 8);
    EXPECT_EQ(image.colorType, PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(image.rgba, frame.pixels);
    EXPECT_EQ(folder.list("deep/er"), std::vector<std::string>{"frame.png"}) << "no partial file stays behind";
}

TEST(RynRunnerCliFramesTest, AFileThatCantBeWrittenLeavesNothingBehind) {
    ScratchFolder folder;
    RgbaFrame frame;
    frame.width = frame.height = 1;
    frame.pixels = {1, 2, 3, 4};
    std::string error;

    // The name is taken by a folder: it is never replaced.
    ASSERT_EQ(mkdir((folder / "taken.png").c_str(), 0700), 0);
    EXPECT_FALSE(writePng(folder / "taken.png", frame, error));
    EXPECT_NE(error.find("won't write " + (folder / "taken.png") + ": it is a folder"), std::string::npos) << error;
    EXPECT_EQ(folder.list(), std::vector<std::string>{"taken.png"});

    // A parent that is a file.
    ryn::test::writeFile(folder / "file", "x");
    error.clear();
    EXPECT_FALSE(writePng(folder / "file/frame.png", frame, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(folder.list(), (std::vector<std::string>{"file", "taken.png"}));
}

}  // namespace
