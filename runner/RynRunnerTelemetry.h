/**
 * Telemetry as a runner hears it: a subscriber socket on the composition's telemetry endpoint, and every message
 * kind decoded into one record.
 *
 * A subscriber is used by one thread at a time; with listen() its own thread reads and calls the handler.
 */
#pragma once

#include <stdint.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "RynRunnerFrames.h"
#include "RynRunnerProtocol.h"

namespace ryn {

/// One telemetry message. Which fields are filled depends on the kind (docs/protocol.md).
struct TelemetryMessage {
    int type = -1;              ///< the raw type; a TelemetryKind when known
    bool isWellFormed = false;  ///< the type is known and the parts have the kind's count and sizes
    std::string malformation;   ///< why not, when not
    std::chrono::steady_clock::time_point receivedAt;

    uint64_t userCpuMicroseconds = 0;    ///< Stats
    uint64_t systemCpuMicroseconds = 0;  ///< Stats
    Text compositionIdentifier;          ///< node, port and event-dropped messages
    Text nodeIdentifier;                 ///< node execution
    Text portIdentifier;                 ///< port updates, event dropped (the trigger port)
    Text publishedPortName;              ///< published output updates
    bool event = false;                  ///< port updates: received or sent an event
    bool data = false;                   ///< port updates, published output updates: received or sent data
    Text summary;                        ///< port updates, published output updates ("" when not asked for)
    Text errorMessage;                   ///< Error

    TelemetryKind kind() const { return static_cast<TelemetryKind>(type); }
    bool is(TelemetryKind k) const { return isWellFormed && kind() == k; }
};

/// Decodes one message's frames.
TelemetryMessage decodeTelemetry(const Frames &frames);

class TelemetrySubscriber {
public:
    /// Subscribes to every message on `endpoint`.
    TelemetrySubscriber(ZmqContext context, const std::string &endpoint);
    /// Stops a listening thread first.
    ~TelemetrySubscriber();
    TelemetrySubscriber(const TelemetrySubscriber &) = delete;
    TelemetrySubscriber &operator=(const TelemetrySubscriber &) = delete;

    /// The next message, or none when nothing arrives within `timeout`. Not while listening.
    std::optional<TelemetryMessage> receive(std::chrono::milliseconds timeout);
    /// Waits until a first message (the heartbeat sends them often) shows that the subscription has reached the
    /// composition: a publisher drops what it sends before then.
    bool waitUntilConnected(std::chrono::milliseconds timeout);

    /// From now on a thread of the subscriber's own receives and calls `handler` for each message.
    void listen(std::function<void(const TelemetryMessage &)> handler);
    void stopListening();

private:
    ZmqContext context;
    void *socket;
    std::thread listener;
    std::atomic<bool> listening{false};  ///< the listener thread runs until this turns false
};

}  // namespace ryn
