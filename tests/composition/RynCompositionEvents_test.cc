// Events through the composition: rendering, event-finished reports, telemetry on subscription, the manually
// firable trigger, and sizes the graphics can't take.
#include <gtest/gtest.h>

#include "RynCompositionTestSupport.h"

namespace ryn::test {
namespace {

size_t countMatching(TelemetryLog &telemetry, const std::function<bool(const TelemetryMessage &)> &matches) {
    size_t count = 0;
    for (const TelemetryMessage &message : telemetry.recorded())
        count += matches(message);
    return count;
}

bool isOutputImageUpdate(const TelemetryMessage &message) {
    return message.is(TelemetryKind::PublishedOutputPortsUpdated) && message.publishedPortName == "outputImage";
}

TEST(RynCompositionEvents, FiringTimeRendersAnImageThatTurnsWithTime) {
    std::unique_ptr<CompositionProcess> process = launchComposition();
    ASSERT_TRUE(process);
    TelemetryLog telemetry(*process);
    renderFrame(*process, telemetry, {{"time", "1"}, {"width", "96"}, {"height", "64"}});
    std::optional<Frame> first = readOutputImage(*process);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width, 96u);
    EXPECT_EQ(first->height, 64u);
    EXPECT_FALSE(first->isUniform());
    EXPECT_EQ(countMatching(telemetry, isOutputImageUpdate), 1u);

    renderFrame(*process, telemetry, {{"time", "2.5"}});
    std::optional<Frame> second = readOutputImage(*process);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->width, 96u);
    EXPECT_NE(first->pixels, second->pixels);

    // Width fired unchanged: Allow Changes lets nothing through, so nothing is rendered.
    renderFrame(*process, telemetry, {{"width", "96"}});
    EXPECT_EQ(countMatching(telemetry, isOutputImageUpdate), 2u);
    std::optional<Frame> unchanged = readOutputImage(*process);
    ASSERT_TRUE(unchanged);
    EXPECT_EQ(unchanged->pixels, second->pixels);
    EXPECT_TRUE(process->stop().isCleanExit());
}

TEST(RynCompositionEvents, EveryFireIsReportedFinishedExactlyOnce) {
    std::unique_ptr<CompositionProcess> process = launchComposition();
    ASSERT_TRUE(process);
    TelemetryLog telemetry(*process);
    ASSERT_TRUE(process->control().setPublishedInputValues({{"width", "48"}, {"height", "32"}}));

    // One fire, then two fired back to back without waiting, then one with no names (it runs every chain).
    ASSERT_TRUE(process->control().firePublishedInputs({"time", "width", "height"}));
    waitForEventsFinished(telemetry, 1);
    ASSERT_TRUE(process->control().firePublishedInputs({"time"}));
    ASSERT_TRUE(process->control().firePublishedInputs({"time", "time"}));
    ASSERT_TRUE(process->control().firePublishedInputs({}));
    waitForEventsFinished(telemetry, 4);

    // While paused, a fire executes nothing and is still reported finished.
    ASSERT_TRUE(process->control().pause());
    ASSERT_TRUE(process->control().subscribeEvents("Top"));
    ASSERT_TRUE(process->control().firePublishedInputs({"time"}));
    waitForEventsFinished(telemetry, 5);
    ASSERT_TRUE(process->control().unpause());
    // A last fire after unpausing shows that no report was pending: exactly one more arrives.
    ASSERT_TRUE(process->control().firePublishedInputs({"time"}));
    waitForEventsFinished(telemetry, 6);
    ASSERT_TRUE(process->stop().isCleanExit());
    EXPECT_EQ(countOf(telemetry, TelemetryKind::EventFinished), 6u);
    // Only the last fire executed nodes after the subscription.
    EXPECT_EQ(countMatching(telemetry,
                            [](const TelemetryMessage &message) {
                                return message.is(TelemetryKind::NodeExecutionStarted) &&
                                       message.nodeIdentifier == "PublishedInputs";
                            }),
              1u);
}

TEST(RynCompositionEvents, ChangesAndFiresInQuickSuccessionAllGetThrough) {
    std::unique_ptr<CompositionProcess> process = launchComposition();
    ASSERT_TRUE(process);
    TelemetryLog telemetry(*process);
    // A change right after a fire runs on the trigger's queue while the fired event may still hold the published-input
    // node: neither may wait for the other.
    const int rounds = 40;
    for (int i = 1; i <= rounds; ++i) {
        ASSERT_TRUE(process->control().setPublishedInputValues(
            {{"time", std::to_string(i)}, {"width", std::to_string(8 + i % 3)}, {"height", "8"}}));
        ASSERT_TRUE(process->control().firePublishedInputs({"time", "width", "height"}));
    }
    waitForEventsFinished(telemetry, rounds);
    EXPECT_EQ(portValue(*process, "ImageWithShadertoy:GlobalTime"), std::to_string(rounds) + ".0");
    std::optional<Frame> frame = readOutputImage(*process);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 8u + rounds % 3);
    EXPECT_TRUE(process->stop().isCleanExit());
    EXPECT_EQ(countOf(telemetry, TelemetryKind::EventFinished), size_t(rounds));
}

