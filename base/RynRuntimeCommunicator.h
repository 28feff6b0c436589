/**
 * The runtime's side of the runner connection: the ZeroMQ context and sockets, the control channel (one reply per
 * request, served on the serial control queue), telemetry (subscriptions, filters, the heartbeat) and the watch on
 * the runner pipe. Created by the persistent state; it survives live-coding reloads, and openConnection and
 * updateCompositionSymbols run again for each new run.
 *
 * Threads: the control socket is used only on the control queue (and, once, by the force-quit path, which takes
 * it over under controlSocketMutex). The telemetry socket is used only on the telemetry queue. The send operations
 * and subscription lookups may be called from any thread; subscription changes come from the control queue.
 * Connection set-up, start and clean-up run on the main thread.
 */
#pragma once

#include <stdint.h>
#include <zmq.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "RynDispatch.h"
#include "RynNodeContext.h"
#include "RynRuntimeCommunicatorMessages.h"
#include "RynTelemetry.h"

class RynRuntimePersistentState;
class RynRuntimeState;

/// The process's exit status when its runner went away and the stop didn't finish in time.
const int RynRuntimeExitStatusOrphanStopTimedOut = 2;

namespace ryn {
class ControlRequestReader;
struct ControlRequest;
}  // namespace ryn

class RynRuntimeCommunicator {
public:
    /// `persistentState` (not owned) gives the runtime state and the node registry.
    explicit RynRuntimeCommunicator(RynRuntimePersistentState *persistentState);
    /// Stops the runner-pipe watch and releases the queues and semaphores; sockets and context are closed earlier
    /// (cleanUpControl, stopSendingAndCleanUpHeartbeat, closeConnection).
    ~RynRuntimeCommunicator();
    RynRuntimeCommunicator(const RynRuntimeCommunicator &) = delete;
    RynRuntimeCommunicator &operator=(const RynRuntimeCommunicator &) = delete;

    // ---- Connection ----

    /// Finds the composition's published-port entry points by name; throws std::runtime_error naming the first
    /// one that is missing.
    void updateCompositionSymbols(void *executableHandle);
    /// Without both endpoints the composition runs unconnected. Throws std::runtime_error when both endpoints are
    /// the same (before any socket is made), or with every set-up failure when a socket can't be bound or
    /// connected (all sockets are closed first). `zmqContext` may be null
    /// (a new one is made); it is terminated by closeConnection either way.
    void openConnection(void *zmqContext, const char *controlUrl, const char *telemetryUrl, int runnerPipe);
    void closeConnection();
    /// A runner connection was set up and the runner hasn't gone away.
    bool hasZmqConnection() const { return zmqConnection.load(); }
    RynDispatchQueue *getControlQueue() const { return controlQueue; }

    // ---- Control channel ----

    void startListeningForControl();
    /// Cancels the control listener; its cancel handler then ends the main loop. Returns false when no listener
    /// was started (the caller then ends the main loop itself).
    bool stopListeningForControl();
    /// Wakes a control listener that waits for a request, so that work queued on the control queue can run.
    void interruptListeningForControl();
    /// Waits for a started listener to be cancelled, then closes the control and wake-up sockets.
    void cleanUpControl();
    /// Sends a reply on the control socket; consumes the part messages.
    void sendControlReply(RynControlReply reply, zmq_msg_t *messages, unsigned int messageCount);
    /// The force-quit path: takes the control socket over from the listener, answers the pending request with
    /// RynControlReplyStopping and closes the socket. Called from any thread.
    void sendCompositionStoppingAndCloseControl();
    /// Watches the runner pipe on a global queue; when the runner goes away, the composition stops itself. If it
    /// hasn't stopped within 5 seconds of that (and may be force-quit), the watch ends the process with
    /// RynRuntimeExitStatusOrphanStopTimedOut.
    void startListeningForRunnerExit();
    /// Returns a new JSON text that the caller frees, or null when `typeName` is not an enumeration or `details`
    /// is not JSON: the details with a "menuItems" array of the type's allowed values.
    static char *mergeEnumDetails(const char *typeName, const char *details);

    // ---- Telemetry ----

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
    void stopSendingAndCleanUpHeartbeat();

private:
    typedef int (*CountFunction)(void);
    typedef const char **(*TextsFunction)(void);
    typedef void (*FireFunction)(const char **names, unsigned int count);
    typedef void (*SetValueFunction)(const char *name, const char *value);
    typedef char *(*GetValueFunction)(const char *name, int isInterprocess);

    /// Which subscriptions cover a port of a composition (`portIdentifier` may be empty), read in one go.
    struct Subscriptions {
        bool all;
        bool events;
        bool portData;
    };
    Subscriptions lookUpSubscriptions(const std::string &compositionIdentifier,
                                      const std::string &portIdentifier) const;

