/*
 * Tests the control channel end to end: a ListeningRuntime resolves the composition's entry points
 * from the test program itself, starts the listener and connects a ZeroMQ REQ socket to the
 * control endpoint. Each test sends multipart request frames and compares the reply frames. The
 * process-wide compositionCalls record, guarded by its mutex, captures what the fixture
 * composition's published-port callbacks received, so tests can check the order of gets, sets and
 * fires. A parameterized suite sends malformed requests, checks the reply and the logged warning,
 * and then confirms the channel still answers; other tests cover the control queue wake-up, the
 * force-quit path and the merging of enum details.
 */
#include "RynControlChannel.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <json-c/json.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "RynConnectedRuntimeTestSupport.h"
#include "RynEngineTestSupport.h"
#include "RynHeap.h"
#include "RynPublishedPortFixture.h"
#include "RynTestSupport.h"

using ryn::test::Frames;
using ryn::test::intFrame;
using ryn::test::stringFrame;

using ryn::test::slowRequestMayFinish;
using ryn::test::slowRequestStarted;

namespace {

/// What the control requests asked of the fixture composition's published ports.
ryn::test::CompositionCalls &calls = ryn::test::compositionCalls;

}  // namespace

namespace {

/// A connected runtime whose control listener runs, and a request socket of the runner's.
class ListeningRuntime : public ryn::test::ConnectedRuntime {
public:
    // Symbols are resolved before listening starts, and the shared call record is reset last, so
    // each test sees only the calls its own requests cause.
    ListeningRuntime() {
        // dlopen(nullptr) gives a handle to the running program, whose linked-in fixture
        // composition supplies the entry points; closing the handle afterwards does not unload the
        // main program.
        void *program = dlopen(nullptr, RTLD_LAZY);
        control()->updateCompositionSymbols(program);
        dlclose(program);
        control()->startListening();
        // A REQ socket enforces strict alternation: each send must be followed by its reply before
        // the next send, which is why every request helper both sends and receives.
        requester = zmq_socket(context, ZMQ_REQ);
        EXPECT_EQ(zmq_connect(requester, controlEndpoint.c_str()), 0);
        // The record is process-wide and outlives each runtime, so it is cleared under its mutex
        // here rather than relying on an earlier test to have left it empty.
        std::lock_guard<std::mutex> lock(calls.mutex);
        calls.fired.clear();
        calls.set.clear();
        calls.steps.clear();
        calls.threadLocalStateMissing = false;
    }
    // interruptListening wakes a listener that is blocked waiting for a request, as the
    // control-queue test below shows, so it can notice the stop instead of waiting for another
    // request.
    ~ListeningRuntime() {
        control()->stopListening();
        control()->interruptListening();
        // With a linger of zero, closing discards any unsent or unanswered message, so a request
        // left pending (as after a force-quit) cannot hold up the context's termination.
        int linger = 0;
        zmq_setsockopt(requester, ZMQ_LINGER, &linger, sizeof linger);
        zmq_close(requester);
    }

    /// Sends a request and returns its reply (no frames when none came within five seconds).
    Frames request(const Frames &frames) {
        ryn::test::sendFrames(requester, frames);
        return ryn::test::receiveFrames(requester, 5000);
    }

