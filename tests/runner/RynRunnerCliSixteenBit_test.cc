// `ryn-runner render --bits 16`: frames at the depth the composition rendered them, as 16-bit PNG files (colour type
// 6) and raw RGBA16 on standard output, with plain (unpremultiplied) colours like the 8-bit ones.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <set>

#include "RynRunnerCliTestSupport.h"

namespace {

using ryn::test::contains;
using ryn::test::DeepPng;
using ryn::test::readDeepPng;
using ryn::test::runCli;
using ryn::test::ScratchFolder;
using ryn::test::writeFile;

// Red rising from left to right over 600 pixels: more levels than 8 bits hold.
const char *const gradientProgram =
    "void main() { gl_FragColor = vec4(gl_FragCoord.x / iResolution.x, 0.25, 0.0, 1.0); }\n";

// Checks ryn-runner's 16-bit output by running the real executable through runCli and reading the
// PNG back with readDeepPng, which returns the channels in the machine's byte order. The gradient
// test compares each pixel of the first row with the shader's formula and counts distinct red
// levels. It then checks that the raw frames on standard output match the PNG's samples byte for
// byte. The alpha test checks that colour stays straight at 16 bits, and the last test checks only
// usage errors, so it needs no composition.
TEST(RynRunnerCliSixteenBitTest, AGradientKeepsMoreThan256LevelsInThePngAndTheRawFrames) {
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    writeFile(folder / "gradient.glsl", gradientProgram);
    const std::vector<std::string> common = {
        "render", "--size", "600x2", "--bits", "16", "--shader", folder / "gradient.glsl", "-q"};
    std::vector<std::string> toPng = common, toRaw = common;
    toPng.insert(toPng.end(), {"--out", folder / "deep.png"});
    toRaw.insert(toRaw.end(), {"--out", "-"});
    std::string output, errors;
    // The PNG run comes first because its decoded samples are the reference that the raw run is
    // compared against.
    ASSERT_EQ(runCli(toPng, nullptr, &errors), 0) << errors;
    DeepPng image = readDeepPng(folder / "deep.png");
    ASSERT_TRUE(image.ok) << "bit depth " << image.bitDepth << ", colour type " << image.colorType;
    ASSERT_EQ(image.width, 600u);
    std::set<uint16_t> levels;
    // Only row 0 is read, since index x * 4 stays in the first row; the shader depends on x alone,
    // so the second row is the same.
    for (unsigned x = 0; x < image.width; ++x) {
        const uint16_t *pixel = &image.rgba[x * 4];
        levels.insert(pixel[0]);
        // gl_FragCoord.x is at the pixel centre, so pixel x gets red (x + 0.5) / 600. Pixel 0
        // expects about 55 of 65535 and pixel 599 about 65480, and 64 allows for rounding.
        EXPECT_NEAR(pixel[0], (x + 0.5) / 600 * 65535, 64) << "x " << x;
        // Green 0.25 of 65535 is 16383.75.
        EXPECT_NEAR(pixel[1], 0.25 * 65535, 64) << "x " << x;
        EXPECT_EQ(pixel[3], 65535) << "x " << x;
    }
    // Neighbouring pixels differ by about 65535 / 600, or 109 levels, so 600 pixels give far more
    // than the 256 distinct values an 8-bit path could leave.
    EXPECT_GT(levels.size(), 256u);

    ASSERT_EQ(runCli(toRaw, &output, &errors), 0) << errors;
    // Each pixel has four 2-byte channels, so 600 × 2 pixels give 4800 channels and 9600 bytes.
    ASSERT_EQ(output.size(), image.rgba.size() * 2) << "600 x 2 pixels of 8 bytes";
    // readDeepPng swapped the PNG's big-endian samples into machine order, so a byte-for-byte
    // match means standard output carries the same samples in that order.
    EXPECT_EQ(0, memcmp(output.data(), image.rgba.data(), output.size())) << "raw RGBA16 is the PNG's, little-endian";
}

TEST(RynRunnerCliSixteenBitTest, AlphaComesOutStraightAtSixteenBits) {
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    writeFile(folder / "alpha.glsl", "void main() { gl_FragColor = vec4(0.0, 0.5, 0.0, 0.5); }\n");
    std::string errors;
    ASSERT_EQ(runCli({"render", "--size", "8x8", "--bits", "16", "--shader", folder / "alpha.glsl", "--out",
                      folder / "alpha.png"},
                     nullptr, &errors),
              0)
        << errors;
    DeepPng image = readDeepPng(folder / "alpha.png");
    ASSERT_TRUE(image.ok);
    EXPECT_NEAR(image.rgba[0], 0, 64);
    // Straight colour divides by alpha, so green 0.5 over alpha 0.5 gives 1.0, or 65535. A
    // premultiplied value would be near 32768, far outside the 256 allowed.
    EXPECT_NEAR(image.rgba[1], 65535, 256) << "green 0.5 at alpha 0.5 is full green, straight";
    // Alpha 0.5 of 65535 is 32767.5, so 32768 is expected within 64.
    EXPECT_NEAR(image.rgba[3], 32768, 64);
}

TEST(RynRunnerCliSixteenBitTest, BitsOtherThan8Or16AndDeepVideosAreUsageErrors) {
    std::string errors;
    // Status 2 marks a usage error. This test doesn't call RYN_REQUIRE_COMPOSITION, so it runs
    // even without the composition.
    EXPECT_EQ(runCli({"render", "--bits", "12"}, nullptr, &errors), 2);
    EXPECT_TRUE(contains(errors, "--bits must be 8 or 16 (or 32 for EXR files), not '12'")) << errors;
    // 16 bits is valid on its own, but not for a video target.
    EXPECT_EQ(runCli({"render", "--bits", "16", "--out", "v.mp4"}, nullptr, &errors), 2);
    EXPECT_TRUE(contains(errors, "video files are 8-bit")) << errors;
}

}  // namespace
