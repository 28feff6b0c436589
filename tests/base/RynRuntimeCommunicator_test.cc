/*
 * Drives the runtime communicator's control channel from a test that plays the runner. The extern
 * "C" functions stand in for a compiled composition's published-port entry points and enum type
 * helpers, and ListeningRuntime resolves them from the test program itself, starts the control
 * listener and connects a ZMQ_REQ socket to it. Each test sends a list of frames and compares the
 * reply with one built by replyOf. The entry points record what they were asked in the global
 * calls, which the test reads under its mutex once the reply has come. Further tests cover
 * malformed requests, the force-quit path, failed binds, a missing entry point, enum menu merging
 * and the runner's exit pipe.
 */
#include "RynRuntimeCommunicator.h"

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

#include "RynCommunicatorTestSupport.h"
#include "RynEngineTestSupport.h"
#include "RynHeap.h"
#include "RynTestSupport.h"

using ryn::test::Frames;
using ryn::test::intFrame;
using ryn::test::stringFrame;

// ---- A composition's published-port entry points, found by name like the compiled composition's ----

namespace {

/// What the control requests asked of the composition. Written on the control queue, read by the test thread
/// after the reply has arrived.
struct CompositionCalls {
    std::mutex mutex;  ///< guards the members
    // One entry per firePublishedInputPortEvent call, holding the names it was given, with
    // "(null)" for a null name.
    std::vector<std::vector<std::string>> fired;
    std::vector<std::string> set;  ///< "name=value"
    // Set when setPublishedInputPortValue runs on a thread whose thread-local storage holds no
    // composition state.
    bool threadLocalStateMissing = false;
};
// Global because the C entry points take no context; ListeningRuntime's constructor clears it so
// that each test sees only its own calls.
CompositionCalls calls;

/// Holds a value request for "slow" until the test lets it go.
RynDispatchSemaphore *slowRequestStarted;
// Created and released by TheForceQuitPathAnswersThePendingRequestWithStopping, the only test that
// asks for "slow"; the entry point signals the first semaphore and then waits on this one.
RynDispatchSemaphore *slowRequestMayFinish;

}  // namespace