    // Owned by this fixture and closed in the destructor; the force-quit tests use it directly to
    // send without waiting for a reply.
    void *requester;
};

// Builds an expected reply: the type as an int frame, then one frame per string, where a null
// pointer stands for a zero-length frame (the channel's way of sending no value), which differs
// from stringFrame of an empty text.
Frames replyOf(int type, const std::vector<const char *> &strings = {}) {
    Frames frames = {intFrame(type)};
    for (const char *string : strings)
        frames.push_back(string ? stringFrame(string) : std::string());
    return frames;
}

// Name and type requests each answer a type frame followed by one frame per published port, in the
// composition's order.
TEST(RynControlChannelTest, PublishedPortRequestsAnswerInTheCompositionsOrder) {
    ListeningRuntime runtime;
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestGetPublishedInputNames)}),
              replyOf(RynControlReplyPublishedInputNames, {"time", "width", "direction"}));
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestGetPublishedOutputNames)}),
              replyOf(RynControlReplyPublishedOutputNames, {"outputImage"}));
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestGetPublishedInputTypes)}),
              replyOf(RynControlReplyPublishedInputTypes, {"RynReal", "RynTestSwitch", "RynTestDirection"}));
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestGetPublishedOutputTypes)}),
              replyOf(RynControlReplyPublishedOutputTypes, {"RynImage"}));
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestGetPublishedOutputDetails)}),
              replyOf(RynControlReplyPublishedOutputDetails, {"{\"note\":\"output\"}"}));

    // Only the enumeration with text values gains a menu; the composition's own details stay as they were.
    Frames details = runtime.request({intFrame(RynControlRequestGetPublishedInputDetails)});
    // The reply type plus one details frame per input: time, width and direction.
    ASSERT_EQ(details.size(), 4u);
    EXPECT_EQ(details[1], stringFrame("{}"));
    // The switch type has no text values, so its details come back byte for byte.
    EXPECT_EQ(ryn::test::textOf(details[2]), "{ \"default\": true }");
    // The merged details are reparsed and printed plain, so the comparison ignores the channel's
    // spacing but still checks key order.
    json_object *merged = json_tokener_parse(ryn::test::textOf(details[3]).c_str());
    ASSERT_NE(merged, nullptr);
    EXPECT_STREQ(
        json_object_to_json_string_ext(merged, JSON_C_TO_STRING_PLAIN),
        "{\"default\":\"east\",\"menuItems\":[{\"value\":\"north\",\"name\":\"North\"},{\"value\":\"east\","
        "\"name\":\"East\"},{\"value\":\"south\",\"name\":\"South\"},{\"value\":\"west\",\"name\":\"West\"}]}");
    json_object_put(merged);
    // The composition's own details array still holds the original text: the merge produced a new
    // string instead of editing it.
    EXPECT_STREQ(getPublishedInputPortDetails()[2], "{\"default\":\"east\"}");

    // A boolean frame precedes the port name; the reply carries whatever text the composition
    // returned for that port.
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestGetPublishedInputValue), ryn::test::boolFrame(true),
                               stringFrame("width")}),
              replyOf(RynControlReplyPublishedInputValue, {"640 (interprocess)"}));
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestGetPublishedOutputValue), ryn::test::boolFrame(false),
                               stringFrame("nothing")}),
              replyOf(RynControlReplyPublishedOutputValue, {nullptr}))
        << "an unknown name has no value: an empty frame";

    // Name/value frames come in pairs and are applied in the order they arrived, as the call
    // record checked below shows.
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestSetPublishedInputValues), stringFrame("width"),
                               stringFrame("800"), stringFrame("time"), stringFrame("2.5")}),
              replyOf(RynControlReplyPublishedInputValuesSet));
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestSetPublishedInputValues)}),
              replyOf(RynControlReplyPublishedInputValuesSet))
        << "no pairs at all";
    // Every reply has arrived by now, and each reply follows its handling, so the record is
    // complete when it is read.
    std::lock_guard<std::mutex> lock(calls.mutex);
    EXPECT_EQ(calls.set, (std::vector<std::string>{"width=800", "time=2.5"}));
    EXPECT_FALSE(calls.threadLocalStateMissing);
}

