/**
 * The telemetry publisher: what the composition tells its runner without being asked, on the telemetry socket. It
 * filters each message by the runner's subscriptions, sends the CPU-statistics heartbeat, and sends the last
 * statistics when the socket closes. The runner connection hands it its socket when the connection opens.
 *
 * Threads: the socket is used only on the telemetry queue. The send operations and subscription look-ups may be called
 * from any thread; subscription changes come from the control queue. Attaching the socket, starting the heartbeat and
 * the clean-up run on the main thread.
 */
#pragma once

#include <stdint.h>
#include <zmq.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>

#include "RynDispatch.h"
#include "RynNodeContext.h"
#include "RynTelemetry.h"

class RynTelemetryPublisher {
public:
    /// `runnerPresent` (not owned; it outlives this object) reads true while a runner is connected and hasn't gone.
    explicit RynTelemetryPublisher(const std::atomic<bool> &runnerPresent);
    /// Releases the queue and semaphore; the socket is closed earlier (stopSendingAndCleanUpHeartbeat).
    ~RynTelemetryPublisher();
    RynTelemetryPublisher(const RynTelemetryPublisher &) = delete;
    RynTelemetryPublisher &operator=(const RynTelemetryPublisher &) = delete;

    /// Takes over a bound publisher socket; closed by stopSendingAndCleanUpHeartbeat.
    void attachSocket(void *socket);

    /// Sends one telemetry message without waiting for the runner; consumes the part messages.
    void sendTelemetry(RynTelemetry type, zmq_msg_t *messages, unsigned int messageCount);
    void sendNodeExecutionStarted(const char *compositionIdentifier, const char *nodeIdentifier);
    void sendNodeExecutionFinished(const char *compositionIdentifier, const char *nodeIdentifier);
    void sendInputPortsUpdated(const char *compositionIdentifier, const char *portIdentifier, bool receivedEvent,
                               bool receivedData, const char *summary);
    void sendOutputPortsUpdated(const char *compositionIdentifier, const char *portIdentifier, bool sentEvent,
                                bool sentData, const char *summary);
    void sendPublishedOutputPortsUpdated(const char *portName, bool sentData, const char *summary);
    /// Sends RynTelemetryEventFinished when finishing `eventId` leaves the composition idle.
    void sendEventFinished(uint64_t eventId, NodeContext *compositionContext);
    void sendEventDropped(const char *compositionIdentifier, const char *portIdentifier);
    void sendError(const char *message);
    void sendStopRequested();

    void subscribeToAllTelemetry(const std::string &compositionIdentifier);
    void unsubscribeFromAllTelemetry(const std::string &compositionIdentifier);
    void subscribeToEventTelemetry(const std::string &compositionIdentifier);
    void unsubscribeFromEventTelemetry(const std::string &compositionIdentifier);
    void subscribeToPortDataTelemetry(const std::string &compositionIdentifier, const std::string &portIdentifier);
    void unsubscribeFromPortDataTelemetry(const std::string &compositionIdentifier, const std::string &portIdentifier);
    bool isSubscribedToAllTelemetry(const std::string &compositionIdentifier) const;
    bool isSubscribedToEventTelemetry(const std::string &compositionIdentifier) const;
    bool isSubscribedToPortDataTelemetry(const std::string &compositionIdentifier,
                                         const std::string &portIdentifier) const;
    bool shouldSendPortDataTelemetry(const std::string &compositionIdentifier, const std::string &portIdentifier) const;

    void startSendingHeartbeat();
    /// Re-arms the heartbeat at its slow rate (500 ms).
    void reduceHeartbeat();
    void sendHeartbeat(bool isFinal);
    /// Stops the heartbeat, sends the last statistics and closes the socket.
    void stopSendingAndCleanUpHeartbeat();

private:
    /// Which subscriptions cover a port of a composition (`portIdentifier` may be empty), read in one go.
    struct Subscriptions {
        bool all;
        bool events;
        bool portData;
    };
    Subscriptions lookUpSubscriptions(const std::string &compositionIdentifier,
                                      const std::string &portIdentifier) const;

    const std::atomic<bool> &runnerPresent;      ///< the runner connection's flag; read only
    std::atomic<void *> zmqTelemetry{nullptr};   ///< used on telemetryQueue; read elsewhere only to skip work early
    RynDispatchQueue *telemetryQueue;            ///< serial; sole user of zmqTelemetry
    RynDispatchTimer *heartbeatTimer = nullptr;  ///< made and released on the main thread
    RynDispatchSemaphore *heartbeatCanceled;     ///< signalled by the heartbeat timer's cancel handler

    /// Guards the three subscription containers: changed on the control queue, read by every sending thread.
    mutable std::shared_mutex subscriptionsMutex;
    std::set<std::string> compositionIdentifiersSubscribedToAllTelemetry;
    std::set<std::string> compositionIdentifiersSubscribedToEventTelemetry;
    std::map<std::string, std::set<std::string>> portIdentifiersSubscribedToDataTelemetry;
};
