// `ryn-runner render` with a Shadertoy program (a `mainImage`) pasted into a file: every frame gets its own iFrame
// and iTimeDelta, the same whichever composition renders it, and compiler messages count the file's lines.
#include <gtest/gtest.h>

#include "RynRunnerCliTestSupport.h"

namespace {

using ryn::test::contains;
using ryn::test::PngImage;
using ryn::test::readPng;
using ryn::test::runCli;
using ryn::test::ScratchFolder;
using ryn::test::writeFile;

// Red: iFrame; green: iTimeDelta (1/8 s gives 64 of 255); blue: iFrameRate.
const char *const frameProgram = R"(void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    fragColor = vec4(float(iFrame) / 255.0, iTimeDelta * 2.0, iFrameRate / 255.0, 0.0);
}
)";

struct FrameColours {
    int frame, delta, rate, alpha;
};

std::vector<FrameColours> renderFrames(const ScratchFolder &folder, const std::string &jobs, std::string &errors) {
    const std::string out = folder / ("jobs" + jobs + "-%d.png");
    std::vector<FrameColours> frames;
    if (runCli({"render", "--size", "4x2", "--depth", "8", "--time", "1.5", "--fps", "8", "--frames", "7", "--jobs",
                jobs, "--shader", folder / "frame.glsl", "--out", out},
               nullptr, &errors) != 0)
        return frames;
    for (int i = 1; i <= 7; ++i) {
        PngImage image = readPng(folder / ("jobs" + jobs + "-" + std::to_string(i) + ".png"));
        if (!image.ok) break;
        const unsigned char *p = image.pixel(0, 0);
        frames.push_back({p[0], p[1], p[2], p[3]});
    }
    return frames;
}

TEST(RynRunnerCliRenderShadertoyTest, FrameNHasIFrameNAndOneOverFpsWhateverTheJobs) {
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    writeFile(folder / "frame.glsl", frameProgram);
    for (const char *jobs : {"1", "3"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        std::string errors;
        const std::vector<FrameColours> frames = renderFrames(folder, jobs, errors);
        ASSERT_EQ(frames.size(), 7u) << errors;
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(frames[i].frame, i) << "frame " << i << " counts from the first frame of the render, at 1.5 s";
            EXPECT_EQ(frames[i].delta, 64) << "1/8 s";  // 0.125 * 2 * 255 = 63.75
            EXPECT_EQ(frames[i].rate, 8);
            EXPECT_EQ(frames[i].alpha, 255) << "the Shadertoy dialect's image is opaque";
        }
    }
}

TEST(RynRunnerCliRenderShadertoyTest, ABrokenProgramIsReportedAtTheLineOfItsOwnFile) {
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    // Saved on another system: byte-order mark, CRLF, no final line end; the mistake is on line 4.
    writeFile(folder / "broken.glsl",
              "\xEF\xBB\xBF// pasted\r\nvoid mainImage(out vec4 c, in vec2 p)\r\n{\r\n    c = vec4(1.0) + nope;\r\n}");
    std::string errors;
    EXPECT_EQ(runCli({"render", "--size", "8x8", "--shader", folder / "broken.glsl", "--out", folder / "b%d.png"},
                     nullptr, &errors),
              1);
    EXPECT_TRUE(contains(errors, "0:4(")) << errors;
    EXPECT_TRUE(contains(errors, "`nope' undeclared")) << errors;
}

}  // namespace