    RynRuntimeState *getRuntimeState() const;
    /// The control timer's event handler: answers requests until other work waits on the control queue.
    void listenForControl();
    /// Reads one request's frames; the control socket must be held.
    void readRequest(ryn::ControlRequestReader &reader, ryn::ControlRequest &request);
    /// Acts on a request and builds its reply parts (the control socket is not held meanwhile).
    void actOnRequest(ryn::ControlRequest &request, std::vector<zmq_msg_t> &replyParts);
    void appendPublishedPortTexts(CountFunction count, TextsFunction texts, std::vector<zmq_msg_t> &replyParts);
    void appendPublishedInputDetails(std::vector<zmq_msg_t> &replyParts);
    /// Receives and drops pending wake-up messages; on the control queue.
    void drainWakeUps();
    /// Ends the runner-pipe watch and waits for it; harmless when none runs.
    void stopListeningForRunnerExit();
    /// Whether the runner went away (true) or the watch was called off (false).
    bool waitForRunnerExit();
    /// After the runner has gone: waits for the stop to call the watch off, and ends the process if it doesn't in
    /// time.
    void endProcessIfTheStopStalls();
    /// Whether the watch was called off within `timeout`.
    bool waitForRunnerExitCallOff(std::chrono::milliseconds timeout);

    std::atomic<bool> zmqConnection{false};  ///< a runner connection was set up and the runner is still there
    void *zmqContext = nullptr;
    void *zmqControl = nullptr;                 ///< guarded by controlSocketMutex
    void *zmqSelfReceive = nullptr;             ///< used on the control queue only
    void *zmqSelfSend = nullptr;                ///< guarded by selfSendMutex
    std::atomic<void *> zmqTelemetry{nullptr};  ///< used on telemetryQueue; read elsewhere only to skip work early
    RynDispatchQueue *controlQueue;             ///< serial; runs every control request
    RynDispatchQueue *telemetryQueue;           ///< serial; sole user of zmqTelemetry
    RynDispatchTimer *controlTimer = nullptr;
    RynDispatchTimer *heartbeatTimer = nullptr;
    RynDispatchSemaphore *controlCanceled;    ///< signalled by the control timer's cancel handler
    RynDispatchSemaphore *heartbeatCanceled;  ///< signalled by the heartbeat timer's cancel handler
    int runnerPipe = -1;

    /// Guards zmqControl and awaitingReply between the control listener and the force-quit path. The listener
    /// holds it while it waits for, reads and answers a request, but not while it acts on one.
    std::mutex controlSocketMutex;
    bool awaitingReply = false;                  ///< a request was read and not yet answered
    std::atomic<bool> controlHandedOver{false};  ///< the force-quit path has taken the control socket
    std::mutex selfSendMutex;                    ///< guards zmqSelfSend (wake-ups come from any thread)

    /// Guards the three subscription containers: changed on the control queue, read by every sending thread.
    mutable std::shared_mutex subscriptionsMutex;
    std::set<std::string> compositionIdentifiersSubscribedToAllTelemetry;
    std::set<std::string> compositionIdentifiersSubscribedToEventTelemetry;
    std::map<std::string, std::set<std::string>> portIdentifiersSubscribedToDataTelemetry;

    int runnerExitCancel = -1;                             ///< eventfd that calls the runner-pipe watch off
    RynDispatchSemaphore *runnerExitWatchEnded = nullptr;  ///< signalled when the watch has returned

    RynRuntimePersistentState *persistentState;  ///< not owned

    // The composition's entry points, found by updateCompositionSymbols. Set on the main thread before the
    // control listener starts; read on the control queue.
    void *rynInstanceInit = nullptr;
    void *rynInstanceTriggerStart = nullptr;
    void *rynInstanceTriggerStop = nullptr;
    void *rynSetInputPortValue = nullptr;
    CountFunction getPublishedInputPortCount = nullptr;
    CountFunction getPublishedOutputPortCount = nullptr;
    TextsFunction getPublishedInputPortNames = nullptr;
    TextsFunction getPublishedOutputPortNames = nullptr;
    TextsFunction getPublishedInputPortTypes = nullptr;
    TextsFunction getPublishedOutputPortTypes = nullptr;
    TextsFunction getPublishedInputPortDetails = nullptr;
    TextsFunction getPublishedOutputPortDetails = nullptr;
    FireFunction firePublishedInputPortEvent = nullptr;
    SetValueFunction setPublishedInputPortValue = nullptr;
    GetValueFunction getPublishedInputPortValue = nullptr;
    GetValueFunction getPublishedOutputPortValue = nullptr;
};