// One request carries a flag, an output name, then name/value pairs: the output is read first,
// then each pair is set, then a single event names every port that was set.
TEST(RynControlChannelTest, AFramesExchangeInOneRequestReadsTheOutputThenSetsAndFires) {
    ListeningRuntime runtime;
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestGetPublishedOutputValueAndFire), ryn::test::boolFrame(true),
                               stringFrame("outputImage"), stringFrame("time"), stringFrame("3.5"),
                               stringFrame("width"), stringFrame("800")}),
              replyOf(RynControlReplyPublishedOutputValueAndFired, {"{\"image\":1}"}));
    // A name without its value is neither set nor carried by the event; no pairs: an event that changes nothing.
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestGetPublishedOutputValueAndFire), ryn::test::boolFrame(true),
                               stringFrame("nothing"), stringFrame("time")}),
              replyOf(RynControlReplyPublishedOutputValueAndFired, {nullptr}));
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestGetPublishedOutputValueAndFire), ryn::test::boolFrame(true),
                               stringFrame("outputImage")}),
              replyOf(RynControlReplyPublishedOutputValueAndFired, {"{\"image\":1}"}));
    std::lock_guard<std::mutex> lock(calls.mutex);
    // Trace: the first request gives get, two sets and a fire of both names; the second reads
    // "nothing" and, since "time" has no value, fires with no names; the third reads and fires
    // with no names.
    EXPECT_EQ(calls.steps,
              (std::vector<std::string>{"get outputImage", "set time=3.5", "set width=800", "fire time width",
                                        "get nothing", "fire", "get outputImage", "fire"}));
    EXPECT_FALSE(calls.threadLocalStateMissing);
}

// An empty composition frame names the top-level composition, here "Top".
TEST(RynControlChannelTest, SubscriptionRequestsNameTheTopLevelCompositionByDefault) {
    ListeningRuntime runtime;
    // The telemetry publisher is queried directly to confirm each subscription took effect.
    RynTelemetryPublisher *c = runtime.telemetry();
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestSubscribeEvents), stringFrame("")}),
              replyOf(RynControlReplyEventsSubscribed));
    EXPECT_TRUE(c->isSubscribedToEventTelemetry("Top"));
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestSubscribeAll), std::string()}),
              replyOf(RynControlReplyAllSubscribed))
        << "an empty frame is the top level too";
    EXPECT_TRUE(c->isSubscribedToAllTelemetry("Top"));
    // This reply adds a frame with the port's summary, empty because the registry has no such
    // port.
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestSubscribeOutputPortData), stringFrame("Top/Sub"),
                               stringFrame("Node:out")}),
              replyOf(RynControlReplyOutputPortDataSubscribed, {nullptr}))
        << "the port's summary: nothing for a port the registry doesn't know";
    EXPECT_TRUE(c->isSubscribedToPortDataTelemetry("Top/Sub", "Node:out"));
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestUnsubscribeOutputPortData), stringFrame("Top/Sub"),
                               stringFrame("Node:out")}),
              replyOf(RynControlReplyOutputPortDataUnsubscribed));
    EXPECT_FALSE(c->isSubscribedToPortDataTelemetry("Top/Sub", "Node:out"));
    // Naming "Top" explicitly undoes the subscription made earlier with an empty name, since both
    // resolve to the same composition.
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestUnsubscribeEvents), stringFrame("Top")}),
              replyOf(RynControlReplyEventsUnsubscribed));
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestUnsubscribeAll), stringFrame("")}),
              replyOf(RynControlReplyAllUnsubscribed));
    EXPECT_FALSE(c->isSubscribedToEventTelemetry("Top"));
    EXPECT_FALSE(c->isSubscribedToAllTelemetry("Top"));
}

// One malformed request; fired lists one name list per fire call, and logged is matched against
// the start of any logged message.
struct BadRequestCase {
    const char *name;
    Frames request;
    Frames reply;
    std::vector<std::vector<std::string>> fired;  ///< what firePublishedInputPortEvent received
    std::vector<std::string> set;                 ///< what setPublishedInputPortValue received
    const char *logged;                           ///< the start of the warning, or null
};

// Lets gtest print a case by its name instead of dumping the frames.
void PrintTo(const BadRequestCase &badRequest, std::ostream *stream) {
    *stream << badRequest.name;
}

class RynControlChannelBadRequestTest : public testing::TestWithParam<BadRequestCase> {};

