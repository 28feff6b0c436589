/*
 * Tests for telemetry sending. Reports made through the composition's C entry points are filtered
 * by subscriptions per composition identifier and port. Each test runs a ConnectedRuntime or a
 * ConnectedPublisher and reads the messages back from its subscriber, where describe turns each
 * one into a short line of text so a whole run compares as a list. Other tests cover subscription
 * set semantics, event-finished messages sent only when the composition goes idle, errors and stop
 * requests that need no subscription, sending with no runner present, heartbeat rates and their
 * final statistics, and subscriptions that change while other threads send.
 */
#include "RynTelemetry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "RynConnectedRuntimeTestSupport.h"
#include "RynTestSupport.h"

namespace {

using ryn::test::ConnectedRuntime;
using ryn::test::Frames;
using ryn::test::intOf;
using ryn::test::textOf;

/// A message summarised as text: its type and its parts ("3 Top Node:port 1 0 summary", "" for an empty text),
/// each part read as the layout of its message kind says and checked for its size.
std::string describe(const Frames &frames) {
    // The table is indexed by message type, with one letter per part after the type frame: 'u' is
    // an unsigned 64-bit value, 'b' is a one-byte flag, and any other letter is text. An empty
    // layout is a message with no parts.
    static const char *const layouts[] = {"uu", "ss", "ss", "ssbbs", "ssbbs", "sbs", "", "ss", "s", ""};
    int type = intOf(frames[0]);
    // Types outside 0–9 are reported as text rather than indexing past the table.
    if (type < 0 || type > 9) return "unknown type " + std::to_string(type);
    std::string layout = layouts[type];
    // The frame count must equal the parts plus the type frame. For example, type 3 with "ssbbs"
    // needs 6 frames.
    EXPECT_EQ(frames.size(), layout.size() + 1) << "message type " << type;
    std::string text = std::to_string(type);
    // The loop stops at the shorter of the frames and the layout, so a wrong count is only
    // reported and never read past.
    for (size_t i = 1; i < frames.size() && i <= layout.size(); ++i) {
        const std::string &frame = frames[i];
        switch (layout[i - 1]) {
            case 'b':
                EXPECT_EQ(frame.size(), 1u);
                // Only the byte 1 reads as true; any other byte prints 0.
                text += frame == std::string(1, '\1') ? " 1" : " 0";
                break;
            case 'u':
                text += " " + std::to_string(ryn::test::unsignedInt64Of(frame));
                break;
            default:
                // An empty frame prints "(null)", and a frame whose text is empty prints two
                // quotes. The expected lists show a null published value as the second kind.
                text += frame.empty() ? " (null)" : textOf(frame).empty() ? " \"\"" : " " + textOf(frame);
        }
    }
    return text;
}

std::vector<std::string> describeAll(const std::vector<Frames> &messages) {
    std::vector<std::string> texts;
    for (const Frames &frames : messages)
        texts.push_back(describe(frames));
    return texts;
}

/// Every kind of report the composition makes, through the exported entry points, for composition "Top".
void reportEverything(RynCompositionState *state) {
    // Eight reports go out in a fixed order. Each filter case expects a subsequence of them, with
    // or without the value summaries.
    rynSendNodeExecutionStarted(state, "ChangeSpeed");
    rynSendInputPortsUpdated(state, "ChangeSpeed:time", true, true, "1.5");
    rynSendOutputPortsUpdated(state, "PublishedInputs:timeOut", true, true, "1.5");
    rynSendOutputPortsUpdated(state, "ChangeSpeed:changedTime", true, false, "3");
    rynSendNodeExecutionFinished(state, "ChangeSpeed");
    rynSendEventDropped(state, "PublishedInputsTrigger:spunOff");
    rynSendPublishedOutputPortsUpdated(state, "outputImage", true, "image 640x480");
    rynSendPublishedOutputPortsUpdated(state, "outputImage", false, nullptr);
}

// One parameterised case: its name, which also becomes the test name, the subscriptions to make,
// and the described messages expected in order.
struct FilterCase {
    const char *name;
    void (*subscribe)(RynTelemetryPublisher *telemetry);
    std::vector<std::string> expected;
};

// Makes gtest print a failing case by its name instead of raw bytes.
void PrintTo(const FilterCase &filterCase, std::ostream *stream) {
    *stream << filterCase.name;
}

class RynTelemetryFilterTest : public testing::TestWithParam<FilterCase> {};

// Every case starts from a fresh runtime with no subscriptions, so only the case's own subscribe
// calls shape the output.
TEST_P(RynTelemetryFilterTest, SubscriptionsDecideWhatIsSentAndWithWhichSummary) {
    ConnectedRuntime runtime;
    GetParam().subscribe(runtime.telemetry());
    RynCompositionState *state = rynCreateCompositionState(&runtime.runtimeState, "Top");
    reportEverything(state);
    EXPECT_EQ(describeAll(runtime.messagesUntilMarker()), GetParam().expected);
    rynFreeCompositionState(state);
}

INSTANTIATE_TEST_SUITE_P(
    Subscriptions, RynTelemetryFilterTest,
    testing::Values(
        FilterCase{"None", [](RynTelemetryPublisher *) {}, {"5 outputImage 1 image 640x480", "5 outputImage 0 \"\""}},
        FilterCase{"OnePortsData",
                   [](RynTelemetryPublisher *c) { c->subscribeToPortDataTelemetry("Top", "PublishedInputs:timeOut"); },
                   {"4 Top PublishedInputs:timeOut 1 1 1.5", "5 outputImage 1 image 640x480", "5 outputImage 0 \"\""}},
        FilterCase{"Events",
                   [](RynTelemetryPublisher *c) { c->subscribeToEventTelemetry("Top"); },
                   {"1 Top ChangeSpeed", "3 Top ChangeSpeed:time 1 1 \"\"", "4 Top PublishedInputs:timeOut 1 1 \"\"",
                    "4 Top ChangeSpeed:changedTime 1 0 \"\"", "2 Top ChangeSpeed",
                    "7 Top PublishedInputsTrigger:spunOff", "5 outputImage 1 image 640x480", "5 outputImage 0 \"\""}},
        FilterCase{"EventsAndOnePortsData",
                   [](RynTelemetryPublisher *c) {
                       // Event telemetry sends every kind of report with empty summaries, and only
                       // the port that also has a port-data subscription carries its value, 1.5.
                       // Published output updates (type 5) arrive in every case, with or without
                       // subscriptions.
                       c->subscribeToEventTelemetry("Top");
                       c->subscribeToPortDataTelemetry("Top", "ChangeSpeed:time");
                   },
                   {"1 Top ChangeSpeed", "3 Top ChangeSpeed:time 1 1 1.5", "4 Top PublishedInputs:timeOut 1 1 \"\"",
                    "4 Top ChangeSpeed:changedTime 1 0 \"\"", "2 Top ChangeSpeed",
                    "7 Top PublishedInputsTrigger:spunOff", "5 outputImage 1 image 640x480", "5 outputImage 0 \"\""}},
        FilterCase{"All",
                   [](RynTelemetryPublisher *c) { c->subscribeToAllTelemetry("Top"); },
                   {"1 Top ChangeSpeed", "3 Top ChangeSpeed:time 1 1 1.5", "4 Top PublishedInputs:timeOut 1 1 1.5",
                    "4 Top ChangeSpeed:changedTime 1 0 3", "2 Top ChangeSpeed", "7 Top PublishedInputsTrigger:spunOff",
                    "5 outputImage 1 image 640x480", "5 outputImage 0 \"\""}},
        FilterCase{"AnotherComposition",
                   [](RynTelemetryPublisher *c) {
                       // Subscriptions match the composition identifier exactly, so "Top/Sub" does
                       // not cover reports from "Top" and only the published outputs arrive.
                       c->subscribeToAllTelemetry("Top/Sub");
                       c->subscribeToPortDataTelemetry("Top/Sub", "ChangeSpeed:time");
                   },
                   {"5 outputImage 1 image 640x480", "5 outputImage 0 \"\""}}),
    [](const testing::TestParamInfo<FilterCase> &info) { return std::string(info.param.name); });

TEST(RynTelemetryTest, SubscriptionsArePlainSets) {
    ConnectedRuntime runtime;
    RynTelemetryPublisher *c = runtime.telemetry();

    c->subscribeToPortDataTelemetry("Top", "A:out");
    // A second subscription to the same port has no further effect, so the single unsubscribe
    // below removes it.
    c->subscribeToPortDataTelemetry("Top", "A:out");
    c->subscribeToPortDataTelemetry("Top", "B:out");
    EXPECT_TRUE(c->isSubscribedToPortDataTelemetry("Top", "A:out"));
    c->unsubscribeFromPortDataTelemetry("Top", "A:out");
    EXPECT_FALSE(c->isSubscribedToPortDataTelemetry("Top", "A:out")) << "one unsubscribe undoes two subscribes";
    EXPECT_TRUE(c->shouldSendPortDataTelemetry("Top", "B:out"));
    // Unsubscribing a port or composition that has no subscription changes nothing, and B stays
    // subscribed.
    c->unsubscribeFromPortDataTelemetry("Top", "C:out");  // not subscribed: nothing happens
    c->unsubscribeFromPortDataTelemetry("Other", "B:out");
    EXPECT_TRUE(c->isSubscribedToPortDataTelemetry("Top", "B:out"));
    c->unsubscribeFromPortDataTelemetry("Top", "B:out");
    EXPECT_FALSE(c->shouldSendPortDataTelemetry("Top", "B:out"));

    c->subscribeToEventTelemetry("Top");
    c->subscribeToEventTelemetry("Top");
    EXPECT_TRUE(c->isSubscribedToEventTelemetry("Top"));
    // An event subscription alone does not make port data sendable.
    EXPECT_FALSE(c->shouldSendPortDataTelemetry("Top", "B:out")) << "event telemetry carries no port data";
    c->unsubscribeFromEventTelemetry("Top");
    EXPECT_FALSE(c->isSubscribedToEventTelemetry("Top"));

    c->subscribeToAllTelemetry("Top");
    EXPECT_TRUE(c->isSubscribedToAllTelemetry("Top"));
    // The all-telemetry subscription covers every port of that composition, including ones never
    // named.
    EXPECT_TRUE(c->shouldSendPortDataTelemetry("Top", "Any:port"));
    RynCompositionState *state = rynCreateCompositionState(&runtime.runtimeState, "Top");
    // The C entry point reaches the same answer through the composition state's runtime.
    EXPECT_TRUE(rynShouldSendPortDataTelemetry(state, "Any:port"));
    c->unsubscribeFromAllTelemetry("Top");
    EXPECT_FALSE(rynShouldSendPortDataTelemetry(state, "Any:port"));
    rynFreeCompositionState(state);
}

TEST(RynTelemetryTest, EventFinishedIsSentWhenTheCompositionBecomesIdle) {
    ConnectedRuntime runtime;
    RynNodeRegistry *registry = runtime.persistentState()->getNodeRegistry();
    NodeContext *compositionContext = rynCreateNodeContext(false, true, 0);
    // The composition context is registered under "Top" at the composition index, which is where
    // rynSendEventFinished looks for the events still executing.
    registry->addNodeContext("Top", RYN_COMPOSITION_CONTEXT_INDEX, compositionContext);
    RynCompositionState *state = rynCreateCompositionState(&runtime.runtimeState, "Top");

    rynStartedExecutingEvent(compositionContext, 1);
    // Two events are executing now, so finishing only event 1 leaves the composition busy and
    // sends nothing.
    rynSpunOffExecutingEvent(compositionContext, 2);
    rynSendEventFinished(state, 1);
    EXPECT_TRUE(runtime.messagesUntilMarker().empty()) << "event 2 still executes";
    rynSendEventFinished(state, 2);
    // The last executing event has finished, so one event-finished message (type 6, no parts) goes
    // out.
    EXPECT_EQ(describeAll(runtime.messagesUntilMarker()), std::vector<std::string>{"6"});
    // Finishing an event that is no longer executing sends nothing more.
    rynSendEventFinished(state, 2);
    EXPECT_TRUE(runtime.messagesUntilMarker().empty()) << "an event that isn't executing finishes nothing";

    registry->removeNodeContext("Top", RYN_COMPOSITION_CONTEXT_INDEX);
    rynFreeNodeContext(compositionContext);
    rynFreeCompositionState(state);
}

TEST(RynTelemetryTest, ErrorsAndStopRequestsNeedNoSubscription) {
    ConnectedRuntime runtime;
    RynCompositionState *state = rynCreateCompositionState(&runtime.runtimeState, "Top");
    // Errors (type 8) and stop requests (type 9) are sent with no subscription at all, unlike
    // events and port data.
    rynSendError(state, "Error: the shader didn't compile");
    runtime.telemetry()->sendStopRequested();
    EXPECT_EQ(describeAll(runtime.messagesUntilMarker()),
              (std::vector<std::string>{"8 Error: the shader didn't compile", "9"}));
    rynFreeCompositionState(state);
}

TEST(RynTelemetryTest, WithoutARunnerConnectionNothingIsSent) {
    // Only one endpoint: the composition runs unconnected.
    RynRuntimeState runtimeState;
    runtimeState.createPersistentState("");
    RynRuntimePersistentState *persistentState = runtimeState.getPersistentState();
    RynTelemetryPublisher *telemetry = persistentState->getTelemetryPublisher();
    RynControlChannel *control = persistentState->getControlChannel();
    // With only the control endpoint given, no runner is present. The sends below are then
    // dropped, while the heartbeat and listener start and stop calls still return.
    persistentState->openRunnerConnection(nullptr, "inproc://only-control", nullptr, -1);
    EXPECT_FALSE(persistentState->getRunnerConnection()->isRunnerPresent());

    RynCompositionState *state = rynCreateCompositionState(&runtimeState, "Top");
    telemetry->subscribeToAllTelemetry("Top");
    reportEverything(state);
    rynSendError(state, "nobody hears this");
    telemetry->startSendingHeartbeat();
    control->startListening();
    EXPECT_FALSE(control->stopListening()) << "no listener was started";
    telemetry->stopSendingAndCleanUpHeartbeat();
    control->cleanUp();
    persistentState->closeRunnerConnection();
    rynFreeCompositionState(state);

    // A null state or a state without a runtime is ignored.
    rynSendError(nullptr, "ignored");
    // A state whose runtime is null is ignored both by senders and by the port-data query.
    RynCompositionState orphan = {nullptr, "Top"};
    rynSendNodeExecutionStarted(&orphan, "Node");
    EXPECT_FALSE(rynShouldSendPortDataTelemetry(&orphan, "Node:port"));
}

TEST(RynTelemetryTest, HeartbeatIsFastUntilReducedAndEndsWithBlockingStatistics) {
    // The publisher alone: the heartbeat needs no runtime.
    ryn::test::ConnectedPublisher runtime;
    using Clock = std::chrono::steady_clock;
    runtime.telemetry()->startSendingHeartbeat();

    // About every millisecond: twenty arrive quickly even on a busy machine.
    int fast = 0;
    // The 5-second deadline, polled in 100 ms receives, turns a missing heartbeat into a failed
    // count instead of a hung test.
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (fast < 20 && Clock::now() < deadline) {
        Frames frames = ryn::test::receiveFrames(runtime.subscriber, 100);
        // Only statistics messages count; each one carries two 8-byte values.
        if (!frames.empty() && intOf(frames[0]) == RynTelemetryStats) {
            ASSERT_EQ(frames.size(), 3u);
            EXPECT_EQ(frames[1].size(), 8u);
            EXPECT_EQ(frames[2].size(), 8u);
            ++fast;
        }
    }
    EXPECT_EQ(fast, 20);

    // After the reduction, the backlog is drained first: receiving continues until one 100 ms
    // receive finds nothing.
    runtime.telemetry()->reduceHeartbeat();
    // What was sent before the reduction arrives at once; count what comes in the second after that.
    while (!ryn::test::receiveFrames(runtime.subscriber, 100).empty()) {
    }
    auto windowEnd = Clock::now() + std::chrono::milliseconds(1000);
    int slow = 0;
    while (Clock::now() < windowEnd) {
        int remaining =
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(windowEnd - Clock::now()).count());
        // The receive timeout is whatever remains of the one-second window, clamped at 0 so the
        // last receive never gets a negative wait.
        Frames frames = ryn::test::receiveFrames(runtime.subscriber, remaining > 0 ? remaining : 0);
        if (!frames.empty() && intOf(frames[0]) == RynTelemetryStats) ++slow;
    }
    EXPECT_GE(slow, 1);
    // At a 500 ms period, a 1000 ms window catches two beats. The range of 1 to 3 allows for where
    // the window starts.
    EXPECT_LE(slow, 3) << "every 500 ms";

