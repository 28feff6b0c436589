// `render --png-compression N`: every level writes PNG files that decode to the same pixels, higher levels smaller;
// levels out of range, and the option with an output that isn't PNG files, are usage errors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "RynRunnerCliTestSupport.h"

namespace {

using namespace ryn::test;

// Returns -1 when stat fails, for instance when the file doesn't exist.
off_t sizeOf(const std::string &path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

TEST(RynRunnerCliPngCompressionTest, EveryLevelDecodesToTheSamePixels) {
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    std::vector<PngImage> frames;
    std::vector<off_t> sizes;
    // The levels run from 0 to 12: the lowest, the next and the highest.
    for (const char *level : {"0", "1", "12"}) {
        SCOPED_TRACE(std::string("--png-compression ") + level);
        const std::string name = folder / (std::string("level-") + level + ".png");
        std::string errors;
        ASSERT_EQ(runCli({"render", "--size", "96x64", "--frames", "1", "--png-compression", level, "--out", name},
                         nullptr, &errors),
                  0)
            << errors;
        frames.push_back(readPng(name));
        ASSERT_TRUE(frames.back().ok);
        sizes.push_back(sizeOf(name));
    }
    // Compression may change only the file's size, never the decoded pixels.
    EXPECT_EQ(frames[1].rgba, frames[0].rgba);
    EXPECT_EQ(frames[2].rgba, frames[0].rgba);
    // Level 0 must be strictly larger than level 1.
    EXPECT_GT(sizes[0], sizes[1]) << "level 0 stores the pixels as they are";
    // Level 12 may be no larger than level 1, though it may be equal.
    EXPECT_GE(sizes[1], sizes[2]);
}

TEST(RynRunnerCliPngCompressionTest, ALevelOutOfRangeOrAnOutputThatIsntPngIsRefused) {
    ScratchFolder folder;
    // Out-of-range or non-numeric levels, and outputs other than PNG files ("-", .exr, .mp4), each
    // with the text the error must contain.
    const struct {
        std::vector<std::string> options;
        const char *message;
    } cases[] = {
        {{"--png-compression", "13", "--out", folder / "a.png"}, "is not a whole number from 0 to 12"},
        {{"--png-compression", "fast", "--out", folder / "a.png"}, "is not a whole number from 0 to 12"},
        {{"--png-compression", "3", "--out", "-"}, "--png-compression applies to PNG files"},
        {{"--png-compression", "3", "--out", folder / "a.exr"}, "--png-compression applies to PNG files"},
        {{"--png-compression", "3", "--out", folder / "a.mp4"}, "--png-compression applies to PNG files"},
    };
    for (const auto &test : cases) {
        std::vector<std::string> arguments = {"render", "--frames", "1"};
        arguments.insert(arguments.end(), test.options.begin(), test.options.end());
        std::string errors;
        // Every refused case exits with 2, the status for a usage error.
        EXPECT_EQ(runCli(arguments, nullptr, &errors), 2) << errors;
        EXPECT_NE(errors.find(test.message), std::string::npos) << errors;
    }
    // No refused run leaves a file behind.
    EXPECT_EQ(folder.list(), std::vector<std::string>{});
}

}  // namespace
