// `ryn-runner render --out NAME.exr`: OpenEXR files of half (or, with --bits 32, float) channels holding the values
// the shader produced, alpha kept and colours premultiplied as OpenEXR expects; read back with libopenexr.
#include <gtest/gtest.h>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>

#include <set>

#include "RynRunnerCliTestSupport.h"

namespace {

using ryn::test::contains;
using ryn::test::runCli;
using ryn::test::ScratchFolder;
using ryn::test::writeFile;

/// An EXR file's R, G, B and A as floats, top row first, and the type its R channel is stored in.
struct ExrImage {
    // Stays false unless the pixels were read. It is false when the R channel is missing or
    // OpenEXR throws.
    bool ok = false;
    int width = 0, height = 0;
    // Meaningful only when `ok` is true.
    Imf::PixelType type = Imf::HALF;
    std::vector<float> rgba;
};

// Reads every channel as float, whatever its stored type, so half and float files compare alike.
ExrImage readExr(const std::string &path) {
    ExrImage image;
    try {
        Imf::InputFile file(path.c_str());
        const Imath::Box2i window = file.header().dataWindow();
        // The data window's bounds are inclusive, so min 0 and max 599 give a width of 600.
        image.width = window.max.x - window.min.x + 1;
        image.height = window.max.y - window.min.y + 1;
        const Imf::Channel *red = file.header().channels().findChannel("R");
        // Returns early with `ok` false and `rgba` empty.
        if (!red) return image;
        image.type = red->type;
        image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
        Imf::FrameBuffer buffer;
        const char *const names[4] = {"R", "G", "B", "A"};
        // The four slices interleave into `rgba`. Channel c starts at float c, with a 16-byte step
        // between pixels and 16 × width bytes between rows.
        for (int c = 0; c < 4; ++c)
            buffer.insert(names[c], Imf::Slice(Imf::FLOAT, reinterpret_cast<char *>(image.rgba.data() + c),
                                               sizeof(float) * 4, sizeof(float) * 4 * image.width));
        file.setFrameBuffer(buffer);
        file.readPixels(window.min.y, window.max.y);
        image.ok = true;
    } catch (const std::exception &) {
        image.ok = false;
    }
    return image;
}

// A 600-pixel ramp has more steps than 8-bit channels can hold. Finding over 256 distinct reds
// shows the file keeps finer values.
TEST(RynRunnerCliExrTest, AGradientKeepsMoreThan256LevelsInHalfAndFloatFiles) {
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    writeFile(folder / "gradient.glsl",
              "void main() { gl_FragColor = vec4(gl_FragCoord.x / iResolution.x, 0.25, 0.0, 1.0); }\n");
    struct Case {
        const char *bits;
        Imf::PixelType type;
    };
    for (const Case &each : {Case{"16", Imf::HALF}, Case{"32", Imf::FLOAT}}) {
        std::string errors;
        // The pattern `g16-%d.exr` yields `g16-1.exr` and `g16-2.exr`, the names read back below.
        ASSERT_EQ(runCli({"render", "--size", "600x2", "--frames", "2", "--bits", each.bits, "--shader",
                          folder / "gradient.glsl", "--out", folder / ("g" + std::string(each.bits) + "-%d.exr")},
                         nullptr, &errors),
                  0)
            << errors;
        for (int frame = 1; frame <= 2; ++frame) {
            ExrImage image = readExr(folder / ("g" + std::string(each.bits) + "-" + std::to_string(frame) + ".exr"));
            ASSERT_TRUE(image.ok);
            EXPECT_EQ(image.type, each.type);
            ASSERT_EQ(image.width, 600);
            ASSERT_EQ(image.height, 2);
            std::set<float> levels;
            for (int x = 0; x < image.width; ++x) {
                // Only the top row is checked: pixel x starts at float x × 4.
                const float *pixel = &image.rgba[static_cast<size_t>(x) * 4];
                levels.insert(pixel[0]);
                // The shader sees pixel centres, so x = 0 expects 0.5 / 600 ≈ 0.00083.
                EXPECT_NEAR(pixel[0], (x + 0.5) / 600, 0.002) << "x " << x;
                EXPECT_NEAR(pixel[1], 0.25, 0.002);
                EXPECT_EQ(pixel[3], 1.0f);
            }
            EXPECT_GT(levels.size(), 256u);
        }
    }
}

TEST(RynRunnerCliExrTest, AlphaIsKeptWithPremultipliedColours) {
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    writeFile(folder / "alpha.glsl", "void main() { gl_FragColor = vec4(0.0, 0.5, 0.0, 0.5); }\n");
    std::string errors;
    ASSERT_EQ(runCli({"render", "--size", "8x8", "--shader", folder / "alpha.glsl", "--out", folder / "a.exr"}, nullptr,
                     &errors),
              0)
        << errors;
    ExrImage image = readExr(folder / "a.exr");
    ASSERT_TRUE(image.ok);
    // The shader's colours are premultiplied already (as the composition renders them): the file holds them as they
    // are, where a PNG's come out straight (full green).
    EXPECT_NEAR(image.rgba[1], 0.5, 0.002);
    EXPECT_NEAR(image.rgba[3], 0.5, 0.002);
    // No temporary file is left beside the output.
    EXPECT_EQ(folder.list(), (std::vector<std::string>{"a.exr", "alpha.glsl"}));
}

TEST(RynRunnerCliExrTest, ValuesBeyondZeroToOneAreKept) {
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    // A value of 4.0 and a negative -0.5 test that the written values are neither clamped nor
    // rounded to 8 bits.
    writeFile(folder / "bright.glsl", "void main() { gl_FragColor = vec4(4.0, -0.5, 0.001, 1.0); }\n");
    for (const char *bits : {"16", "32"}) {
        std::string errors;
        ASSERT_EQ(runCli({"render", "--size", "4x4", "--bits", bits, "--shader", folder / "bright.glsl", "--out",
                          folder / "bright.exr"},
                         nullptr, &errors),
                  0)
            << errors;
        ExrImage image = readExr(folder / "bright.exr");
        ASSERT_TRUE(image.ok);
        // 4.0 and -0.5 are exact in half, so both widths must match them as floats.
        EXPECT_FLOAT_EQ(image.rgba[0], 4.0f) << bits;
        EXPECT_FLOAT_EQ(image.rgba[1], -0.5f) << bits;
        // Near 0.001, half's step is 2⁻²⁰ ≈ 9.5e-7, so rounding stays within the 2e-6 tolerance.
        EXPECT_NEAR(image.rgba[2], 0.001f, 0.000002f) << bits;
    }
}

// This refusal happens during parsing with status 2, so no composition is needed.
TEST(RynRunnerCliExrTest, FloatChannelsAreForExrFilesAlone) {
    std::string errors;
    EXPECT_EQ(runCli({"render", "--bits", "32", "--out", "f%d.png"}, nullptr, &errors), 2);
    EXPECT_TRUE(contains(errors, "--bits 32 applies to EXR files")) << errors;
}

}  // namespace