extern "C" {
// These four empty functions exist so that the symbol lookup finds them; AMissingEntryPointIsNamed
// shows that a library without rynInstanceInit makes the lookup throw.
void rynInstanceInit(void) {}
void rynInstanceTriggerStart(void) {}
void rynInstanceTriggerStop(void) {}
void rynSetInputPortValue(const char *, const char *) {}
// The counts must match the array lengths below: three inputs and one output.
int getPublishedInputPortCount(void) {
    return 3;
}
int getPublishedOutputPortCount(void) {
    return 1;
}
// Static arrays, so the names outlive the call and the caller has nothing to free.
const char **getPublishedInputPortNames(void) {
    static const char *names[] = {"time", "width", "direction"};
    return names;
}
const char **getPublishedOutputPortNames(void) {
    static const char *names[] = {"outputImage"};
    return names;
}
// RynTestSwitch and RynTestDirection match the helper functions defined further down; no helpers
// are defined here for RynReal, and MergeEnumDetails expects no result for it.
const char **getPublishedInputPortTypes(void) {
    static const char *types[] = {"RynReal", "RynTestSwitch", "RynTestDirection"};
    return types;
}
const char **getPublishedOutputPortTypes(void) {
    static const char *types[] = {"RynImage"};
    return types;
}
// Each is a JSON object; the published-port test expects a menu to be added only to the third,
// whose type has text JSON values.
const char **getPublishedInputPortDetails(void) {
    static const char *details[] = {"{}", "{\"default\":true}", "{\"default\":\"east\"}"};
    return details;
}
const char **getPublishedOutputPortDetails(void) {
    static const char *details[] = {"{\"note\":\"output\"}"};
    return details;
}
// The name list is built before locking, so the lock is held only for the push; the NullNameToFire
// case shows that an empty frame arrives here as an empty name, not as null.
void firePublishedInputPortEvent(const char **names, unsigned int count) {
    std::vector<std::string> fired;
    for (unsigned int i = 0; i < count; ++i)
        fired.push_back(names[i] ? names[i] : "(null)");
    std::lock_guard<std::mutex> lock(calls.mutex);
    calls.fired.push_back(fired);
}
void setPublishedInputPortValue(const char *name, const char *value) {
    std::lock_guard<std::mutex> lock(calls.mutex);
    // The runtime must put the composition state in thread-local storage before calling in; the
    // published-port test expects this flag to stay false.
    if (!rynGetCompositionStateFromThreadLocalStorage()) calls.threadLocalStateMissing = true;
    calls.set.push_back(std::string(name ? name : "(null)") + "=" + (value ? value : "(null)"));
}
// "slow" signals that the request has started, then blocks until the test lets it finish, holding
// the listener in the middle of a request. Only "width" has a value, and isInterprocess picks its
// text, e.g. true gives "640 (interprocess)"; any other name gives null.
char *getPublishedInputPortValue(const char *name, int isInterprocess) {
    if (strcmp(name, "slow") == 0) {
        RynDispatchSemaphore_signal(slowRequestStarted);
        RynDispatchSemaphore_wait(slowRequestMayFinish, RYN_DISPATCH_TIME_FOREVER);
    }
    if (strcmp(name, "width") != 0) return nullptr;
    return strdup(isInterprocess ? "640 (interprocess)" : "640");
}
char *getPublishedOutputPortValue(const char *name, int isInterprocess) {
    // Only outputImage has a value; other names give null, which the reply carries as an empty
    // frame.
    return strcmp(name, "outputImage") == 0 ? strdup("{\"image\":1}") : nullptr;
}

// An enumerated type as the type modules provide it: four directions with text JSON forms.
typedef int RynTestDirection;
// Fills a four-entry list with the values 0 to 3 and registers it with free, so that
// MergeEnumDetails can use the heap registry's count to tell whether the list was released.
void *RynTestDirection_getAllowedValues(void) {
    RynTestDirection *list = static_cast<RynTestDirection *>(malloc(4 * sizeof(RynTestDirection)));
    for (int i = 0; i < 4; ++i)
        list[i] = i;
    RynRegister(list, free);
    return list;
}
json_object *RynTestDirection_getJson(RynTestDirection value) {
    static const char *names[] = {"north", "east", "south", "west"};
    // Masking with 3 keeps the index within the four names, e.g. 1 gives "east".
    return json_object_new_string(names[value & 3]);
}
char *RynTestDirection_getSummary(RynTestDirection value) {
    static const char *names[] = {"North", "East", "South", "West"};
    return strdup(names[value & 3]);
}
// The list argument is ignored: every list from getAllowedValues holds four values.
unsigned long RynListGetCount_RynTestDirection(void *) {
    return 4;
}
RynTestDirection RynListGetValue_RynTestDirection(void *list, unsigned long index) {
    // Indices start at 1, so index 1 reads list[0] (north) and index 4 reads list[3].
    return static_cast<RynTestDirection *>(list)[index - 1];
}

// An enumerated type whose JSON forms are not texts: it has no menu.
typedef bool RynTestSwitch;
// The values false and true in a two-entry list, registered like the direction list.
void *RynTestSwitch_getAllowedValues(void) {
    bool *list = static_cast<bool *>(malloc(2));
    list[0] = false;
    list[1] = true;
    RynRegister(list, free);
    return list;
}
// The JSON form is a boolean, not a text, so merging adds no menu for this type.
json_object *RynTestSwitch_getJson(RynTestSwitch value) {
    return json_object_new_boolean(value);
}
char *RynTestSwitch_getSummary(RynTestSwitch value) {
    return strdup(value ? "On" : "Off");
}
unsigned long RynListGetCount_RynTestSwitch(void *) {
    return 2;
}
RynTestSwitch RynListGetValue_RynTestSwitch(void *list, unsigned long index) {
    // One-based like the direction list: index 2 reads true.
    return static_cast<bool *>(list)[index - 1];
}
}

