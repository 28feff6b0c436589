// Frames of ever new sizes: the composition's resident set stays within what the pools may keep beyond the first
// frames' needs. Before, the allocator's heap kept the holes that textures and pixel buffers of old sizes left, and
// the resident set grew by more than that over a hundred sizes.
#include <gtest/gtest.h>

#include <fstream>

#include "RynCompositionTestSupport.h"

namespace ryn::test {
namespace {

/// The resident set of process `pid` in MiB, 0 when it can't be read.
double rssMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return atof(line.c_str() + 6) / 1024;
    return 0;
}

TEST(RynCompositionFrameSizes, AHundredNewSizesGrowTheResidentSetByNoMoreThanThePoolsKeep) {
    LaunchOptions options;
    options.extraEnvironment = {"RYN_SURFACE_PIXEL_FORMAT=bgra8"};
    std::unique_ptr<CompositionProcess> process = launchComposition(options);
    ASSERT_TRUE(process);
    TelemetryLog telemetry(*process);
    // What the pools may keep free: 64 MiB of textures, 16 MiB of buffers, 64 MiB of shared surfaces.
    const double poolCapsMiB = 64 + 16 + 64;
    double afterFirstFrames = 0;
    for (int k = 0; k < 100; ++k) {
        const int width = 320 + 8 * k, height = 240 + 6 * k;
        renderFrame(
            *process, telemetry,
            {{"time", std::to_string(k / 30.0)}, {"width", std::to_string(width)}, {"height", std::to_string(height)}});
        std::optional<Frame> frame = readOutputImage(*process);
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->width, uint32_t(width));
        if (k == 9) afterFirstFrames = rssMiB(process->pid());
    }
    const double atEnd = rssMiB(process->pid());
    ASSERT_GT(afterFirstFrames, 0);
    // The last frame's own textures and surfaces are larger than the tenth's, by (1112x834 - 392x294) pixels of
    // 16-bit RGBA twice and of 8-bit BGRA once: 18 MiB more.
    EXPECT_LT(atEnd - afterFirstFrames, poolCapsMiB + 18)
        << "RSS " << afterFirstFrames << " MiB after 10 frames, " << atEnd << " MiB after 100";
    EXPECT_TRUE(process->stop().isCleanExit());
}

}  // namespace
}  // namespace ryn::test
