// How many compositions `ryn-runner render` uses: what --jobs says, or by the frame's size when it says nothing.
#include <gtest/gtest.h>

#include "RynRunnerRenderOptions.h"

namespace {

TEST(RynRunnerCliRenderJobsTest, FramesUpTo4KRenderSideBySideAndLargerOnesOnOneCompositionUnlessJobsSays) {
    struct Case {
        std::vector<std::string> arguments;
        long jobs;
    };
    const Case cases[] = {
        {{"--size", "64x64"}, 2},
        {{"--size", "320x240"}, 2},
        {{"--size", "640x480"}, 2},
        {{}, 2},  // the default size, 640x480
        {{"--size", "1920x1080"}, 2},
        {{"--size", "3840x2160"}, 2},
        {{"--size", "3840x2161"}, 1},
        {{"--size", "16384x16384"}, 1},  // the product doesn't overflow
        {{"--size", "1920x1080", "--jobs", "1"}, 1},
        {{"--size", "64x64", "--jobs", "1"}, 1},
        {{"--size", "64x64", "--jobs", "16"}, 16},
    };
    for (const Case &c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--out", "f%d.png"});
        ryn::cli::RenderOptions options;
        std::string error;
        ASSERT_TRUE(ryn::cli::parseRenderOptions(arguments, options, error)) << error;
        EXPECT_EQ(options.jobs, c.jobs) << ::testing::PrintToString(c.arguments);
    }
}

}  // namespace
