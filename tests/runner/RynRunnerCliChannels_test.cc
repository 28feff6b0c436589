// `ryn-runner render --channelN`: pictures reach the real composition's shader through shared surfaces, sampled as
// the channel options say (flip, wrap, filter, mipmaps), on every job, and no segment outlives the render.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "RynIoSurface.h"
#include "RynRunnerChannelPictures.h"
#include "RynRunnerCliTestSupport.h"

namespace {

using namespace ryn::test;

/// Renders with the runner and reads the frames back; checks the run succeeded and left no segment of its own.
std::vector<PngImage> render(const ScratchFolder &folder, std::vector<std::string> arguments, long frames = 1) {
    // "render" is prepended. The fixed depth, frame count and output pattern are appended after
    // the caller's options.
    arguments.insert(arguments.begin(), "render");
    arguments.insert(arguments.end(),
                     {"--depth", "8", "--frames", std::to_string(frames), "--out", folder / "f%d.png"});
    CliProcess runner(arguments);
    const int status = runner.wait();
    EXPECT_EQ(status, 0) << runner.standardError();
    // The runner must exit with 0 and have removed every shared-memory segment it made.
    EXPECT_EQ(segmentsCreatedBy(runner.processId()), std::vector<std::string>{}) << "the picture's segment is gone";
    std::vector<PngImage> images;
    // Frames are expected as f1.png to fN.png, numbered from 1.
    for (long frame = 1; frame <= frames; ++frame) {
        images.push_back(readPng(folder / ("f" + std::to_string(frame) + ".png")));
        EXPECT_TRUE(images.back().ok) << frame;
    }
    return images;
}

/// Each row's first pixel, top row first, as "r,g,b,a".
std::vector<std::string> firstColumn(const PngImage &image) {
    std::vector<std::string> rows;
    // A failed read gives an empty list rather than reading pixels that were never decoded.
    for (unsigned y = 0; y < image.height && image.ok; ++y) {
        const unsigned char *p = image.pixel(0, y);
        rows.push_back(std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
                       std::to_string(p[3]));
    }
    return rows;
}

/// Each pixel of the top row's red channel.
std::vector<int> topRowReds(const PngImage &image) {
    std::vector<int> reds;
    for (unsigned x = 0; x < image.width && image.ok; ++x)
        reds.push_back(image.pixel(x, 0)[0]);
    return reds;
}

const char *const red = "255,0,0,255";
const char *const green = "0,255,0,255";

class RynRunnerCliChannelsTest : public ::testing::Test {
protected:
    // In halves.png the first two rows are red and the last two green, top first. In plain.glsl
    // each fragment samples the picture at its own position in the frame.
    void SetUp() override {
        // 4 x 4: the top half red, the bottom half green.
        std::vector<uint8_t> redRow, greenRow;
        for (int x = 0; x < 4; ++x) {
            redRow.insert(redRow.end(), {255, 0, 0});
            greenRow.insert(greenRow.end(), {0, 255, 0});
        }
        writeFile(folder / "halves.png", pngBytes(4, 4, PNG_COLOR_TYPE_RGB, 8, {redRow, redRow, greenRow, greenRow}));
        writeShader("plain.glsl", "texture2D(iChannel0, gl_FragCoord.xy / iResolution.xy)");
    }

    // Wraps one colour expression into a whole fragment shader.
    void writeShader(const std::string &name, const std::string &colour) {
        writeFile(folder / name, "void main() {\n    gl_FragColor = " + colour + ";\n}\n");
    }

