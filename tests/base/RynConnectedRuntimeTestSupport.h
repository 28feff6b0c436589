// Helpers of the runner-connection tests (private to tests/base): a runtime whose control channel and telemetry
// publisher are connected over inproc endpoints, and raw frames as the runner sees them.
#pragma once

#include <gtest/gtest.h>
#include <zmq.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "RynControlChannel.h"
#include "RynNodeRegistry.h"
#include "RynRunnerConnection.h"
#include "RynRunnerExitWatch.h"
#include "RynRuntimePersistentState.h"
#include "RynRuntimeState.h"
#include "RynTelemetryPublisher.h"

namespace ryn::test {

/// Every frame of one message, as bytes.
typedef std::vector<std::string> Frames;

inline std::string intFrame(int value) {
    return std::string(reinterpret_cast<const char *>(&value), sizeof value);
}
inline std::string boolFrame(bool value) {
    return std::string(1, value ? '\1' : '\0');
}
/// A string as the wire carries it: its bytes and the terminating zero.
inline std::string stringFrame(const std::string &text) {
    return text + std::string(1, '\0');
}
inline int intOf(const std::string &frame) {
    int value = 0;
    EXPECT_EQ(frame.size(), sizeof value);
    if (frame.size() == sizeof value) memcpy(&value, frame.data(), sizeof value);
    return value;
}
inline uint64_t unsignedInt64Of(const std::string &frame) {
    uint64_t value = 0;
    EXPECT_EQ(frame.size(), sizeof value);
    if (frame.size() == sizeof value) memcpy(&value, frame.data(), sizeof value);
    return value;
}
/// The text of a string frame (without its terminating zero).
inline std::string textOf(const std::string &frame) {
    EXPECT_FALSE(frame.empty());
    EXPECT_EQ(frame.back(), '\0');
    return frame.empty() ? std::string() : frame.substr(0, frame.size() - 1);
}

/// The next message on `socket`, or no frames when none arrives within `timeoutMilliseconds`.
inline Frames receiveFrames(void *socket, int timeoutMilliseconds) {
    Frames frames;
    zmq_pollitem_t item = {socket, 0, ZMQ_POLLIN, 0};
    if (zmq_poll(&item, 1, timeoutMilliseconds) <= 0) return frames;
    int more = 0;
    do {
        zmq_msg_t message;
        zmq_msg_init(&message);
        if (zmq_msg_recv(&message, socket, 0) < 0) {
            zmq_msg_close(&message);
            break;
        }
        frames.emplace_back(static_cast<char *>(zmq_msg_data(&message)), zmq_msg_size(&message));
        more = zmq_msg_more(&message);
        zmq_msg_close(&message);
    } while (more);
    return frames;
}

inline void sendFrames(void *socket, const Frames &frames) {
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_GE(zmq_send(socket, frames[i].data(), frames[i].size(), i + 1 < frames.size() ? ZMQ_SNDMORE : 0), 0);
}

/// Endpoints no other test in the process uses.
inline std::string uniqueInprocEndpoint(const char *name) {
    static std::atomic<int> counter{0};
    return std::string("inproc://") + name + "-" + std::to_string(counter++);
}

/// A publisher drops what it sends before a subscription has reached it: probes until one gets through, then drops
/// the probes still on their way.
inline void waitForSubscription(RynTelemetryPublisher *telemetry, void *subscriber) {
    for (int attempt = 0; attempt < 5000; ++attempt) {
        telemetry->sendPublishedOutputPortsUpdated("probe", false, nullptr);
        if (!receiveFrames(subscriber, 1).empty()) break;
    }
    while (!receiveFrames(subscriber, 20).empty()) {
    }
}

/// A telemetry publisher on its own, without a runtime: its socket bound to an inproc endpoint of a context of the
/// test's, and a subscriber that hears every message.
class ConnectedPublisher {
public:
    ConnectedPublisher() : context(zmq_ctx_new()), publisher(runnerPresent) {
        std::string endpoint = uniqueInprocEndpoint("telemetry");
        void *socket = zmq_socket(context, ZMQ_PUB);
        EXPECT_EQ(zmq_bind(socket, endpoint.c_str()), 0);
        publisher.attachSocket(socket);
        subscriber = zmq_socket(context, ZMQ_SUB);
        EXPECT_EQ(zmq_setsockopt(subscriber, ZMQ_SUBSCRIBE, "", 0), 0);
        EXPECT_EQ(zmq_connect(subscriber, endpoint.c_str()), 0);
        waitForSubscription(telemetry(), subscriber);
    }
    ~ConnectedPublisher() {
        publisher.stopSendingAndCleanUpHeartbeat();  // closes the publisher's socket
        if (subscriber) zmq_close(subscriber);
        zmq_ctx_term(context);
    }
    ConnectedPublisher(const ConnectedPublisher &) = delete;
    ConnectedPublisher &operator=(const ConnectedPublisher &) = delete;

