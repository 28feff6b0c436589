// `ryn-runner render --frame-range`: parts of an animation rendered apart are the frames of one render, byte for
// byte, with the animation's file numbers; and the ranges it refuses.
#include <gtest/gtest.h>

#include "RynRunnerCliTestSupport.h"
#include "RynRunnerRenderOptions.h"

namespace {

using ryn::test::contains;
using ryn::test::PngImage;
using ryn::test::readPng;
using ryn::test::runCli;
using ryn::test::ScratchFolder;
using ryn::test::writeFile;

// iFrame, iTime and iTimeDelta each show in a channel, so a part numbered or timed differently from one render
// can't give the same bytes.
const char *const frameShader =
    "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
    "    fragColor = vec4(float(iFrame % 256) / 255.0, fract(iTime * 0.37), iTimeDelta * 4.0, 1.0);\n"
    "}\n";

TEST(RynRunnerCliFrameRangeTest, PartsRenderedApartAreTheFramesOfOneRender) {
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    writeFile(folder / "frame.glsl", frameShader);
    // 0.1 / 30 steps aren't exact in binary: a time summed frame by frame would drift from START + N / FPS.
    const std::vector<std::string> animation = {"render",
                                                "--size",
                                                "24x16",
                                                "--time",
                                                "0.1:0.9",
                                                "--fps",
                                                "30",
                                                "--depth",
                                                "8",
                                                "--shader",
                                                folder / "frame.glsl",
                                                "-q"};
    std::vector<std::string> whole = animation;
    whole.insert(whole.end(), {"--out", folder / "whole/%03d.png"});
    std::string errors;
    ASSERT_EQ(runCli(whole, nullptr, &errors), 0) << errors;
    ASSERT_EQ(folder.list("whole").size(), 24u);
    // Uneven parts, one running over the end, at one and at three jobs.
    const std::vector<std::vector<std::string>> parts = {{"0:7", "1"}, {"7:8", "3"}, {"8:19", "3"}, {"19:40", "1"}};
    for (const std::vector<std::string> &part : parts) {
        std::vector<std::string> arguments = animation;
        arguments.insert(arguments.end(),
                         {"--frame-range", part[0], "--jobs", part[1], "--out", folder / "parts/%03d.png"});
        ASSERT_EQ(runCli(arguments, nullptr, &errors), 0) << part[0] << ": " << errors;
    }
    ASSERT_EQ(folder.list("parts"), folder.list("whole"));
    for (const std::string &name : folder.list("whole")) {
        PngImage one = readPng(folder / "whole/" + name), part = readPng(folder / "parts/" + name);
        ASSERT_TRUE(one.ok && part.ok) << name;
        EXPECT_EQ(one.rgba, part.rgba) << name;
    }
    // Frame 20 (file 021) is iFrame 20: the part didn't count from its own start.
    EXPECT_EQ(readPng(folder / "parts/021.png").pixel(0, 0)[0], 20);
}

TEST(RynRunnerCliFrameRangeTest, APartSaysWhichFilesItWrote) {
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    std::string errors;
    ASSERT_EQ(
        runCli({"render", "--size", "16x8", "--frames", "10", "--frame-range", "4:6", "--out", folder / "f%02d.png"},
               nullptr, &errors),
        0)
        << errors;
    EXPECT_EQ(folder.list(""), (std::vector<std::string>{"f05.png", "f06.png"}));
    EXPECT_TRUE(contains(errors, "rendered 2 frames of 16x8")) << errors;
    EXPECT_TRUE(contains(errors, "f05.png ... ")) << errors;
    EXPECT_TRUE(contains(errors, "f06.png")) << errors;
}

TEST(RynRunnerCliFrameRangeTest, RangesAreReadAgainstTheAnimation) {
    struct Case {
        std::vector<std::string> arguments;
        long firstFrame, frames;  ///< when accepted
        const char *message;      ///< part of the error, when refused
    };
    const Case cases[] = {
        {{"--frames", "10", "--frame-range", "2:5"}, 2, 3, nullptr},
        {{"--time", "0:1", "--fps", "10", "--frame-range", "7:"}, 7, 3, nullptr},
        {{"--frames", "10", "--frame-range", "8:100"}, 8, 2, nullptr},
        {{"--frame-range", "5:9"}, 5, 4, nullptr},
        {{"--frame-range", "0:1", "--out", "still.png"}, 0, 1, nullptr},
        {{"--frames", "10", "--frame-range", "10:12"},
         0,
         0,
         "starts at frame 10, after the animation's last (it has 10 frames, 0 to 9)"},
        {{"--frame-range", "5:"}, 0, 0, "needs the animation's end"},
        {{"--frame-range", "5:5"}, 0, 0, "(END comes after FIRST)"},
        {{"--frame-range", "5"}, 0, 0, "takes FIRST:END"},
        {{"--frame-range", "-1:4"}, 0, 0, "'-1' is not a whole number"},
        {{"--frame-range", "0:2", "--out", "still.png"}, 0, 0, "has no frame number"},
    };
    for (const Case &c : cases) {
        ryn::cli::RenderOptions options;
        std::string error;
        std::vector<std::string> arguments = c.arguments;
        if (std::find(arguments.begin(), arguments.end(), "--out") == arguments.end())
            arguments.insert(arguments.end(), {"--out", "f%d.png"});
        const bool ok = ryn::cli::parseRenderOptions(arguments, options, error);
        const std::string shown = ::testing::PrintToString(c.arguments);
        if (!c.message) {
            ASSERT_TRUE(ok) << shown << ": " << error;
            EXPECT_EQ(options.firstFrame, c.firstFrame) << shown;
            EXPECT_EQ(options.frames, c.frames) << shown;
        } else {
            EXPECT_FALSE(ok) << shown;
            EXPECT_TRUE(contains(error, c.message)) << shown << ": " << error;
        }
    }
}

}  // namespace
