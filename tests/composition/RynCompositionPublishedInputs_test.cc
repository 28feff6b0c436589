// Setting many published inputs in one request, also while a frame is being rendered: the request is answered
// in the time its work takes, the last value for a name wins, and the values reach the first nodes behind the
// published inputs (data only), as one change at a time would.
#include <gtest/gtest.h>

#include <chrono>

#include "RynCompositionTestSupport.h"

namespace ryn::test {
namespace {

TEST(RynCompositionPublishedInputs, FiveHundredPairsInOneRequestAreAnsweredPromptlyAndTheLastValueWins) {
    std::unique_ptr<CompositionProcess> process = launchComposition();
    ASSERT_TRUE(process);
    TelemetryLog telemetry(*process);
    ControlClient &control = process->control();
    // A frame in flight while the values arrive.
    ASSERT_TRUE(control.setPublishedInputValues({{"time", "1"}, {"width", "1024"}, {"height", "1024"}}));
    ASSERT_TRUE(control.firePublishedInputs({"time", "width", "height"}));

    std::vector<std::pair<std::string, std::string>> pairs;
    const char *names[] = {"time", "width", "height"};
    for (int i = 0; i < 500; ++i)
        pairs.emplace_back(names[i % 3], std::to_string(i));
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(control.setPublishedInputValues(pairs));
    auto took = std::chrono::steady_clock::now() - start;
    // Generous: the work is a few milliseconds.
    EXPECT_LT(took, std::chrono::seconds(2));

    waitForEventsFinished(telemetry, 1);
    struct Case {
        const char *port;
        const char *value;
    };
    const Case cases[] = {
        {"PublishedInputs:time", "498.0"}, {"PublishedInputs:width", "499"}, {"PublishedInputs:height", "497"},
        {"ChangeSpeed:time", "498.0"},     {"AllowChanges2:value", "499"},   {"AllowChanges3:value", "497"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(portValue(*process, c.port), c.value) << c.port;
    // Data only: the frame in flight was rendered at the size it was fired with, and nothing rendered since.
    std::optional<Frame> frame = readOutputImage(*process);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 1024u);
    EXPECT_EQ(countOf(telemetry, TelemetryKind::EventFinished), 1u);
    EXPECT_TRUE(process->stop().isCleanExit());
}

}  // namespace
}  // namespace ryn::test