namespace {

/// A connected runtime whose control listener runs, and a request socket of the runner's.
class ListeningRuntime : public ryn::test::ConnectedRuntime {
public:
    // The program handle from dlopen(nullptr) lets the communicator find the C functions above by
    // name; symbols are resolved before the listener starts, so the first request can already
    // reach them.
    ListeningRuntime() {
        void *program = dlopen(nullptr, RTLD_LAZY);
        communicator()->updateCompositionSymbols(program);
        dlclose(program);
        communicator()->startListeningForControl();
        requester = zmq_socket(context, ZMQ_REQ);
        EXPECT_EQ(zmq_connect(requester, controlEndpoint.c_str()), 0);
        // Records left by earlier tests are cleared under the same mutex that the entry points
        // lock.
        std::lock_guard<std::mutex> lock(calls.mutex);
        calls.fired.clear();
        calls.set.clear();
        calls.threadLocalStateMissing = false;
    }
    ~ListeningRuntime() {
        // Stopping comes first, and the interrupt then wakes a listener that is waiting for a
        // request.
        communicator()->stopListeningForControl();
        communicator()->interruptListeningForControl();
        int linger = 0;
        // A linger of zero makes closing drop any unsent request instead of holding it until
        // delivery.
        zmq_setsockopt(requester, ZMQ_LINGER, &linger, sizeof linger);
        zmq_close(requester);
    }

    /// Sends a request and returns its reply (no frames when none came within five seconds).
    Frames request(const Frames &frames) {
        ryn::test::sendFrames(requester, frames);
        // A ZMQ_REQ socket must alternate sending and receiving, so once a reply times out,
        // request can't be used again on this socket.
        return ryn::test::receiveFrames(requester, 5000);
    }

    // Connected to the control endpoint; the force-quit tests also send and receive on it
    // directly.
    void *requester;
};

Frames replyOf(int type, const std::vector<const char *> &strings = {}) {
    // The type frame comes first and each text follows, with null standing for an empty frame,
    // e.g. replyOf(t, {nullptr}) is {intFrame(t), ""}.
    Frames frames = {intFrame(type)};
    for (const char *string : strings)
        frames.push_back(string ? stringFrame(string) : std::string());
    return frames;
}

// Names, types and details come back in the order of the composition's arrays, one frame each
// after the type frame.
TEST(RynRuntimeCommunicatorTest, PublishedPortRequestsAnswerInTheCompositionsOrder) {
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
    // The type frame plus one details frame for each of the three inputs.
    ASSERT_EQ(details.size(), 4u);
    // The RynReal entry passes through byte for byte.
    EXPECT_EQ(details[1], stringFrame("{}"));
    // The switch entry comes back re-serialised in json-c's spaced form but without a menu,
    // because its JSON values are not texts.
    EXPECT_EQ(ryn::test::textOf(details[2]), "{ \"default\": true }");
    // The direction entry is parsed and printed plainly, so the comparison does not depend on
    // spacing; its default stays, and menuItems pairs each value's JSON text with its summary as
    // the name.
    json_object *merged = json_tokener_parse(ryn::test::textOf(details[3]).c_str());
    ASSERT_NE(merged, nullptr);
    EXPECT_STREQ(
        json_object_to_json_string_ext(merged, JSON_C_TO_STRING_PLAIN),
        "{\"default\":\"east\",\"menuItems\":[{\"value\":\"north\",\"name\":\"North\"},{\"value\":\"east\","
        "\"name\":\"East\"},{\"value\":\"south\",\"name\":\"South\"},{\"value\":\"west\",\"name\":\"West\"}]}");
    json_object_put(merged);
    // The merge builds a new text; the composition's own array is left unchanged.
    EXPECT_STREQ(getPublishedInputPortDetails()[2], "{\"default\":\"east\"}");

    // The true bool frame asks for the interprocess form of the value.
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestGetPublishedInputValue), ryn::test::boolFrame(true),
                               stringFrame("width")}),
              replyOf(RynControlReplyPublishedInputValue, {"640 (interprocess)"}));
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestGetPublishedOutputValue), ryn::test::boolFrame(false),
                               stringFrame("nothing")}),
              replyOf(RynControlReplyPublishedOutputValue, {nullptr}))
        << "an unknown name has no value: an empty frame";

    // Name and value frames come in pairs, and they are set in the order sent.
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestSetPublishedInputValues), stringFrame("width"),
                               stringFrame("800"), stringFrame("time"), stringFrame("2.5")}),
              replyOf(RynControlReplyPublishedInputValuesSet));
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestSetPublishedInputValues)}),
              replyOf(RynControlReplyPublishedInputValuesSet))
        << "no pairs at all";
    // The replies have arrived, so the control queue has finished writing calls; the lock still
    // guards the read.
    std::lock_guard<std::mutex> lock(calls.mutex);
    EXPECT_EQ(calls.set, (std::vector<std::string>{"width=800", "time=2.5"}));
    // Each set ran with the composition state in thread-local storage.
    EXPECT_FALSE(calls.threadLocalStateMissing);
}