TEST_P(RynControlChannelBadRequestTest, IsAnsweredAndTheChannelStillServes) {
    const BadRequestCase &c = GetParam();
    ListeningRuntime runtime;
    Frames reply;
    // Standard error is captured only around this one request, so the warnings searched below are
    // those it caused.
    auto logged = ryn::test::logsOf([&] { reply = runtime.request(c.request); });
    EXPECT_EQ(reply, c.reply);
    {
        std::lock_guard<std::mutex> lock(calls.mutex);
        EXPECT_EQ(calls.fired, c.fired);
        EXPECT_EQ(calls.set, c.set);
    }
    if (c.logged) {
        bool found = false;
        for (const auto &line : logged)
            found |= line.message.rfind(c.logged, 0) == 0;
        EXPECT_TRUE(found) << "expected a log line starting \"" << c.logged << "\"";
    }
    // After every bad request a good one still gets a full answer, showing neither the listener
    // nor the REQ exchange was left stuck.
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestGetPublishedOutputNames)}),
              replyOf(RynControlReplyPublishedOutputNames, {"outputImage"}));
}

// Unknown or unreadable type frames are answered with type -1; a count above the names that came
// uses only what came, and one below leaves the surplus frames ignored and logged. For example, a
// count of 1 with "width" and "time" fires only width and reports 1 frame more. A name without its
// value is dropped while earlier pairs still apply, and a missing frame is read as empty.
INSTANTIATE_TEST_SUITE_P(
    Requests, RynControlChannelBadRequestTest,
    testing::Values(
        BadRequestCase{"NumberPastTheTable",
                       {intFrame(29)},
                       {intFrame(-1)},
                       {},
                       {},
                       "Warning: the control request 29 is not one of the known requests"},
        BadRequestCase{"NegativeNumberWithFrames",
                       {intFrame(-1), stringFrame("Top"), intFrame(5)},
                       {intFrame(-1)},
                       {},
                       {},
                       "Warning: the control request -1 is not one of the known requests (0 to 28); it is answered "
                       "with type -1 and its 2 further frames are ignored"},
        BadRequestCase{"SmallestNumber", {intFrame(INT_MIN), std::string("x")}, {intFrame(-1)}, {}, {}, nullptr},
        BadRequestCase{"WrongSizedTypeFrame",
                       {std::string("\x09\x00\x00\x00\x00", 5), stringFrame("x")},
                       {intFrame(-1)},
                       {},
                       {},
                       "Warning: a control request's type frame has 5 bytes instead of 4"},
        BadRequestCase{"EmptyTypeFrame", {std::string()}, {intFrame(-1)}, {}, {}, nullptr},
        BadRequestCase{"CountAboveTheNamesThatCame",
                       {intFrame(RynControlRequestFirePublishedInputs), intFrame(INT_MAX), stringFrame("width"),
                        stringFrame("time")},
                       {intFrame(RynControlReplyPublishedInputsFired)},
                       {{"width", "time"}},
                       {},
                       "Warning: the control request 15 lacked"},
        BadRequestCase{
            "CountBelowTheNamesThatCame",
            {intFrame(RynControlRequestFirePublishedInputs), intFrame(1), stringFrame("width"), stringFrame("time")},
            {intFrame(RynControlReplyPublishedInputsFired)},
            {{"width"}},
            {},
            "Warning: the control request 15 carried 1 frames more than it has"},
        BadRequestCase{"NegativeCount",
                       {intFrame(RynControlRequestFirePublishedInputs), intFrame(-3), stringFrame("width")},
                       {intFrame(RynControlReplyPublishedInputsFired)},
                       {{}},
                       {},
                       nullptr},
        BadRequestCase{"NoCountAtAll",
                       {intFrame(RynControlRequestFirePublishedInputs)},
                       {intFrame(RynControlReplyPublishedInputsFired)},
                       {{}},
                       {},
                       "Warning: the control request 15 lacked 1 of its frames"},
        BadRequestCase{"NullNameToFire",
                       {intFrame(RynControlRequestFirePublishedInputs), intFrame(1), std::string()},
                       {intFrame(RynControlReplyPublishedInputsFired)},
                       {{""}},
                       {},
                       nullptr},
        BadRequestCase{"WrongSizedCount",
                       {intFrame(RynControlRequestFirePublishedInputs), std::string("\x01", 1), stringFrame("width")},
                       {intFrame(RynControlReplyPublishedInputsFired)},
                       {{}},
                       {},
                       "A wrong-sized message was received in the connection between the composition and runner "
                       "(expected 4 bytes, received 1 bytes)"},
        BadRequestCase{"NameWithoutValue",
                       {intFrame(RynControlRequestSetPublishedInputValues), stringFrame("width"), stringFrame("640"),
                        stringFrame("height")},
                       {intFrame(RynControlReplyPublishedInputValuesSet)},
                       {},
                       {"width=640"},
                       "Warning: the control request 16 lacked 1 of its frames"},
        BadRequestCase{"NullValue",
                       {intFrame(RynControlRequestSetPublishedInputValues), stringFrame("width"), std::string()},
                       {intFrame(RynControlReplyPublishedInputValuesSet)},
                       {},
                       {},
                       "Warning: no value came with the published input 'width'"},
        BadRequestCase{"ValueRequestWithoutItsFrames",
                       {intFrame(RynControlRequestGetPublishedInputValue)},
                       {intFrame(RynControlReplyPublishedInputValue), std::string()},
                       {},
                       {},
                       "Warning: the control request 17 lacked 2 of its frames"},
        BadRequestCase{"WrongSizedBool",
                       {intFrame(RynControlRequestGetPublishedInputValue), intFrame(1), stringFrame("width")},
                       {intFrame(RynControlReplyPublishedInputValue), stringFrame("640")},
                       {},
                       {},
                       "A wrong-sized message was received in the connection between the composition and runner "
                       "(expected 1 bytes, received 4 bytes)"},
        BadRequestCase{"PortValueWithoutValue",
                       {intFrame(RynControlRequestSetPortValue), stringFrame("Top"), stringFrame("Node:in")},
                       {intFrame(RynControlReplyPortValueSet)},
                       {},
                       {},
                       "Warning: the control request 3 lacked 1 of its frames"},
        BadRequestCase{"SurplusFramesOnARequestWithoutParts",
                       {intFrame(RynControlRequestGetPublishedInputNames), stringFrame("extra"), intFrame(2)},
                       {intFrame(RynControlReplyPublishedInputNames), stringFrame("time"), stringFrame("width"),
                        stringFrame("direction")},
                       {},
                       {},
                       "Warning: the control request 9 carried 2 frames more than it has"}),
    [](const testing::TestParamInfo<BadRequestCase> &info) { return std::string(info.param.name); });