    // The clean-up sends one last statistics message, and nothing comes after it.
    runtime.telemetry()->stopSendingAndCleanUpHeartbeat();
    Frames last;
    // Receiving continues until 300 ms pass with nothing, and the last message seen is kept, which
    // must be the final statistics.
    for (Frames frames; !(frames = ryn::test::receiveFrames(runtime.subscriber, 300)).empty();)
        last = frames;
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(intOf(last[0]), RynTelemetryStats);
    // The two values of the final statistics are expected to sum to more than zero.
    EXPECT_GT(ryn::test::unsignedInt64Of(last[1]) + ryn::test::unsignedInt64Of(last[2]), 0u);
}

TEST(RynTelemetryTest, SendersNeverSeeSubscriptionsMidChange) {
    ConnectedRuntime runtime;
    RynTelemetryPublisher *c = runtime.telemetry();
    std::atomic<bool> done{false};
    std::vector<std::thread> senders;
    // Three senders keep querying and sending while the main thread changes subscriptions, so each
    // query and send runs against subscriptions in the middle of being changed.
    for (int t = 0; t < 3; ++t)
        senders.emplace_back([&, t] {
            RynCompositionState *state = rynCreateCompositionState(&runtime.runtimeState, "Top");
            std::string port = "Node" + std::to_string(t) + ":out";
            while (!done) {
                if (rynShouldSendPortDataTelemetry(state, port.c_str()))
                    rynSendOutputPortsUpdated(state, port.c_str(), false, true, "42");
                rynSendNodeExecutionStarted(state, "Node");
            }
            rynFreeCompositionState(state);
        });
    // Each of the 2000 rounds subscribes and then unsubscribes the same items, so at the end no
    // subscription is left.
    for (int i = 0; i < 2000; ++i) {
        std::string port = "Node" + std::to_string(i % 3) + ":out";
        c->subscribeToPortDataTelemetry("Top", port);
        c->subscribeToEventTelemetry("Top");
        c->subscribeToPortDataTelemetry("Top", "Other" + std::to_string(i) + ":out");
        c->unsubscribeFromPortDataTelemetry("Top", port);
        c->unsubscribeFromEventTelemetry("Top");
        c->unsubscribeFromPortDataTelemetry("Top", "Other" + std::to_string(i) + ":out");
    }
    done = true;
    for (std::thread &sender : senders)
        sender.join();
    // All subscribe and unsubscribe pairs completed under concurrent sending, so no Node port
    // remains subscribed.
    EXPECT_FALSE(c->isSubscribedToPortDataTelemetry("Top", "Node0:out"));
}

}  // namespace