// An empty text and an empty frame both name the top-level composition, which the communicator
// records as "Top".
TEST(RynRuntimeCommunicatorTest, SubscriptionRequestsNameTheTopLevelCompositionByDefault) {
    ListeningRuntime runtime;
    RynRuntimeCommunicator *c = runtime.communicator();
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestSubscribeEvents), stringFrame("")}),
              replyOf(RynControlReplyEventsSubscribed));
    EXPECT_TRUE(c->isSubscribedToEventTelemetry("Top"));
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestSubscribeAll), std::string()}),
              replyOf(RynControlReplyAllSubscribed))
        << "an empty frame is the top level too";
    EXPECT_TRUE(c->isSubscribedToAllTelemetry("Top"));
    // A subscription to a port's data is answered with the port's summary; an explicit path such
    // as "Top/Sub" is kept as given.
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestSubscribeOutputPortData), stringFrame("Top/Sub"),
                               stringFrame("Node:out")}),
              replyOf(RynControlReplyOutputPortDataSubscribed, {nullptr}))
        << "the port's summary: nothing for a port the registry doesn't know";
    EXPECT_TRUE(c->isSubscribedToPortDataTelemetry("Top/Sub", "Node:out"));
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestUnsubscribeOutputPortData), stringFrame("Top/Sub"),
                               stringFrame("Node:out")}),
              replyOf(RynControlReplyOutputPortDataUnsubscribed));
    EXPECT_FALSE(c->isSubscribedToPortDataTelemetry("Top/Sub", "Node:out"));
    // Unsubscribing by the explicit name "Top" and by an empty text undoes the subscriptions made
    // by default.
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestUnsubscribeEvents), stringFrame("Top")}),
              replyOf(RynControlReplyEventsUnsubscribed));
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestUnsubscribeAll), stringFrame("")}),
              replyOf(RynControlReplyAllUnsubscribed));
    EXPECT_FALSE(c->isSubscribedToEventTelemetry("Top"));
    EXPECT_FALSE(c->isSubscribedToAllTelemetry("Top"));
}

// One malformed request: the reply that must come back, what the entry points must have received,
// and how the warning must begin.
struct BadRequestCase {
    const char *name;
    Frames request;
    Frames reply;
    std::vector<std::vector<std::string>> fired;  ///< what firePublishedInputPortEvent received
    std::vector<std::string> set;                 ///< what setPublishedInputPortValue received
    const char *logged;                           ///< the start of the warning, or null
};

void PrintTo(const BadRequestCase &badRequest, std::ostream *stream) {
    *stream << badRequest.name;
}

class RynRuntimeCommunicatorBadRequestTest : public testing::TestWithParam<BadRequestCase> {};