    ScratchFolder folder;
};

// In the 8x8 frame each of the picture's 4 rows covers two frame rows. Upright means red on top,
// read top row first. All three frames, rendered with 3 jobs, must match.
TEST_F(RynRunnerCliChannelsTest, APictureAppearsUprightUnlessUnflippedOnEveryJob) {
    RYN_REQUIRE_COMPOSITION();
    const std::vector<std::string> upright = {red, red, red, red, green, green, green, green};
    for (const PngImage &frame : render(folder,
                                        {"--size", "8x8", "--shader", folder / "plain.glsl", "--channel0",
                                         folder / "halves.png", "--channel0-filter", "nearest", "--jobs", "3"},
                                        3))
        EXPECT_EQ(firstColumn(frame), upright);
    // With flip off the same picture shows green on top.
    const std::vector<std::string> unflipped = {green, green, green, green, red, red, red, red};
    EXPECT_EQ(firstColumn(
                  render(folder, {"--size", "8x8", "--shader", folder / "plain.glsl", "--channel0",
                                  folder / "halves.png", "--channel0-filter", "nearest", "--channel0-flip", "no"})[0]),
              unflipped);
}

TEST_F(RynRunnerCliChannelsTest, WrapRepeatsOrClamps) {
    RYN_REQUIRE_COMPOSITION();
    // Twice up the picture: the top half of the frame samples above it.
    writeShader("twice.glsl", "texture2D(iChannel0, gl_FragCoord.xy / iResolution.xy * vec2(1.0, 2.0))");
    const std::vector<std::string> base = {
        "--size", "8x8", "--shader", folder / "twice.glsl", "--channel3", folder / "halves.png", "--channel3-filter",
        "nearest"};
    std::vector<std::string> repeat = base, clamp = base;
    repeat.insert(repeat.end(), {"--channel3-wrap", "repeat"});
    clamp.insert(clamp.end(), {"--channel3-wrap", "clamp"});
    // The shader reads iChannel0; channel 3 feeds iChannel3.
    writeShader("twice.glsl", "texture2D(iChannel3, gl_FragCoord.xy / iResolution.xy * vec2(1.0, 2.0))");
    // Rows top first sample v = 1.875, 1.625, 1.375, 1.125, 0.875, 0.625, 0.375, 0.125. With
    // repeat these wrap to .875 .625 .375 .125, twice over, which reads as red red green green.
    // With clamp, every v above 1 reads the top row, red.
    EXPECT_EQ(firstColumn(render(folder, repeat)[0]),
              (std::vector<std::string>{red, red, green, green, red, red, green, green}));
    EXPECT_EQ(firstColumn(render(folder, clamp)[0]),
              (std::vector<std::string>{red, red, red, red, red, red, green, green}));
}

TEST_F(RynRunnerCliChannelsTest, FilterNearestLinearAndMipmap) {
    RYN_REQUIRE_COMPOSITION();
    // Black and white texels side by side: linear filtering blends them between their centres.
    writeFile(folder / "pair.png", pngBytes(2, 1, PNG_COLOR_TYPE_GRAY, 8, {{0, 255}}));
    writeShader("row.glsl", "texture2D(iChannel1, vec2(gl_FragCoord.x / iResolution.x, 0.5))");
    const std::vector<std::string> base = {
        "--size",          "8x1",   "--shader",         folder / "row.glsl", "--channel1", folder / "pair.png",
        "--channel1-wrap", "clamp", "--channel1-filter"};
    std::vector<std::string> nearest = base, linear = base;
    nearest.push_back("nearest");
    linear.push_back("linear");
    // Pixel centres sit at u = (i + 0.5) / 8, so the first four fall in the black texel.
    EXPECT_EQ(topRowReds(render(folder, nearest)[0]), (std::vector<int>{0, 0, 0, 0, 255, 255, 255, 255}));
    const std::vector<int> blended = topRowReds(render(folder, linear)[0]);
    ASSERT_EQ(blended.size(), 8u);
    EXPECT_EQ(blended[0], 0);
    // Texel centres are at u = 0.25 and 0.75. Pixel 3 is at u = 3.5/8 = 0.4375, which is (0.4375 -
    // 0.25) / 0.5 = 0.375 of the way, and 0.375 * 255 ≈ 96. Pixels 0 and 7 lie outside the
    // centres, and clamp holds them at 0 and 255.
    EXPECT_NEAR(blended[3], 96, 2) << "three eighths of the way from black to white";
    EXPECT_EQ(blended[7], 255);

    // A 4 x 4 checkerboard read with a large level bias: the smallest mipmap level is its average; without mipmaps
    // each texel stays black or white.
    std::vector<std::vector<uint8_t>> checker;
    // Rows alternate 255 0 255 0 and 0 255 0 255.
    for (int y = 0; y < 4; ++y)
        checker.push_back({static_cast<uint8_t>(y % 2 ? 0 : 255), static_cast<uint8_t>(y % 2 ? 255 : 0),
                           static_cast<uint8_t>(y % 2 ? 0 : 255), static_cast<uint8_t>(y % 2 ? 255 : 0)});
    writeFile(folder / "checker.png", pngBytes(4, 4, PNG_COLOR_TYPE_GRAY, 8, checker));
    // The third argument is a level bias. The 4x4 picture's mipmaps go 4, 2, 1, so a bias of 8
    // reaches the 1x1 level, whose value is the mean 127.5.
    writeShader("biased.glsl", "texture2D(iChannel2, gl_FragCoord.xy / iResolution.xy, 8.0)");
    const std::vector<std::string> checkerBase = {
        "--size", "4x4", "--shader", folder / "biased.glsl", "--channel2", folder / "checker.png", "--channel2-filter"};
    std::vector<std::string> mipmap = checkerBase, plain = checkerBase;
    mipmap.push_back("mipmap");
    plain.push_back("linear");
    for (int red : topRowReds(render(folder, mipmap)[0]))
        EXPECT_NEAR(red, 128, 2) << "the average";
    // Without mipmaps the bias changes nothing. Each pixel of the 4x4 frame sits on a texel
    // centre, so even linear filtering gives pure black or white.
    for (int red : topRowReds(render(folder, plain)[0]))
        EXPECT_TRUE(red == 0 || red == 255) << red;
}

TEST_F(RynRunnerCliChannelsTest, TheKeyboardHasEveryKeyUp) {
    RYN_REQUIRE_COMPOSITION();
    // The shader samples key 65 on row 0, then adds 0.25, 0.5, 0.75 and 1. From an all-zero
    // texture that gives 63.75, 127.5 and 191.25, written as 64, 128 and 191.
    writeShader("keys.glsl", "texture2D(iChannel0, vec2(65.5 / 256.0, 0.5 / 3.0)) + vec4(0.25, 0.5, 0.75, 1.0)");
    EXPECT_EQ(
        firstColumn(render(folder, {"--size", "2x2", "--shader", folder / "keys.glsl", "--channel0", "keyboard"})[0]),
        (std::vector<std::string>{"64,128,191,255", "64,128,191,255"}));
}

TEST_F(RynRunnerCliChannelsTest, APictureThatCantBeHadStopsTheRenderBeforeItStarts) {
    writeFile(
        folder / "cut.png",
        pngBytes(4, 4, PNG_COLOR_TYPE_GRAY, 8, {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}}).substr(0, 40));
    const struct {
        std::string path;
        const char *message;
    } cases[] = {
        {folder / "missing.png", "No such file"},
        {folder.path, "not a regular file"},
        {folder / "cut.png", "damaged or truncated PNG"},
    };
    for (const auto &test : cases) {
        std::string errors;
        // folder.path is the folder itself, which is not a regular file.
        EXPECT_NE(runCli({"render", "--channel0", test.path, "--out", folder / "x%d.png"}, nullptr, &errors), 0);
        EXPECT_NE(errors.find(test.message), std::string::npos) << errors;
        // The folder must hold only what SetUp and this test wrote, so no frame was made before
        // the failure.
        EXPECT_EQ(folder.list(), (std::vector<std::string>{"cut.png", "halves.png", "plain.glsl"})) << "no frame";
    }
}

