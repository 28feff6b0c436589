// The telemetry publisher: its messages with their filters, and the subscriptions.
#include "RynTelemetryPublisher.h"

#include <string>

#include "RynLog.h"
#include "RynMessageFraming.h"
#include "RynRuntimeQueues.h"

// heartbeatCanceled starts at 0, so waiting on it blocks until the heartbeat timer's cancel
// handler signals it.
RynTelemetryPublisher::RynTelemetryPublisher(const std::atomic<bool> &runnerPresent) : runnerPresent(runnerPresent) {
    telemetryQueue =
        RynDispatchQueue_create(RYN_RUNTIME_QUEUE_LABEL("runtime.telemetry"), RynDispatchQueueAttribute_serial);
    heartbeatCanceled = RynDispatchSemaphore_create(0);
}

// Releases only what the constructor created; the socket and heartbeat timer are dealt with by
// stopSendingAndCleanUpHeartbeat.
RynTelemetryPublisher::~RynTelemetryPublisher() {
    RynDispatch_release(telemetryQueue);
    RynDispatch_release(heartbeatCanceled);
}

// Stored atomically. Until this runs, sendTelemetry reads null and drops each message after
// closing its parts.
void RynTelemetryPublisher::attachSocket(void *socket) {
    zmqTelemetry = socket;
}

namespace {

std::string textOrEmpty(const char *text) {
    return text ? text : "";
}

}  // namespace

// ---- Sending ----

void RynTelemetryPublisher::sendTelemetry(RynTelemetry type, zmq_msg_t *messages, unsigned int messageCount) {
    // `sent` records whether rynSend took the parts. If not, they are closed below, so each call
    // consumes its parts either way.
    bool sent = false;
    // This check runs without the queue, only to avoid a synchronous hop to the queue when no
    // socket exists.
    if (zmqTelemetry.load()) {
        // syncOn blocks until the block has run, so capturing `sent` and `messages` by reference
        // stays valid.
        ryn::syncOn(telemetryQueue, [&] {
            rynMemoryBarrier();
            // Checked again here: the socket is closed on this queue.
            void *socket = zmqTelemetry.load();
            if (!socket) return;
            rynSend("RynTelemetry", socket, type, messages, messageCount, true, nullptr);
            sent = true;
        });
    }
    // With messageCount 0, as for EventFinished and StopRequested, there is nothing to close.
    if (!sent)
        for (unsigned int i = 0; i < messageCount; ++i)
            zmq_msg_close(&messages[i]);
}

// A shared lock lets every sending thread read at once, and all three flags come from one locked
// snapshot. With an empty portIdentifier, portData is true only if a runner subscribed to the
// empty port name.
RynTelemetryPublisher::Subscriptions RynTelemetryPublisher::lookUpSubscriptions(
    const std::string &compositionIdentifier, const std::string &portIdentifier) const {
    std::shared_lock<std::shared_mutex> lock(subscriptionsMutex);
    Subscriptions subscriptions;
    subscriptions.all = compositionIdentifiersSubscribedToAllTelemetry.count(compositionIdentifier) > 0;
    subscriptions.events = compositionIdentifiersSubscribedToEventTelemetry.count(compositionIdentifier) > 0;
    // find, not operator[], so a look-up never inserts; it also has to, since the method is const.
    auto ports = portIdentifiersSubscribedToDataTelemetry.find(compositionIdentifier);
    subscriptions.portData =
        ports != portIdentifiersSubscribedToDataTelemetry.end() && ports->second.count(portIdentifier) > 0;
    return subscriptions;
}

// The port identifier is empty, so only "all" or "events" subscribers receive node-execution
// messages; port-data subscribers don't.
void RynTelemetryPublisher::sendNodeExecutionStarted(const char *compositionIdentifier, const char *nodeIdentifier) {
    Subscriptions subscriptions = lookUpSubscriptions(textOrEmpty(compositionIdentifier), std::string());
    if (!subscriptions.all && !subscriptions.events) return;
    zmq_msg_t parts[2];
    rynInitMessageWithString(&parts[0], compositionIdentifier);
    rynInitMessageWithString(&parts[1], nodeIdentifier);
    sendTelemetry(RynTelemetryNodeExecutionStarted, parts, 2);
}