// Every case must be answered, and the final request shows that the listener still serves after
// the malformed one.
TEST_P(RynRuntimeCommunicatorBadRequestTest, IsAnsweredAndTheChannelStillServes) {
    const BadRequestCase &c = GetParam();
    ListeningRuntime runtime;
    Frames reply;
    // logsOf runs the request and returns the log lines written meanwhile.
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
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestGetPublishedOutputNames)}),
              replyOf(RynControlReplyPublishedOutputNames, {"outputImage"}));
}

// Type numbers outside 0 to 27, a type frame that is not four bytes, and an empty type frame are
// all answered with type -1. A count above the names that came fires those names, and one below
// fires only as many as it says; a negative, missing or wrong-sized count fires none. A name whose
// value is missing or empty is not set. A four-byte int sent where a one-byte bool belongs still
// gets the plain "640". Surplus frames are reported and ignored.
INSTANTIATE_TEST_SUITE_P(
    Requests, RynRuntimeCommunicatorBadRequestTest,
    testing::Values(
        BadRequestCase{"NumberPastTheTable",
                       {intFrame(28)},
                       {intFrame(-1)},
                       {},
                       {},
                       "Warning: the control request 28 is not one of the known requests"},
        BadRequestCase{"NegativeNumberWithFrames",
                       {intFrame(-1), stringFrame("Top"), intFrame(5)},
                       {intFrame(-1)},
                       {},
                       {},
                       "Warning: the control request -1 is not one of the known requests (0 to 27); it is answered "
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

TEST(RynRuntimeCommunicatorTest, WorkQueuedOnTheControlQueueRunsOnceTheListenerIsWoken) {
    ListeningRuntime runtime;
    std::atomic<bool> ran{false};
    // The block is queued on the control queue; after the interrupt wakes the listener, the test
    // waits for the block to run.
    RynDispatch_async(runtime.communicator()->getControlQueue(), [&] { ran = true; });
    runtime.communicator()->interruptListeningForControl();
    // waitUntil polls, since the block runs on another thread.
    EXPECT_TRUE(ryn::test::waitUntil([&] { return ran.load(); }));
    // The listener goes on serving.
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestGetPublishedOutputNames)}),
              replyOf(RynControlReplyPublishedOutputNames, {"outputImage"}));
}

TEST(RynRuntimeCommunicatorTest, TheForceQuitPathAnswersThePendingRequestWithStopping) {
    // The semaphores are created before the runtime and released after it is gone, so the blocked
    // entry point never uses a released one.
    slowRequestStarted = RynDispatchSemaphore_create(0);
    slowRequestMayFinish = RynDispatchSemaphore_create(0);
    {
        ListeningRuntime runtime;
        ryn::test::sendFrames(runtime.requester, {intFrame(RynControlRequestGetPublishedInputValue),
                                                  ryn::test::boolFrame(false), stringFrame("slow")});
        // A zero return means the slow request signalled within ten seconds, so the listener is
        // now blocked inside the entry point.
        ASSERT_EQ(RynDispatchSemaphore_wait(slowRequestStarted,
                                            RynDispatch_time(RYN_DISPATCH_TIME_NOW, 10 * RYN_NSEC_PER_SEC)),
                  0);
        // The listener is busy acting on the request: the force-quit takes the socket and answers.
        runtime.communicator()->sendCompositionStoppingAndCloseControl();
        // The runner gets a Stopping reply to its pending request.
        EXPECT_EQ(ryn::test::receiveFrames(runtime.requester, 5000), replyOf(RynControlReplyStopping));
        // The request's own answer finds the socket gone and is dropped.
        RynDispatchSemaphore_signal(slowRequestMayFinish);
        // No frames within 200 milliseconds shows that the late answer was not sent.
        EXPECT_TRUE(ryn::test::receiveFrames(runtime.requester, 200).empty());
    }
    RynDispatch_release(slowRequestStarted);
    RynDispatch_release(slowRequestMayFinish);
}

