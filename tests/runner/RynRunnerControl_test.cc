// The control channel and telemetry of a running composition, through the runner client library.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <zmq.h>

#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "RynRunnerTestSupport.h"

namespace {

using namespace std::chrono_literals;
using ryn::ControlRequest;
using ryn::Frames;
using ryn::TelemetryKind;
using ryn::TelemetryMessage;
using ryn::Text;
using ryn::test::describeAll;
using ryn::test::launchFixture;
using ryn::test::TelemetryLog;

// Builds the expected list for a comparison; a null pointer becomes an absent entry
// (std::nullopt), so expectations can hold absent values next to texts.
std::vector<Text> texts(std::initializer_list<const char *> strings) {
    std::vector<Text> result;
    for (const char *string : strings)
        result.push_back(string ? Text(string) : std::nullopt);
    return result;
}

/// JSON text in json-c's plain form, to compare JSON regardless of spacing.
std::string plainJson(const Text &text) {
    // An absent text compares as "(null)" and unparsable text as "(not JSON)", so a mismatch
    // prints a readable marker instead of failing inside json-c.
    if (!text) return "(null)";
    // Parsing and printing again with JSON_C_TO_STRING_PLAIN removes spacing differences, so two
    // JSON texts compare equal when only their whitespace differs.
    json_object *object = json_tokener_parse(text->c_str());
    std::string plain = object ? json_object_to_json_string_ext(object, JSON_C_TO_STRING_PLAIN) : "(not JSON)";
    json_object_put(object);
    return plain;
}

// Each test gets its own freshly launched fixture composition and a telemetry log that records
// what the composition sends.
class RynRunnerControlTest : public testing::Test {
protected:
    void SetUp() override {
        process = launchFixture();
        ASSERT_TRUE(process);
        // The log is made only after the ASSERT passes; a failed ASSERT in SetUp returns early,
        // which leaves `telemetry` null.
        telemetry.reset(new TelemetryLog(*process));
    }
    void TearDown() override {
        // The telemetry log is dropped first, before the process it was built on is stopped.
        telemetry.reset();
        // The process is null when the launch failed or when a test has already reset it, as the
        // kill test does.
        if (process) {
            EXPECT_TRUE(process->stop().isCleanExit());
        }
    }

    // The client belongs to the process, so the reference is valid only while `process` holds it.
    ryn::ControlClient &control() { return process->control(); }

    /// Fires the published inputs and waits for the event to finish; returns the telemetry that came with it.
    std::vector<TelemetryMessage> fire(const std::vector<std::string> &names) {
        telemetry->clear();
        EXPECT_TRUE(control().firePublishedInputs(names));
        telemetry->waitFor(TelemetryKind::EventFinished);
        return telemetry->recorded();
    }