void RynTelemetryPublisher::sendNodeExecutionFinished(const char *compositionIdentifier, const char *nodeIdentifier) {
    Subscriptions subscriptions = lookUpSubscriptions(textOrEmpty(compositionIdentifier), std::string());
    if (!subscriptions.all && !subscriptions.events) return;
    zmq_msg_t parts[2];
    rynInitMessageWithString(&parts[0], compositionIdentifier);
    rynInitMessageWithString(&parts[1], nodeIdentifier);
    sendTelemetry(RynTelemetryNodeExecutionFinished, parts, 2);
}

namespace {

/// The five parts of a port update. The summary goes out only to runners that asked for the port's data.
void makePortUpdateParts(zmq_msg_t parts[5], const char *compositionIdentifier, const char *portIdentifier, bool event,
                         bool data, const char *summary, bool wantsData) {
    // Five parts in fixed order: composition, port, event flag, data flag, summary.
    rynInitMessageWithString(&parts[0], compositionIdentifier);
    rynInitMessageWithString(&parts[1], portIdentifier);
    rynInitMessageWithBool(&parts[2], event);
    rynInitMessageWithBool(&parts[3], data);
    // Example: the summary is "3.5" and the runner subscribed only to events, so wantsData is
    // false and part 4 is "". With "all" or this port's data it is "3.5". A null summary is always
    // "".
    rynInitMessageWithString(&parts[4], summary && wantsData ? summary : "");
}

}  // namespace

void RynTelemetryPublisher::sendInputPortsUpdated(const char *compositionIdentifier, const char *portIdentifier,
                                                  bool receivedEvent, bool receivedData, const char *summary) {
    Subscriptions subscriptions = lookUpSubscriptions(textOrEmpty(compositionIdentifier), textOrEmpty(portIdentifier));
    // Any one subscription admits the message. portData is checked for this port only, so watching
    // port A's data does not bring updates for port B.
    if (!subscriptions.all && !subscriptions.events && !subscriptions.portData) return;
    zmq_msg_t parts[5];
    // A subscription to events alone sends the update without its summary.
    makePortUpdateParts(parts, compositionIdentifier, portIdentifier, receivedEvent, receivedData, summary,
                        subscriptions.all || subscriptions.portData);
    sendTelemetry(RynTelemetryInputPortsUpdated, parts, 5);
}

void RynTelemetryPublisher::sendOutputPortsUpdated(const char *compositionIdentifier, const char *portIdentifier,
                                                   bool sentEvent, bool sentData, const char *summary) {
    Subscriptions subscriptions = lookUpSubscriptions(textOrEmpty(compositionIdentifier), textOrEmpty(portIdentifier));
    if (!subscriptions.all && !subscriptions.events && !subscriptions.portData) return;
    zmq_msg_t parts[5];
    makePortUpdateParts(parts, compositionIdentifier, portIdentifier, sentEvent, sentData, summary,
                        subscriptions.all || subscriptions.portData);
    sendTelemetry(RynTelemetryOutputPortsUpdated, parts, 5);
}

// No subscription filter and no composition identifier: every call is sent once a socket is
// attached.
void RynTelemetryPublisher::sendPublishedOutputPortsUpdated(const char *portName, bool sentData, const char *summary) {
    zmq_msg_t parts[3];
    rynInitMessageWithString(&parts[0], portName);
    rynInitMessageWithBool(&parts[1], sentData);
    rynInitMessageWithString(&parts[2], summary ? summary : "");
    sendTelemetry(RynTelemetryPublishedOutputPortsUpdated, parts, 3);
}

// A null context means the registry has no such composition, and nothing is sent.
void RynTelemetryPublisher::sendEventFinished(uint64_t eventId, NodeContext *compositionContext) {
    if (!compositionContext) return;
    // rynFinishedExecutingEvent decides whether the composition became idle; the message has no
    // parts and no subscription filter.
    if (rynFinishedExecutingEvent(compositionContext, eventId)) sendTelemetry(RynTelemetryEventFinished, nullptr, 0);
}

void RynTelemetryPublisher::sendEventDropped(const char *compositionIdentifier, const char *portIdentifier) {
    Subscriptions subscriptions = lookUpSubscriptions(textOrEmpty(compositionIdentifier), textOrEmpty(portIdentifier));
    // The same filter as port updates, so a data subscription on the trigger port also admits
    // dropped-event reports.
    if (!subscriptions.all && !subscriptions.events && !subscriptions.portData) return;
    zmq_msg_t parts[2];
    rynInitMessageWithString(&parts[0], compositionIdentifier);
    rynInitMessageWithString(&parts[1], portIdentifier);
    sendTelemetry(RynTelemetryEventDropped, parts, 2);
}