    RynTelemetryPublisher *telemetry() { return &publisher; }

    std::atomic<bool> runnerPresent{true};
    void *context;
    RynTelemetryPublisher publisher;
    void *subscriber = nullptr;
};

/// A runtime state with its persistent state whose runner connection is open over inproc endpoints on a context
/// of the test's, and a subscriber that hears every telemetry message. Tears everything down in the runtime's
/// own order.
class ConnectedRuntime {
public:
    ConnectedRuntime() : context(zmq_ctx_new()) {
        runtimeState.createPersistentState("");
        persistentState()->getNodeRegistry()->setTopLevelCompositionIdentifier("Top");
        controlEndpoint = uniqueInprocEndpoint("control");
        telemetryEndpoint = uniqueInprocEndpoint("telemetry");
        persistentState()->openRunnerConnection(context, controlEndpoint.c_str(), telemetryEndpoint.c_str(), -1);
        subscriber = zmq_socket(context, ZMQ_SUB);
        EXPECT_EQ(zmq_setsockopt(subscriber, ZMQ_SUBSCRIBE, "", 0), 0);
        EXPECT_EQ(zmq_connect(subscriber, telemetryEndpoint.c_str()), 0);
        waitForSubscription(telemetry(), subscriber);
    }
    ~ConnectedRuntime() {
        telemetry()->stopSendingAndCleanUpHeartbeat();
        control()->cleanUp();
        closeSubscriber();
        persistentState()->closeRunnerConnection();
    }
    ConnectedRuntime(const ConnectedRuntime &) = delete;
    ConnectedRuntime &operator=(const ConnectedRuntime &) = delete;

    RynRuntimePersistentState *persistentState() const { return runtimeState.getPersistentState(); }
    RynTelemetryPublisher *telemetry() const { return persistentState()->getTelemetryPublisher(); }
    RynControlChannel *control() const { return persistentState()->getControlChannel(); }

    /// Sends a marker and returns every telemetry message that came before it, heartbeats left out.
    std::vector<Frames> messagesUntilMarker() {
        telemetry()->sendPublishedOutputPortsUpdated("marker", false, nullptr);
        std::vector<Frames> messages;
        for (;;) {
            Frames frames = receiveFrames(subscriber, 5000);
            if (frames.empty()) {
                ADD_FAILURE() << "the marker never arrived";
                break;
            }
            if (frames.size() == 4 && intOf(frames[0]) == RynTelemetryPublishedOutputPortsUpdated &&
                textOf(frames[1]) == "marker")
                break;
            if (intOf(frames[0]) != RynTelemetryStats) messages.push_back(frames);
        }
        return messages;
    }

    void closeSubscriber() {
        if (subscriber) zmq_close(subscriber);
        subscriber = nullptr;
    }

    RynRuntimeState runtimeState;
    void *context;
    void *subscriber = nullptr;
    std::string controlEndpoint;
    std::string telemetryEndpoint;
};

}  // namespace ryn::test