// Work queued on the control queue runs only once the listener is woken; interruptListening does
// that without ending the listener.
TEST(RynControlChannelTest, WorkQueuedOnTheControlQueueRunsOnceTheListenerIsWoken) {
    ListeningRuntime runtime;
    std::atomic<bool> ran{false};
    // The block runs on another thread, so its flag is atomic.
    RynDispatch_async(runtime.control()->getControlQueue(), [&] { ran = true; });
    runtime.control()->interruptListening();
    EXPECT_TRUE(ryn::test::waitUntil([&] { return ran.load(); }));
    // The listener goes on serving.
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestGetPublishedOutputNames)}),
              replyOf(RynControlReplyPublishedOutputNames, {"outputImage"}));
}

// The fixture's handling of the input named "slow" signals the first semaphore and then waits on
// the second, which lets the test act while a request is mid-handling.
TEST(RynControlChannelTest, TheForceQuitPathAnswersThePendingRequestWithStopping) {
    slowRequestStarted = RynDispatchSemaphore_create(0);
    slowRequestMayFinish = RynDispatchSemaphore_create(0);
    {
        ListeningRuntime runtime;
        ryn::test::sendFrames(runtime.requester, {intFrame(RynControlRequestGetPublishedInputValue),
                                                  ryn::test::boolFrame(false), stringFrame("slow")});
        // Zero means the semaphore was signalled within ten seconds, so the listener is now inside
        // the slow request.
        ASSERT_EQ(RynDispatchSemaphore_wait(slowRequestStarted,
                                            RynDispatch_time(RYN_DISPATCH_TIME_NOW, 10 * RYN_NSEC_PER_SEC)),
                  0);
        // The listener is busy acting on the request: the force-quit takes the socket and answers.
        runtime.control()->sendCompositionStoppingAndClose();
        EXPECT_EQ(ryn::test::receiveFrames(runtime.requester, 5000), replyOf(RynControlReplyStopping));
        // The request's own answer finds the socket gone and is dropped.
        RynDispatchSemaphore_signal(slowRequestMayFinish);
        EXPECT_TRUE(ryn::test::receiveFrames(runtime.requester, 200).empty());
    }
    // Released only after the runtime's destructor has run, so no handler can still be waiting on
    // them.
    RynDispatch_release(slowRequestStarted);
    RynDispatch_release(slowRequestMayFinish);
}