void RynTelemetryPublisher::sendError(const char *message) {
    // Errors are gated on the runner's presence, not on subscriptions.
    if (!runnerPresent.load()) return;
    zmq_msg_t part;
    rynInitMessageWithString(&part, message);
    sendTelemetry(RynTelemetryError, &part, 1);
}

// Sent to any runner with no filter; it carries no parts.
void RynTelemetryPublisher::sendStopRequested() {
    sendTelemetry(RynTelemetryStopRequested, nullptr, 0);
}

// ---- Subscriptions ----

void RynTelemetryPublisher::subscribeToAllTelemetry(const std::string &compositionIdentifier) {
    // A unique lock keeps readers out while the set changes; inserting an existing identifier has
    // no effect.
    std::unique_lock<std::shared_mutex> lock(subscriptionsMutex);
    compositionIdentifiersSubscribedToAllTelemetry.insert(compositionIdentifier);
}

// Erasing an identifier that isn't present has no effect.
void RynTelemetryPublisher::unsubscribeFromAllTelemetry(const std::string &compositionIdentifier) {
    std::unique_lock<std::shared_mutex> lock(subscriptionsMutex);
    compositionIdentifiersSubscribedToAllTelemetry.erase(compositionIdentifier);
}

void RynTelemetryPublisher::subscribeToEventTelemetry(const std::string &compositionIdentifier) {
    std::unique_lock<std::shared_mutex> lock(subscriptionsMutex);
    compositionIdentifiersSubscribedToEventTelemetry.insert(compositionIdentifier);
}

void RynTelemetryPublisher::unsubscribeFromEventTelemetry(const std::string &compositionIdentifier) {
    std::unique_lock<std::shared_mutex> lock(subscriptionsMutex);
    compositionIdentifiersSubscribedToEventTelemetry.erase(compositionIdentifier);
}

void RynTelemetryPublisher::subscribeToPortDataTelemetry(const std::string &compositionIdentifier,
                                                         const std::string &portIdentifier) {
    std::unique_lock<std::shared_mutex> lock(subscriptionsMutex);
    // operator[] creates the composition's port set on its first subscription.
    portIdentifiersSubscribedToDataTelemetry[compositionIdentifier].insert(portIdentifier);
}

void RynTelemetryPublisher::unsubscribeFromPortDataTelemetry(const std::string &compositionIdentifier,
                                                             const std::string &portIdentifier) {
    std::unique_lock<std::shared_mutex> lock(subscriptionsMutex);
    auto ports = portIdentifiersSubscribedToDataTelemetry.find(compositionIdentifier);
    if (ports == portIdentifiersSubscribedToDataTelemetry.end()) return;
    ports->second.erase(portIdentifier);
    // The emptied set is removed, so the map holds only compositions that still have at least one
    // subscribed port.
    if (ports->second.empty()) portIdentifiersSubscribedToDataTelemetry.erase(ports);
}

// Each query takes a full locked look-up and reads one flag.
bool RynTelemetryPublisher::isSubscribedToAllTelemetry(const std::string &compositionIdentifier) const {
    return lookUpSubscriptions(compositionIdentifier, std::string()).all;
}

bool RynTelemetryPublisher::isSubscribedToEventTelemetry(const std::string &compositionIdentifier) const {
    return lookUpSubscriptions(compositionIdentifier, std::string()).events;
}

bool RynTelemetryPublisher::isSubscribedToPortDataTelemetry(const std::string &compositionIdentifier,
                                                            const std::string &portIdentifier) const {
    return lookUpSubscriptions(compositionIdentifier, portIdentifier).portData;
}

// The same test as wantsData in the port updates, so the caller's answer matches whether a summary
// would be sent, unless the subscriptions change in between.
bool RynTelemetryPublisher::shouldSendPortDataTelemetry(const std::string &compositionIdentifier,
                                                        const std::string &portIdentifier) const {
    Subscriptions subscriptions = lookUpSubscriptions(compositionIdentifier, portIdentifier);
    return subscriptions.all || subscriptions.portData;
}