    std::unique_ptr<ryn::CompositionProcess> process;
    std::unique_ptr<TelemetryLog> telemetry;
};

// The requests build on each other: width 800 and height 600 give a product of 480000; setting
// height to 2 on the port and then firing the trigger gives 800 × 2 = 1600.
TEST_F(RynRunnerControlTest, EveryRequestOnce) {
    ryn::ControlClient &c = control();

    auto inputNames = c.getPublishedInputNames();
    ASSERT_TRUE(inputNames) << inputNames.error;
    EXPECT_EQ(inputNames.value, texts({"time", "width", "height", "mode"}));
    EXPECT_EQ(c.getPublishedOutputNames().value, texts({"product"}));
    EXPECT_EQ(c.getPublishedInputTypes().value, texts({"RynReal", "RynInteger", "RynInteger", "RynFixtureMode"}));
    EXPECT_EQ(c.getPublishedOutputTypes().value, texts({"RynInteger"}));
    EXPECT_EQ(c.getPublishedOutputDetails().value, texts({"{}"}));
    auto details = c.getPublishedInputDetails();
    ASSERT_EQ(details.value.size(), 4u);
    // Entry 1 is compared as raw text, but entry 3 goes through plainJson so that its spacing
    // doesn't matter.
    EXPECT_EQ(details.value[1], Text("{\"suggestedMin\":1}"));
    EXPECT_EQ(plainJson(details.value[3]),
              "{\"default\":\"slow\",\"menuItems\":[{\"value\":\"slow\",\"name\":\"Slow\"},{\"value\":\"fast\","
              "\"name\":\"Fast\"},{\"value\":\"stall\",\"name\":\"Stall\"}]}");

    EXPECT_TRUE(c.setPublishedInputValues({{"width", "800"}, {"height", "600"}}));
    EXPECT_EQ(c.getPublishedInputValue("width").value, Text("800"));
    EXPECT_EQ(c.getPublishedInputValue("height", true).value, Text("600"));
    // An unknown name comes back as an absent value, not as a text.
    EXPECT_EQ(c.getPublishedInputValue("nothing").value, std::nullopt);

    // Setting the values alone doesn't recompute the output; firing the two inputs gives 800 × 600
    // = 480000.
    fire({"width", "height"});
    EXPECT_EQ(c.getPublishedOutputValue("product").value, Text("480000"));
    EXPECT_EQ(c.getPublishedOutputValue("product", true).value, Text("480000"));

    // Setting the port directly fires no event, so the output below still reads 480000 until the
    // trigger fires.
    EXPECT_TRUE(c.setPortValue("", "PublishedInputs:height", "2"));
    EXPECT_EQ(c.getInputPortValue("", "PublishedInputs:height").value, Text("2"));
    EXPECT_EQ(c.getOutputPortValue("Top", "Multiply:product", true).value, Text("480000"));
    // The summary shows the menu item's name "Slow", not its stored value "slow", which is the
    // default given in the details above.
    EXPECT_EQ(c.getInputPortSummary("", "PublishedInputs:mode").value, Text("Slow"));
    EXPECT_EQ(c.getOutputPortSummary("Top", "Multiply:product").value, Text("480000"));
    EXPECT_EQ(c.getInputPortValue("", "Nothing:here").value, std::nullopt);

    telemetry->clear();
    // The manual trigger recomputes with the height set through the port: 800 × 2 = 1600.
    EXPECT_TRUE(c.fireTriggerPort("", "ManualTrigger:spunOff"));
    telemetry->waitFor(TelemetryKind::EventFinished);
    EXPECT_EQ(c.getPublishedOutputValue("product").value, Text("1600"));

    // A subscription replies with the port's current value: Multiply:a still holds the width, 800.
    EXPECT_EQ(c.subscribeInputPortData("", "Multiply:a").value, Text("800"));
    EXPECT_TRUE(c.unsubscribeInputPortData("", "Multiply:a"));
    EXPECT_EQ(c.subscribeOutputPortData("Top", "Multiply:product").value, Text("1600"));
    EXPECT_TRUE(c.unsubscribeOutputPortData("Top", "Multiply:product"));
    EXPECT_TRUE(c.subscribeEvents(""));
    EXPECT_TRUE(c.unsubscribeEvents(""));
    EXPECT_TRUE(c.subscribeAll(""));
    EXPECT_TRUE(c.unsubscribeAll(""));
    EXPECT_TRUE(c.reduceHeartbeat());
    EXPECT_TRUE(c.pause());
    EXPECT_TRUE(c.unpause());
    // The stop request ends the composition on its own; waitForExit then confirms a clean exit
    // within ten seconds.
    EXPECT_TRUE(c.stop(5));
    auto ended = process->waitForExit(10s);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->isCleanExit());
}

// Width 20 and height 30 give 600. The exchange must return 600 and then fire with width 7, giving
// 7 × 30 = 210.
TEST_F(RynRunnerControlTest, AFramesExchangeHandsOverTheValueBeforeItFiresTheNextEvent) {
    ryn::ControlClient &c = control();
    ASSERT_TRUE(c.setPublishedInputValues({{"width", "20"}, {"height", "30"}}));
    fire({"width", "height"});
    // Without this clear, the waitFor below could be satisfied by the first event's EventFinished
    // instead of the one the exchange fires.
    telemetry->clear();
    auto value = c.getPublishedOutputValueAndFire("product", false, {{"width", "7"}});
    ASSERT_TRUE(value) << value.error;
    EXPECT_EQ(value.value, Text("600")) << "the value of the event before";
    telemetry->waitFor(TelemetryKind::EventFinished);
    EXPECT_EQ(c.getPublishedOutputValue("product").value, Text("210")) << "the event it fired carried the width";
    EXPECT_FALSE(value.unknown);
    // An unknown output name is still a successful reply, with an absent value.
    auto unknownName = c.getPublishedOutputValueAndFire("nothing", false, {});
    ASSERT_TRUE(unknownName) << unknownName.error;
    EXPECT_EQ(unknownName.value, std::nullopt);

    // Past the table: what a runner sees from a composition that predates the request.
    auto unknown = c.request(static_cast<ryn::ControlRequest>(29));
    EXPECT_FALSE(unknown);
    EXPECT_TRUE(unknown.unknown);
}