TEST(RynRuntimeCommunicatorTest, TheForceQuitPathTakesTheSocketFromAWaitingListener) {
    ListeningRuntime runtime;
    // A plain request first, so the listener is back to waiting with nothing pending; the reply is
    // the type frame and the one output name.
    EXPECT_EQ(runtime.request({intFrame(RynControlRequestGetPublishedOutputNames)}).size(), 2u);
    // The listener waits for the next request; no request is pending, so there is nothing to answer. The call
    // returns although the listener was waiting without limit: it was woken to let go of the socket.
    auto started = std::chrono::steady_clock::now();
    runtime.communicator()->sendCompositionStoppingAndCloseControl();
    // Five seconds bounds the call; a listener that was not woken would block it without limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // Nobody answers any more (the request may not even leave: the peer is gone).
    const int type = RynControlRequestGetPublishedOutputNames;
    // ZMQ_DONTWAIT keeps the send from blocking now that the peer is gone; its result is not
    // checked.
    zmq_send(runtime.requester, &type, sizeof type, ZMQ_DONTWAIT);
    EXPECT_TRUE(ryn::test::receiveFrames(runtime.requester, 200).empty());
}

// The same shape as the runner-connection test's case, declared again in this file's anonymous
// namespace.
struct EndpointCase {
    const char *name;
    const char *control;    ///< null: a fresh inproc endpoint
    const char *telemetry;  ///< null: a fresh inproc endpoint
    std::vector<const char *> errorStarts;
};

void PrintTo(const EndpointCase &endpoints, std::ostream *stream) {
    *stream << endpoints.name;
}

class RynRuntimeCommunicatorEndpointTest : public testing::TestWithParam<EndpointCase> {};

// The same bind failures, reached through the communicator's openConnection; -1 passes no runner
// pipe.
TEST_P(RynRuntimeCommunicatorEndpointTest, ASocketThatCantBeBoundFailsTheConnectionAndClosesEverySocket) {
    const EndpointCase &c = GetParam();
    std::string control = c.control ? c.control : ryn::test::uniqueInprocEndpoint("control");
    std::string telemetry = c.telemetry ? c.telemetry : ryn::test::uniqueInprocEndpoint("telemetry");
    void *context = zmq_ctx_new();
    {
        RynRuntimeState runtimeState;
        runtimeState.createPersistentState("");
        RynRuntimeCommunicator *communicator = runtimeState.getPersistentState()->getCommunicator();
        std::string error;
        try {
            communicator->openConnection(context, control.c_str(), telemetry.c_str(), -1);
        } catch (const std::runtime_error &e) {
            error = e.what();
        }
        std::string expected;
        for (const char *start : c.errorStarts) {
            size_t found = error.find(start);
            EXPECT_NE(found, std::string::npos) << error;
        }
        // One line break per failed socket, e.g. two for BothBad.
        EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), static_cast<long>(c.errorStarts.size()));

        // Terminating the context waits for every socket made on it: this returns only because the failed set-up
        // closed all four.
        communicator->closeConnection();
    }
}

// The ipc paths point into a folder that does not exist and the other two addresses are malformed,
// so each named endpoint fails to bind.
INSTANTIATE_TEST_SUITE_P(
    Endpoints, RynRuntimeCommunicatorEndpointTest,
    testing::Values(EndpointCase{"BadControl",
                                 "ipc:///nonexistent-ryn-folder/control",
                                 nullptr,
                                 {"The composition couldn't start because it couldn't establish communication to be "
                                  "controlled by the runner : "}},
                    EndpointCase{"BadTelemetry",
                                 nullptr,
                                 "tcp://not an address",
                                 {"The composition couldn't start because it couldn't establish communication to be "
                                  "listened to by the runner : "}},
                    EndpointCase{"BothBad",
                                 "nonsense://control",
                                 "ipc:///nonexistent-ryn-folder/telemetry",
                                 {"controlled by the runner : ", "listened to by the runner : "}}),
    [](const testing::TestParamInfo<EndpointCase> &info) { return std::string(info.param.name); });