TEST(RynCompositionEvents, SubscriptionsReportExecutionsAndPortUpdates) {
    std::unique_ptr<CompositionProcess> process = launchComposition();
    ASSERT_TRUE(process);
    TelemetryLog telemetry(*process);
    ASSERT_TRUE(process->control().setPublishedInputValues({{"width", "40"}, {"height", "30"}}));
    ASSERT_TRUE(process->control().subscribeEvents("Top"));
    Result<Text> subscribed = process->control().subscribeInputPortData("Top", "ImageWithShadertoy:GlobalTime");
    ASSERT_TRUE(subscribed);
    // Setting a published input runs the published-input node to carry the value to the next ports, no further.
    ASSERT_TRUE(process->control().setPublishedInputValues({{"time", "2"}}));
    std::optional<TelemetryMessage> carried = telemetry.waitFor([](const TelemetryMessage &message) {
        return message.is(TelemetryKind::InputPortsUpdated) && message.portIdentifier == "ChangeSpeed:time";
    });
    ASSERT_TRUE(carried);
    EXPECT_FALSE(carried->event);
    telemetry.clear();
    ASSERT_TRUE(process->control().firePublishedInputs({"time"}));
    waitForEventsFinished(telemetry, 1);

    std::vector<std::string> started;
    for (const TelemetryMessage &message : telemetry.recorded())
        if (message.is(TelemetryKind::NodeExecutionStarted)) started.push_back(*message.nodeIdentifier);
    // Firing time alone: Allow Changes isn't hit.
    EXPECT_EQ(started, (std::vector<std::string>{"PublishedInputs", "ChangeSpeed", "ImageWithShadertoy"}));

    std::optional<TelemetryMessage> time = telemetry.waitFor([](const TelemetryMessage &message) {
        return message.is(TelemetryKind::InputPortsUpdated) &&
               message.portIdentifier == "ImageWithShadertoy:GlobalTime";
    });
    ASSERT_TRUE(time);
    EXPECT_TRUE(time->event);
    EXPECT_TRUE(time->data);
    EXPECT_EQ(time->summary, "2");
    // A port whose data nobody asked for is reported without it.
    std::optional<TelemetryMessage> changeSpeedTime = telemetry.waitFor([](const TelemetryMessage &message) {
        return message.is(TelemetryKind::InputPortsUpdated) && message.portIdentifier == "ChangeSpeed:time";
    });
    ASSERT_TRUE(changeSpeedTime);
    EXPECT_TRUE(changeSpeedTime->event);
    EXPECT_FALSE(changeSpeedTime->data);
    EXPECT_EQ(changeSpeedTime->summary, "");
    std::optional<TelemetryMessage> output = telemetry.waitFor(isOutputImageUpdate);
    ASSERT_TRUE(output);
    EXPECT_TRUE(output->data);
    EXPECT_TRUE(contains(*output->summary, "40")) << *output->summary;
    EXPECT_TRUE(process->stop().isCleanExit());
}

TEST(RynCompositionEvents, TheManuallyFirableTriggerReportsItsFiring) {
    std::unique_ptr<CompositionProcess> process = launchComposition();
    ASSERT_TRUE(process);
    TelemetryLog telemetry(*process);
    ASSERT_TRUE(process->control().subscribeEvents("Top"));
    ASSERT_TRUE(process->control().fireTriggerPort("Top", "ManuallyFirableTrigger:spunOff"));
    std::optional<TelemetryMessage> fired = telemetry.waitFor([](const TelemetryMessage &message) {
        return message.is(TelemetryKind::OutputPortsUpdated) &&
               message.portIdentifier == "ManuallyFirableTrigger:spunOff";
    });
    ASSERT_TRUE(fired);
    EXPECT_TRUE(fired->event);
    EXPECT_FALSE(fired->data);

    // Fired by identifier, the published-inputs trigger runs an event like a fire with no names.
    ASSERT_TRUE(process->control().fireTriggerPort("Top", "PublishedInputsTrigger:spunOff"));
    waitForEventsFinished(telemetry, 1);
    ASSERT_TRUE(process->stop().isCleanExit());
    EXPECT_EQ(
        countMatching(telemetry,
                      [](const TelemetryMessage &message) { return message.is(TelemetryKind::NodeExecutionStarted); }),
        0u);
    EXPECT_EQ(countOf(telemetry, TelemetryKind::EventFinished), 1u);
}

TEST(RynCompositionEvents, SizesTheGraphicsCantTakeGiveNoImage) {
    std::unique_ptr<CompositionProcess> process = launchComposition();
    ASSERT_TRUE(process);
    TelemetryLog telemetry(*process);
    const char *const sizes[][2] = {{"-5", "32"}, {"32", "-1"}, {"100000", "32"}, {"4294967360", "32"}, {"0", "32"}};
    for (const auto &size : sizes) {
        renderFrame(*process, telemetry, {{"time", "1"}, {"width", size[0]}, {"height", size[1]}});
        Result<Text> value = process->control().getPublishedOutputValue("outputImage", true);
        ASSERT_TRUE(value);
        EXPECT_EQ(value.value.value_or("(null)"), "null") << size[0] << "x" << size[1];
    }
    // The composition still renders a size it can take.
    renderFrame(*process, telemetry, {{"width", "16"}, {"height", "8"}});
    std::optional<Frame> frame = readOutputImage(*process);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 16u);
    EXPECT_EQ(frame->height, 8u);
    ASSERT_TRUE(process->stop().isCleanExit());
    std::string log = process->standardError();
    EXPECT_TRUE(contains(log, "-5")) << log;
    EXPECT_TRUE(contains(log, "100000")) << log;
    EXPECT_TRUE(contains(log, "4294967360")) << log;
}

}  // namespace
}  // namespace ryn::test