// Width 3 and height 4 give 12. With no subscriptions, only the published output and the end of
// the event arrive. Each subscription below adds its own lines, and the last firing shows that
// unsubscribing returns to that baseline.
TEST_F(RynRunnerControlTest, SubscriptionsFilterNodeAndPortTelemetry) {
    ryn::ControlClient &c = control();
    ASSERT_TRUE(c.setPublishedInputValues({{"width", "3"}, {"height", "4"}}));

    // Firing only "width" still recomputes the product from both stored inputs.
    EXPECT_EQ(describeAll(fire({"width"})), (std::vector<std::string>{"published product 1 12", "event finished"}));

    ASSERT_EQ(c.subscribeOutputPortData("", "Multiply:product").value, Text("12"));
    EXPECT_EQ(describeAll(fire({"width"})), (std::vector<std::string>{"output Top Multiply:product 1 1 12",
                                                                      "published product 1 12", "event finished"}))
        << "one port's data, and no node telemetry";
    ASSERT_TRUE(c.unsubscribeOutputPortData("", "Multiply:product"));

    // Event subscription reports every node's start, finish and port traffic, but each summary is
    // an empty string ("").
    ASSERT_TRUE(c.subscribeEvents(""));
    EXPECT_EQ(describeAll(fire({"width"})),
              (std::vector<std::string>{"started Top PublishedInputs", "output Top PublishedInputs:width 1 1 \"\"",
                                        "finished Top PublishedInputs", "started Top Multiply",
                                        "input Top Multiply:a 1 1 \"\"", "input Top Multiply:b 1 1 \"\"",
                                        "output Top Multiply:product 1 1 \"\"", "finished Top Multiply",
                                        "started Top PublishedOutputs", "input Top PublishedOutputs:product 1 1 \"\"",
                                        "finished Top PublishedOutputs", "published product 1 12", "event finished"}))
        << "events without summaries";
    ASSERT_TRUE(c.unsubscribeEvents(""));

    // Subscribing to everything adds the summaries (3, 4, 12) to the same sequence of lines.
    ASSERT_TRUE(c.subscribeAll("Top"));
    EXPECT_EQ(describeAll(fire({"height"})),
              (std::vector<std::string>{"started Top PublishedInputs", "output Top PublishedInputs:height 1 1 4",
                                        "finished Top PublishedInputs", "started Top Multiply",
                                        "input Top Multiply:a 1 1 3", "input Top Multiply:b 1 1 4",
                                        "output Top Multiply:product 1 1 12", "finished Top Multiply",
                                        "started Top PublishedOutputs", "input Top PublishedOutputs:product 1 1 12",
                                        "finished Top PublishedOutputs", "published product 1 12", "event finished"}));
    ASSERT_TRUE(c.unsubscribeAll(""));
    // Firing no names still runs an event, so the published output and EventFinished arrive.
    EXPECT_EQ(describeAll(fire({})), (std::vector<std::string>{"published product 1 12", "event finished"}));
}

TEST_F(RynRunnerControlTest, TheHeartbeatSlowsDownWhenAsked) {
    using Clock = std::chrono::steady_clock;
    // Statistics received between `from` and `to`, once `to` has passed.
    auto countStatistics = [&](Clock::time_point from, Clock::time_point to) {
        // Waiting for what can't arrive early: the window is the measurement.
        telemetry->waitFor([&](const TelemetryMessage &) { return Clock::now() >= to; }, 10s);
        // Messages are counted by their receivedAt time, so stats that arrive late but were
        // received outside the window are not counted.
        int count = 0;
        for (const TelemetryMessage &message : telemetry->recorded(true))
            if (message.is(TelemetryKind::Stats) && message.receivedAt >= from && message.receivedAt < to) ++count;
        return count;
    };
    auto now = Clock::now();
    // The threshold is set well below one per millisecond, so a loaded machine still passes; it
    // only has to tell the fast rate from the reduced one.
    EXPECT_GE(countStatistics(now, now + 1000ms), 20) << "about one every millisecond";

    ASSERT_TRUE(control().reduceHeartbeat());
    // Heartbeats sent just before the request may still be on their way: start counting a little later.
    auto reduced = Clock::now();
    // Clearing drops the fast-rate stats, so they can't be counted in the later window.
    telemetry->clear();
    // The window is 1600 ms long; at about one stats message every 500 ms that gives 3, and the
    // check accepts 2 to 4.
    int slow = countStatistics(reduced + 300ms, reduced + 1900ms);
    EXPECT_GE(slow, 2);
    EXPECT_LE(slow, 4) << "about one every 500 milliseconds";
}