TEST_F(RynRunnerCliChannelsTest, TheShellFeedsAChannel) {
    RYN_REQUIRE_COMPOSITION();
    // A file name with a space, ':' and ','.
    writeFile(folder / "a b:c,d.png", pngBytes(1, 1, PNG_COLOR_TYPE_GRAY, 8, {{9}}));
    CliProcess shell({"shell"},
                     "channel 2 wrap=clamp flip=no " + (folder / "a b:c,d.png") +
                         "\nget ImageWithShadertoy:Channel2\nchannel 4 x\nchannel 1 filter=cubic keyboard\n");
    // The shell keeps going after a failed line and ends with status 1.
    EXPECT_EQ(shell.wait(), 1) << "two commands failed";
    EXPECT_NE(shell.standardOutput().find("{\"pointer\":"), std::string::npos) << "the port holds an image";
    const std::string errors = shell.standardError();
    EXPECT_NE(errors.find("line 3: channel needs a channel number"), std::string::npos) << errors;
    EXPECT_NE(errors.find("line 4: --channel1-filter must be nearest, linear or mipmap"), std::string::npos) << errors;
    EXPECT_EQ(segmentsCreatedBy(shell.processId()), std::vector<std::string>{});
}

TEST_F(RynRunnerCliChannelsTest, APictureWithAlphaReachesTheShaderWithStraightColours) {
    RYN_REQUIRE_COMPOSITION();
    // Half-transparent orange: Shadertoy samples (200, 100, 50) and alpha 128, not colours multiplied by alpha.
    writeFile(folder / "glass.png", pngBytes(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {{200, 100, 50, 128}}));
    writeShader("opaque.glsl", "vec4(texture2D(iChannel0, vec2(0.5)).rgb, 1.0)");
    writeShader("alpha.glsl", "vec4(vec3(texture2D(iChannel0, vec2(0.5)).a), 1.0)");
    // Two renders read the one texel separately: its colour with alpha forced to 1, then its alpha
    // spread to grey. 128 out of 255 alpha must come back as 128.
    for (const auto &[shader, expected] :
         {std::pair<const char *, const char *>{"opaque.glsl", "200,100,50,255"}, {"alpha.glsl", "128,128,128,255"}}) {
        SCOPED_TRACE(shader);
        EXPECT_EQ(firstColumn(render(folder, {"--size", "1x1", "--shader", folder / shader, "--channel0",
                                              folder / "glass.png", "--channel0-filter", "nearest"})[0]),
                  std::vector<std::string>{expected});
    }
}