TEST(RynControlChannelTest, TheForceQuitPathTakesTheSocketFromAWaitingListener) {
    ListeningRuntime runtime;
    // Two frames: the reply type and the single output name; the exchange also leaves the listener
    // waiting for its next request.
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestGetPublishedOutputNames)}).size(), 2u);
    // The listener waits for the next request; no request is pending, so there is nothing to answer. The call
    // returns although the listener was waiting without limit: it was woken to let go of the socket.
    auto started = std::chrono::steady_clock::now();
    runtime.control()->sendCompositionStoppingAndClose();
    // The bound shows the call did not wait for a request that never comes.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // Nobody answers any more (the request may not even leave: the peer is gone).
    const int type = RynControlRequestGetPublishedOutputNames;
    // The REQ socket may send again because the previous exchange completed; DONTWAIT and the
    // ignored result allow for the peer being gone.
    zmq_send(runtime.requester, &type, sizeof type, ZMQ_DONTWAIT);
    EXPECT_TRUE(ryn::test::receiveFrames(runtime.requester, 200).empty());
}

// libzmq exports none of the composition's entry points, so the lookup fails and the error names
// rynInstanceInit.
TEST(RynControlChannelTest, AMissingEntryPointIsNamed) {
    RynRuntimeState runtimeState;
    runtimeState.createPersistentState("");
    // RTLD_LOCAL keeps the library's symbols out of the global namespace of the test program.
    void *library = dlopen("libzmq.so.5", RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    std::string error;
    // If nothing is thrown, error stays empty and the prefix check below fails, printing the empty
    // text.
    try {
        runtimeState.getPersistentState()->getControlChannel()->updateCompositionSymbols(library);
    } catch (const std::runtime_error &e) {
        error = e.what();
    }
    EXPECT_EQ(error.rfind("The composition couldn't be started because its rynInstanceInit() function couldn't be "
                          "found : ",
                          0),
              0u)
        << error;
    dlclose(library);
}

// mergeEnumDetails returns a new heap string the caller frees, or null for a non-enum type,
// details that are not JSON, or JSON that is not an object; an enum without text values still gets
// a fresh copy of its details.
TEST(RynControlChannelTest, MergeEnumDetails) {
    // Comparing the heap's registration count before and after shows that each allowed-values list
    // the merges used was released.
    unsigned long registeredBefore = RynHeap_countRegistered();
    struct Case {
        const char *type;
        const char *details;
        const char *merged;  ///< plain JSON, or null for no result
    };
    const Case cases[] = {
        {"RynReal", "{}", nullptr},
        {"RynTestDirection", "not json", nullptr},
        {"RynTestDirection", "[1,2]", nullptr},
        {"RynTestSwitch", "{\"default\":true}", "{\"default\":true}"},
        {"RynTestDirection", "{}",
         "{\"menuItems\":[{\"value\":\"north\",\"name\":\"North\"},{\"value\":\"east\",\"name\":\"East\"},{\"value\":"
         "\"south\",\"name\":\"South\"},{\"value\":\"west\",\"name\":\"West\"}]}"},
    };
    for (const Case &c : cases) {
        char *merged = RynControlChannel::mergeEnumDetails(c.type, c.details);
        if (!c.merged) {
            EXPECT_EQ(merged, nullptr) << c.type << " " << c.details;
            continue;
        }
        ASSERT_NE(merged, nullptr) << c.type;
        json_object *object = json_tokener_parse(merged);
        EXPECT_STREQ(json_object_to_json_string_ext(object, JSON_C_TO_STRING_PLAIN), c.merged);
        json_object_put(object);
        free(merged);
    }
    EXPECT_EQ(RynHeap_countRegistered(), registeredBefore) << "every allowed-values list was released";
}
}  // namespace