// Each malformed request must still get a reply, and after it a normal request must still be
// answered. Cases that fail outright are answered with -1; the others are answered with their own
// request number and whatever could be made of the frames.
TEST_F(RynRunnerControlTest, BadRequestsAreAnsweredAndTheChannelStillServes) {
    const int count = INT_MAX;
    struct Case {
        const char *name;
        Frames request;
        Frames reply;
    };
    const Case cases[] = {
        {"number past the table", {ryn::intFrame(29)}, {ryn::intFrame(-1)}},
        {"negative number with frames",
         {ryn::intFrame(-7), ryn::textFrame("Top"), ryn::intFrame(1)},
         {ryn::intFrame(-1)}},
        {"wrong-sized type frame", {std::string("\x09\0\0\0\0", 5)}, {ryn::intFrame(-1)}},
        {"count above the names that came",
         {ryn::intFrame(15), ryn::intFrame(count), ryn::textFrame("width")},
         {ryn::intFrame(15)}},
        {"name without a value", {ryn::intFrame(16), ryn::textFrame("width")}, {ryn::intFrame(16)}},
        {"value request without its frames", {ryn::intFrame(17)}, {ryn::intFrame(17), std::string()}},
        {"surplus frames",
         {ryn::intFrame(10), ryn::textFrame("extra")},
         {ryn::intFrame(10), ryn::textFrame("product")}},
        {"port value without a port", {ryn::intFrame(4), ryn::boolFrame(false)}, {ryn::intFrame(4), std::string()}},
    };
    for (const Case &c : cases) {
        // requestFrames sends the raw frames, bypassing the typed helpers, so malformed requests
        // can be built.
        auto reply = control().requestFrames(c.request);
        ASSERT_TRUE(reply) << c.name << ": " << reply.error;
        EXPECT_EQ(reply.value, c.reply) << c.name;
        // A normal request after each bad one shows that the channel still answers, so a malformed
        // request didn't leave the exchange stuck.
        auto names = control().getPublishedOutputNames();
        EXPECT_TRUE(names) << "after " << c.name << ": " << names.error;
    }
    // The names that arrived were fired.
    telemetry->waitFor(TelemetryKind::EventFinished);
    // Width still reads 640, so the "name without a value" case (request 16) did not set it.
    EXPECT_EQ(control().getPublishedInputValue("width").value, Text("640")) << "the value-less pair changed nothing";
}

// After a kill, a call must fail quickly with the exit message instead of waiting for a reply that
// will never come.
TEST_F(RynRunnerControlTest, ACallNoticesThatTheProcessHasEnded) {
    process->kill();
    auto started = std::chrono::steady_clock::now();
    ryn::Status status = control().pause();
    EXPECT_FALSE(status);
    EXPECT_EQ(status.error, "the composition's process has exited");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    // Resetting here makes TearDown skip stop() on a process that has already been killed.
    process.reset();
}

TEST(RynRunnerControlEndTest, AReplyStillOnItsWayWhenTheProcessEndsIsTaken) {
    // A peer of our own: it receives the request, lets the end of its "process" show (a pipe turning readable, as
    // the pidfd does) and only then replies, as a composition that replies to Stop and exits may appear to.
    char folder[] = "/tmp/ryn-control-end-XXXXXX";
    // mkdtemp fills in the XXXXXX of `folder` in place, and the ipc endpoint file is created
    // inside that folder.
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string endpoint = std::string("ipc://") + folder + "/control";
    ryn::ZmqContext context = ryn::makeZmqContext();
    // This REP socket plays the composition's side of the channel; it is bound before the client
    // is created.
    void *peer = zmq_socket(context.get(), ZMQ_REP);
    ASSERT_EQ(zmq_bind(peer, endpoint.c_str()), 0);
    int ends[2];
    // The pipe's read end is handed to the client as the process-end descriptor; writing one byte
    // makes it readable, as an exiting process makes its pidfd readable.
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    std::thread replier([&] {
        ryn::Frames request;
        ASSERT_TRUE(ryn::receiveMessage(peer, request, nullptr));
        char byte = 1;
        EXPECT_EQ(write(ends[1], &byte, 1), 1);
        std::this_thread::sleep_for(20ms);  // the end shows first; the reply follows
        // The reply echoes the request's first frame.
        EXPECT_TRUE(ryn::sendMessage(peer, {request.at(0)}, nullptr));
    });
    {
        // The client is scoped so that it is destroyed before the peer socket and the pipe are
        // closed below.
        ryn::ControlClient client(context, endpoint, ends[0]);
        ryn::Status paused = client.pause();
        EXPECT_TRUE(paused) << paused.error;
        // Joining here ensures the one reply was consumed before the next call, so the unpause can
        // only meet the ended process.
        replier.join();
        // Nothing more comes: the ended process is noticed, shortly.
        auto started = std::chrono::steady_clock::now();
        ryn::Status unpaused = client.unpause();
        EXPECT_FALSE(unpaused);
        EXPECT_EQ(unpaused.error, "the composition's process has exited");
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    }
    // A linger of 0 lets zmq_close drop unsent messages instead of holding them.
    int linger = 0;
    zmq_setsockopt(peer, ZMQ_LINGER, &linger, sizeof linger);
    zmq_close(peer);
    close(ends[0]);
    close(ends[1]);
    // The ipc file is removed first, because rmdir only removes an empty folder.
    unlink((std::string(folder) + "/control").c_str());
    rmdir(folder);
}

