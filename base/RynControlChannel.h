/**
 * The control channel: the runner's requests on the control socket, one reply per request, served on the serial
 * control queue. It acts on a request through its collaborators: the runtime control (stop, pause, unpause), the node
 * registry (port values and summaries, trigger ports), the telemetry publisher (subscriptions, heartbeat rate) and
 * the composition's published-port entry points. The runner connection hands it its sockets when the connection
 * opens; it survives live-coding reloads, and updateCompositionSymbols runs again for each new run.
 *
 * Threads: the control socket is used only on the control queue (and, once, by the force-quit path, which takes it
 * over under controlSocketMutex). Wake-ups may come from any thread. Attaching the sockets, start and clean-up run on
 * the main thread.
 */
#pragma once

#include <zmq.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "RynControlMessages.h"
#include "RynDispatch.h"
#include "RynNodeRegistry.h"
#include "RynRuntimeControl.h"
#include "RynTelemetryPublisher.h"

namespace ryn {
class ControlRequestReader;
struct ControlRequest;
}  // namespace ryn

class RynControlChannel {
public:
    /**
     * The collaborators (not owned) outlive this object. `compositionStateRuntime` is what the composition states
     * made for requests carry as their runtime state; the channel never calls it.
     */
    RynControlChannel(RynRuntimeControl &runtime, void *compositionStateRuntime, RynNodeRegistry &registry,
                      RynTelemetryPublisher &telemetry);
    /// Releases the queue and semaphore; the sockets are closed earlier (cleanUp).
    ~RynControlChannel();
    RynControlChannel(const RynControlChannel &) = delete;
    RynControlChannel &operator=(const RynControlChannel &) = delete;

    /// Finds the composition's published-port entry points by name; throws std::runtime_error naming the first
    /// one that is missing.
    void updateCompositionSymbols(void *executableHandle);
    /// Takes over the bound reply socket and the two ends of the wake-up pair; closed by cleanUp.
    void attachSockets(void *control, void *selfReceive, void *selfSend);
    RynDispatchQueue *getControlQueue() const { return controlQueue; }

    void startListening();
    /// Cancels the listener; its cancel handler then ends the main loop. Returns false when no listener was started
    /// (the caller then ends the main loop itself).
    bool stopListening();
    /// Wakes a listener that waits for a request, so that work queued on the control queue can run.
    void interruptListening();
    /// Waits for a started listener to be cancelled, then closes the control and wake-up sockets.
    void cleanUp();
    /// Sends a reply on the control socket; consumes the part messages.
    void sendReply(RynControlReply reply, zmq_msg_t *messages, unsigned int messageCount);
    /// The force-quit path: takes the control socket over from the listener, answers the pending request with
    /// RynControlReplyStopping and closes the socket. Called from any thread.
    void sendCompositionStoppingAndClose();
    /// Returns a new JSON text that the caller frees, or null when `typeName` is not an enumeration or `details`
    /// is not JSON: the details with a "menuItems" array of the type's allowed values.
    static char *mergeEnumDetails(const char *typeName, const char *details);

private:
    typedef int (*CountFunction)(void);
    typedef const char **(*TextsFunction)(void);
    typedef void (*FireFunction)(const char **names, unsigned int count);
    typedef void (*SetValueFunction)(const char *name, const char *value);
    typedef char *(*GetValueFunction)(const char *name, int isInterprocess);

    /// The control timer's event handler: answers requests until other work waits on the control queue.
    void listen();
    /// Reads one request's frames; the control socket must be held.
    void readRequest(ryn::ControlRequestReader &reader, ryn::ControlRequest &request);
    /// Acts on a request and builds its reply parts (the control socket is not held meanwhile).
    void actOnRequest(ryn::ControlRequest &request, std::vector<zmq_msg_t> &replyParts);
    /// Reads (name, value) pairs for as long as frames follow.
    void readPublishedPortValues(ryn::ControlRequestReader &reader, ryn::ControlRequest &request);
    /// Sets the request's published input values in order (a name without a value is logged and skipped); the
    /// caller has a thread-local composition state.
    void setPublishedInputValues(const ryn::ControlRequest &request);
    void appendPublishedPortTexts(CountFunction count, TextsFunction texts, std::vector<zmq_msg_t> &replyParts);
    void appendPublishedInputDetails(std::vector<zmq_msg_t> &replyParts);
    /// Receives and drops pending wake-up messages; on the control queue.
    void drainWakeUps();

    RynRuntimeControl &runtimeControl;
    void *compositionStateRuntime;
    RynNodeRegistry &nodeRegistry;
    RynTelemetryPublisher &telemetryPublisher;

    void *zmqControl = nullptr;      ///< guarded by controlSocketMutex
    void *zmqSelfReceive = nullptr;  ///< used on the control queue only
    void *zmqSelfSend = nullptr;     ///< guarded by selfSendMutex
    RynDispatchQueue *controlQueue;  ///< serial; runs every control request
    RynDispatchTimer *controlTimer = nullptr;
    RynDispatchSemaphore *controlCanceled;  ///< signalled by the control timer's cancel handler

    /// Guards zmqControl and awaitingReply between the listener and the force-quit path. The listener holds it while
    /// it waits for, reads and answers a request, but not while it acts on one.
    std::mutex controlSocketMutex;
    bool awaitingReply = false;                  ///< a request was read and not yet answered
    std::atomic<bool> controlHandedOver{false};  ///< the force-quit path has taken the control socket
    std::mutex selfSendMutex;                    ///< guards zmqSelfSend (wake-ups come from any thread)

    // The composition's entry points, found by updateCompositionSymbols. Set on the main thread before the
    // listener starts; read on the control queue.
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