TEST(RynRuntimeCommunicatorTest, AMissingEntryPointIsNamed) {
    RynRuntimeState runtimeState;
    runtimeState.createPersistentState("");
    // libzmq is loaded locally and holds none of the composition's entry points, so the lookup
    // must throw, with a message that starts by naming rynInstanceInit.
    void *library = dlopen("libzmq.so.5", RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    std::string error;
    try {
        runtimeState.getPersistentState()->getCommunicator()->updateCompositionSymbols(library);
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

TEST(RynRuntimeCommunicatorTest, MergeEnumDetails) {
    // Comparing the count of registered heap blocks before and after checks that every
    // allowed-values list the merges register is released again.
    unsigned long registeredBefore = RynHeap_countRegistered();
    struct Case {
        const char *type;
        const char *details;
        const char *merged;  ///< plain JSON, or null for no result
    };
    // RynReal, details that are not JSON, and details that are a JSON array give null; the switch
    // gives its details back without a menu; the direction gains a menu built from its getJson
    // values and getSummary names.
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
        char *merged = RynRuntimeCommunicator::mergeEnumDetails(c.type, c.details);
        if (!c.merged) {
            EXPECT_EQ(merged, nullptr) << c.type << " " << c.details;
            continue;
        }
        ASSERT_NE(merged, nullptr) << c.type;
        // Parsing and printing plainly compares the content regardless of spacing.
        json_object *object = json_tokener_parse(merged);
        EXPECT_STREQ(json_object_to_json_string_ext(object, JSON_C_TO_STRING_PLAIN), c.merged);
        json_object_put(object);
        // The merged text belongs to the caller, who frees it with free.
        free(merged);
    }
    EXPECT_EQ(RynHeap_countRegistered(), registeredBefore) << "every allowed-values list was released";
}

// The runner's exit seen through the communicator: closing the pipe's write end gives the read end
// end of file, after which the ZeroMQ connection is dropped and a stop is requested.
TEST(RynRuntimeCommunicatorTest, TheRunnerPipeClosingClearsTheConnectionAndAsksToStop) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    {
        RynRuntimeState runtimeState;
        runtimeState.createPersistentState("");
        RynRuntimeCommunicator *communicator = runtimeState.getPersistentState()->getCommunicator();
        communicator->openConnection(nullptr, ryn::test::uniqueInprocEndpoint("control").c_str(),
                                     ryn::test::uniqueInprocEndpoint("telemetry").c_str(), pipeEnds[0]);
        communicator->startListeningForRunnerExit();
        EXPECT_TRUE(communicator->hasZmqConnection());
        close(pipeEnds[1]);
        // Polled, since the exit is seen on another thread.
        EXPECT_TRUE(ryn::test::waitUntil([&] { return !communicator->hasZmqConnection(); }));
        EXPECT_TRUE(runtimeState.getPersistentState()->isStopRequested());
        // The heartbeat and control are cleaned up before closeConnection.
        communicator->stopSendingAndCleanUpHeartbeat();
        communicator->cleanUpControl();
        communicator->closeConnection();
    }
    close(pipeEnds[0]);
}

// Closing the connection before the runner leaves must leave no stop requested.
TEST(RynRuntimeCommunicatorTest, ClosingTheConnectionCallsTheRunnerPipeWatchOff) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    {
        RynRuntimeState runtimeState;
        runtimeState.createPersistentState("");
        RynRuntimeCommunicator *communicator = runtimeState.getPersistentState()->getCommunicator();
        communicator->openConnection(nullptr, nullptr, nullptr, pipeEnds[0]);
        communicator->startListeningForRunnerExit();
        communicator->closeConnection();
        EXPECT_FALSE(runtimeState.getPersistentState()->isStopRequested());
    }
    // The runner leaving after the runtime has gone touches nothing.
    close(pipeEnds[1]);
    // The read end is closed last, after the runtime and its watch are gone.
    close(pipeEnds[0]);
}

}  // namespace