/// The fixture with an image whose hand-over takes two seconds, as a slow GL composition's does.
class RynRunnerControlSlowReplyTest : public testing::Test {
protected:
    void SetUp() override {
        // The launched process inherits this variable, and it is unset right after so that later
        // launches in this test program don't.
        setenv("RYN_FIXTURE_SLOW_IMAGE", "0,2000", 1);
        process = launchFixture();
        unsetenv("RYN_FIXTURE_SLOW_IMAGE");
        // The variable is unset before the ASSERT, so a failed launch doesn't leave it set.
        ASSERT_TRUE(process);
    }
    void TearDown() override {
        if (process) {
            EXPECT_TRUE(process->stop().isCleanExit());
        }
    }

    std::unique_ptr<ryn::CompositionProcess> process;
};

TEST_F(RynRunnerControlSlowReplyTest, ADeadlineBoundsACallAndTheClientServesAfterIt) {
    ryn::ControlClient &c = process->control();
    // A 300 ms deadline is shorter than the two-second image hand-over, so the call must end as
    // timed out, not cancelled, and well within 1500 ms.
    c.setReplyDeadline(std::chrono::steady_clock::now() + 300ms);
    auto started = std::chrono::steady_clock::now();
    auto image = c.getPublishedOutputValue("image", true);
    EXPECT_FALSE(image);
    EXPECT_TRUE(image.timedOut) << image.error;
    EXPECT_FALSE(image.cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);

    // A deadline past the usual reply time is waited for; the socket that timed out was replaced.
    c.setReplyDeadline(std::chrono::steady_clock::now() + 20s);
    image = c.getPublishedOutputValue("image", true);
    ASSERT_TRUE(image) << image.error;
    EXPECT_TRUE(image.value && image.value->find("\"ioSurface\"") != std::string::npos) << image.value.value_or("");
    // Passing std::nullopt removes the deadline for the calls that follow.
    c.setReplyDeadline(std::nullopt);
    // The slow-image fixture publishes a second output, "image".
    EXPECT_EQ(c.getPublishedOutputNames().value, texts({"product", "image"}));
}

TEST_F(RynRunnerControlSlowReplyTest, ACancelDescriptorAbandonsTheCallAtOnce) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    ryn::ControlClient &c = process->control();
    // The pipe's read end is the cancel descriptor; once the byte below is written it stays
    // readable, because nothing reads it.
    c.setCancelDescriptors({ends[0]});
    auto started = std::chrono::steady_clock::now();
    // Readable before the call or while it waits: either way the call gives up.
    std::thread canceller([&] {
        char byte = 1;
        EXPECT_EQ(write(ends[1], &byte, 1), 1);
    });
    auto image = c.getPublishedOutputValue("image", true);
    // The join makes sure the byte was written before the outcome is checked.
    canceller.join();
    EXPECT_FALSE(image);
    EXPECT_TRUE(image.cancelled) << image.error;
    EXPECT_FALSE(image.timedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
    // Clearing the descriptors is needed: the pipe stays readable, so it would cancel every later
    // call.
    c.setCancelDescriptors({});
    EXPECT_TRUE(c.getPublishedOutputNames()) << "the client serves after an abandoned call";
    close(ends[0]);
    close(ends[1]);
}

}  // namespace
