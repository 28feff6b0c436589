// `ryn-runner render --timeout` bounds a whole frame: its event and the fetch of its image, in which a GL
// composition may still be drawing. The fixture composition stands in for a slow one: with RYN_FIXTURE_SLOW_IMAGE
// its events and its image's hand-over take as long as the test asks.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "RynRunnerCliTestSupport.h"

namespace {

using namespace std::chrono_literals;
using ryn::test::contains;
using ryn::test::PngImage;
using ryn::test::readPng;
using ryn::test::runCli;
using ryn::test::ScratchFolder;

/// Sets RYN_FIXTURE_SLOW_IMAGE (inherited by ryn-runner and its composition) for its lifetime.
class SlowImage {
public:
    SlowImage(int eventMilliseconds, int fetchMilliseconds) {
        std::string value = std::to_string(eventMilliseconds) + "," + std::to_string(fetchMilliseconds);
        setenv("RYN_FIXTURE_SLOW_IMAGE", value.c_str(), 1);
    }
    ~SlowImage() { unsetenv("RYN_FIXTURE_SLOW_IMAGE"); }
};

struct TooSlowFrame {
    const char *name;
    int eventMilliseconds;
    int fetchMilliseconds;
    const char *timeout;
    const char *step;  ///< what the frame was waiting for when its time ran out
};

class RynRunnerCliFrameTimeoutTest : public testing::TestWithParam<TooSlowFrame> {};

TEST_P(RynRunnerCliFrameTimeoutTest, AFrameOverItsTimeFailsNamingTheFrameItsTimeAndTimeout) {
    const TooSlowFrame &frame = GetParam();
    SlowImage slow(frame.eventMilliseconds, frame.fetchMilliseconds);
    ScratchFolder folder;
    std::string errors;
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(runCli({"render", "--composition", RYN_FIXTURE_COMPOSITION, "--size", "16x8", "--time", "0.5",
                      "--timeout", frame.timeout, "--out", folder / "f.png"},
                     nullptr, &errors),
              1)
        << errors;
    // Stopping waits for the composition to finish the fetch it is in; the runner doesn't wait for a reply.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_TRUE(contains(errors, std::string("ryn-runner: error: the composition didn't finish frame 1 (time 0.500 "
                                             "s) within ") +
                                     frame.timeout + " seconds (--timeout " + frame.timeout + "): " + frame.step))
        << errors;
    EXPECT_EQ(folder.list(), std::vector<std::string>{}) << "no frame was written";
}

INSTANTIATE_TEST_SUITE_P(
    Frames, RynRunnerCliFrameTimeoutTest,
    testing::Values(
        // The reply time of a call used to bound the fetch, not --timeout.
        TooSlowFrame{"AFetchOverTheTimeout", 0, 3000, "1", "it didn't hand over the image in time"},
        // The event and the fetch each fit in the time, but not both.
        TooSlowFrame{"AnEventAndAFetchThatTogetherExceedIt", 700, 700, "1", "it didn't hand over the image in time"},
        TooSlowFrame{"AnEventOverTheTimeout", 2000, 0, "0.5", "its event didn't end in time"}),
    [](const testing::TestParamInfo<TooSlowFrame> &info) { return std::string(info.param.name); });

// Needs more than 10 seconds of wall time: the fixed reply time it shows isn't a bound any more.
TEST(RynRunnerCliFrameTimeoutLongTest, AFrameLongerThanTenSecondsRendersWhenTheTimeoutAllowsIt) {
    SlowImage slow(0, 10500);
    ScratchFolder folder;
    std::string errors;
    ASSERT_EQ(runCli({"render", "--composition", RYN_FIXTURE_COMPOSITION, "--size", "16x8", "--timeout", "30", "--out",
                      folder / "f.png"},
                     nullptr, &errors, "", 60s),
              0)
        << errors;
    PngImage image = readPng(folder / "f.png");
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.width, 16u);
    EXPECT_EQ(image.height, 8u);
    // The fixture's orange, as RGBA.
    const unsigned char *pixel = image.pixel(3, 5);
    EXPECT_EQ(std::vector<int>(pixel, pixel + 4), (std::vector<int>{0xf0, 0x80, 0x20, 0xff}));
}

}  // namespace