TEST_F(RynRunnerCliChannelsTest, A16BitPictureKeepsItsDepthAllTheWayToTheShader) {
    RYN_REQUIRE_COMPOSITION();
    // A grey ramp of 1024 levels, 64 apart: 8 bits would merge them four by four.
    std::vector<uint8_t> ramp;
    // Level x is x * 64, stored big-endian as PNG stores 16-bit samples. x = 5 gives 320 = 0x0140,
    // stored as 0x01, 0x40. The top level is 1023 * 64 = 65472.
    for (unsigned x = 0; x < 1024; ++x)
        ramp.insert(ramp.end(), {static_cast<uint8_t>(x * 64 >> 8), static_cast<uint8_t>(x * 64 & 0xff)});
    writeFile(folder / "ramp.png", pngBytes(1024, 1, PNG_COLOR_TYPE_GRAY, 16, {ramp}));
    std::string frame, errors;
    // Output "-" sends the raw frame to standard output, which the test expects as 8 bytes per
    // pixel.
    ASSERT_EQ(ryn::test::runCli(
                  {"render", "--size", "1024x1", "--depth", "32", "--bits", "16", "--shader", folder / "plain.glsl",
                   "--channel0", folder / "ramp.png", "--channel0-filter", "nearest", "--out", "-"},
                  &frame, &errors),
              0)
        << errors;
    ASSERT_EQ(frame.size(), 1024u * 8);
    std::set<uint16_t> levels;
    for (unsigned x = 0; x < 1024; ++x) {
        uint16_t red = 0;
        // The first two bytes of each pixel are read as red in host byte order.
        memcpy(&red, frame.data() + x * 8, sizeof red);
        levels.insert(red);
        EXPECT_NEAR(red, x * 64, 2) << "x " << x;
    }
    // 1024 distinct levels show no neighbours merged; 8 bits would allow at most 256.
    EXPECT_EQ(levels.size(), 1024u);
    EXPECT_FALSE(contains(errors, "passed on at 8")) << errors;
}

TEST_F(RynRunnerCliChannelsTest, ACubeMapFromSixFacesOrACrossIsSampledByDirection) {
    RYN_REQUIRE_COMPOSITION();
    // One colour a face, in the order the option takes them: +x, -x, +y, -y, +z, -z.
    const std::vector<std::vector<uint8_t>> colours = {{255, 0, 0},     {0, 255, 0},   {0, 0, 255},
                                                       {255, 255, 255}, {255, 255, 0}, {0, 255, 255}};
    std::vector<std::string> faceOptions;
    for (size_t face = 0; face < colours.size(); ++face) {
        std::vector<uint8_t> row;
        for (int x = 0; x < 2; ++x)
            row.insert(row.end(), colours[face].begin(), colours[face].end());
        const std::string name = folder / ("face" + std::to_string(face) + ".png");
        writeFile(name, pngBytes(2, 2, PNG_COLOR_TYPE_RGB, 8, {row, row}));
        faceOptions.insert(faceOptions.end(), {"--channel0-cube", name});
    }
    // In the 6x1 frame p.x runs 0.5 to 5.5, so int(p.x) selects directions 0 to 5, one per pixel.
    writeFile(folder / "directions.glsl",
              "void mainImage(out vec4 c, in vec2 p) {\n"
              "    vec3 d[6] = vec3[](vec3(1, 0, 0), vec3(-1, 0, 0), vec3(0, 1, 0), vec3(0, -1, 0), vec3(0, 0, 1),\n"
              "                       vec3(0, 0, -1));\n"
              "    c = texture(iChannel0, d[int(p.x)]);\n"
              "}\n");
    std::vector<std::string> arguments = {"--size", "6x1", "--shader", folder / "directions.glsl", "--channel0-filter",
                                          "nearest"};
    arguments.insert(arguments.end(), faceOptions.begin(), faceOptions.end());
    const std::vector<PngImage> frames = render(folder, arguments);
    ASSERT_EQ(frames.size(), 1u);
    // Pixel i must show face i's colour, which ties the option order to the cube's face order.
    for (unsigned face = 0; face < colours.size(); ++face) {
        SCOPED_TRACE(face);
        const unsigned char *p = frames[0].pixel(face, 0);
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}),
                  (std::vector<int>{colours[face][0], colours[face][1], colours[face][2]}));
    }
}

}  // namespace
