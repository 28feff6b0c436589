// Telemetry: the messages with their filters, the subscriptions, and the C entry points of the composition.
#include "RynTelemetry.h"

#include <string>

#include "RynLog.h"
#include "RynMessageFraming.h"
#include "RynNodeRegistry.h"
#include "RynRuntimeCommunicator.h"
#include "RynRuntimePersistentState.h"
#include "RynRuntimeQueues.h"
#include "RynRuntimeState.h"

namespace {

std::string textOrEmpty(const char *text) {
    return text ? text : "";
}

}  // namespace

// ---- Sending ----

void RynRuntimeCommunicator::sendTelemetry(RynTelemetry type, zmq_msg_t *messages, unsigned int messageCount) {
    bool sent = false;
    if (zmqTelemetry.load()) {
        ryn::syncOn(telemetryQueue, [&] {
            rynMemoryBarrier();
            // Checked again here: the socket is closed on this queue.
            void *socket = zmqTelemetry.load();
            if (!socket) return;
            rynSend("RynTelemetry", socket, type, messages, messageCount, true, nullptr);
            sent = true;
        });
    }
    if (!sent)
        for (unsigned int i = 0; i < messageCount; ++i)
            zmq_msg_close(&messages[i]);
}

RynRuntimeCommunicator::Subscriptions RynRuntimeCommunicator::lookUpSubscriptions(
    const std::string &compositionIdentifier, const std::string &portIdentifier) const {
    std::shared_lock<std::shared_mutex> lock(subscriptionsMutex);
    Subscriptions subscriptions;
    subscriptions.all = compositionIdentifiersSubscribedToAllTelemetry.count(compositionIdentifier) > 0;
    subscriptions.events = compositionIdentifiersSubscribedToEventTelemetry.count(compositionIdentifier) > 0;
    auto ports = portIdentifiersSubscribedToDataTelemetry.find(compositionIdentifier);
    subscriptions.portData =
        ports != portIdentifiersSubscribedToDataTelemetry.end() && ports->second.count(portIdentifier) > 0;
    return subscriptions;
}

void RynRuntimeCommunicator::sendNodeExecutionStarted(const char *compositionIdentifier, const char *nodeIdentifier) {
    Subscriptions subscriptions = lookUpSubscriptions(textOrEmpty(compositionIdentifier), std::string());
    if (!subscriptions.all && !subscriptions.events) return;
    zmq_msg_t parts[2];
    rynInitMessageWithString(&parts[0], compositionIdentifier);
    rynInitMessageWithString(&parts[1], nodeIdentifier);
    sendTelemetry(RynTelemetryNodeExecutionStarted, parts, 2);
}

void RynRuntimeCommunicator::sendNodeExecutionFinished(const char *compositionIdentifier, const char *nodeIdentifier) {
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
    rynInitMessageWithString(&parts[0], compositionIdentifier);
    rynInitMessageWithString(&parts[1], portIdentifier);
    rynInitMessageWithBool(&parts[2], event);
    rynInitMessageWithBool(&parts[3], data);
    rynInitMessageWithString(&parts[4], summary && wantsData ? summary : "");
}

}  // namespace

void RynRuntimeCommunicator::sendInputPortsUpdated(const char *compositionIdentifier, const char *portIdentifier,
                                                   bool receivedEvent, bool receivedData, const char *summary) {
    Subscriptions subscriptions = lookUpSubscriptions(textOrEmpty(compositionIdentifier), textOrEmpty(portIdentifier));
    if (!subscriptions.all && !subscriptions.events && !subscriptions.portData) return;
    zmq_msg_t parts[5];
    makePortUpdateParts(parts, compositionIdentifier, portIdentifier, receivedEvent, receivedData, summary,
                        subscriptions.all || subscriptions.portData);
    sendTelemetry(RynTelemetryInputPortsUpdated, parts, 5);
}

void RynRuntimeCommunicator::sendOutputPortsUpdated(const char *compositionIdentifier, const char *portIdentifier,
                                                    bool sentEvent, bool sentData, const char *summary) {
    Subscriptions subscriptions = lookUpSubscriptions(textOrEmpty(compositionIdentifier), textOrEmpty(portIdentifier));
    if (!subscriptions.all && !subscriptions.events && !subscriptions.portData) return;
    zmq_msg_t parts[5];
    makePortUpdateParts(parts, compositionIdentifier, portIdentifier, sentEvent, sentData, summary,
                        subscriptions.all || subscriptions.portData);
    sendTelemetry(RynTelemetryOutputPortsUpdated, parts, 5);
}

void RynRuntimeCommunicator::sendPublishedOutputPortsUpdated(const char *portName, bool sentData, const char *summary) {
    zmq_msg_t parts[3];
    rynInitMessageWithString(&parts[0], portName);
    rynInitMessageWithBool(&parts[1], sentData);
    rynInitMessageWithString(&parts[2], summary ? summary : "");
    sendTelemetry(RynTelemetryPublishedOutputPortsUpdated, parts, 3);
}

void RynRuntimeCommunicator::sendEventFinished(uint64_t eventId, NodeContext *compositionContext) {
    if (!compositionContext) return;
    if (rynFinishedExecutingEvent(compositionContext, eventId)) sendTelemetry(RynTelemetryEventFinished, nullptr, 0);
}

void RynRuntimeCommunicator::sendEventDropped(const char *compositionIdentifier, const char *portIdentifier) {
    Subscriptions subscriptions = lookUpSubscriptions(textOrEmpty(compositionIdentifier), textOrEmpty(portIdentifier));
    if (!subscriptions.all && !subscriptions.events && !subscriptions.portData) return;
    zmq_msg_t parts[2];
    rynInitMessageWithString(&parts[0], compositionIdentifier);
    rynInitMessageWithString(&parts[1], portIdentifier);
    sendTelemetry(RynTelemetryEventDropped, parts, 2);
}

void RynRuntimeCommunicator::sendError(const char *message) {
    if (!hasZmqConnection()) return;
    zmq_msg_t part;
    rynInitMessageWithString(&part, message);
    sendTelemetry(RynTelemetryError, &part, 1);
}

void RynRuntimeCommunicator::sendStopRequested() {
    sendTelemetry(RynTelemetryStopRequested, nullptr, 0);
}

// ---- Subscriptions ----

void RynRuntimeCommunicator::subscribeToAllTelemetry(const std::string &compositionIdentifier) {
    std::unique_lock<std::shared_mutex> lock(subscriptionsMutex);
    compositionIdentifiersSubscribedToAllTelemetry.insert(compositionIdentifier);
}

void RynRuntimeCommunicator::unsubscribeFromAllTelemetry(const std::string &compositionIdentifier) {
    std::unique_lock<std::shared_mutex> lock(subscriptionsMutex);
    compositionIdentifiersSubscribedToAllTelemetry.erase(compositionIdentifier);
}

void RynRuntimeCommunicator::subscribeToEventTelemetry(const std::string &compositionIdentifier) {
    std::unique_lock<std::shared_mutex> lock(subscriptionsMutex);
    compositionIdentifiersSubscribedToEventTelemetry.insert(compositionIdentifier);
}

void RynRuntimeCommunicator::unsubscribeFromEventTelemetry(const std::string &compositionIdentifier) {
    std::unique_lock<std::shared_mutex> lock(subscriptionsMutex);
    compositionIdentifiersSubscribedToEventTelemetry.erase(compositionIdentifier);
}

void RynRuntimeCommunicator::subscribeToPortDataTelemetry(const std::string &compositionIdentifier,
                                                          const std::string &portIdentifier) {
    std::unique_lock<std::shared_mutex> lock(subscriptionsMutex);
    portIdentifiersSubscribedToDataTelemetry[compositionIdentifier].insert(portIdentifier);
}

void RynRuntimeCommunicator::unsubscribeFromPortDataTelemetry(const std::string &compositionIdentifier,
                                                              const std::string &portIdentifier) {
    std::unique_lock<std::shared_mutex> lock(subscriptionsMutex);
    auto ports = portIdentifiersSubscribedToDataTelemetry.find(compositionIdentifier);
    if (ports == portIdentifiersSubscribedToDataTelemetry.end()) return;
    ports->second.erase(portIdentifier);
    if (ports->second.empty()) portIdentifiersSubscribedToDataTelemetry.erase(ports);
}

bool RynRuntimeCommunicator::isSubscribedToAllTelemetry(const std::string &compositionIdentifier) const {
    return lookUpSubscriptions(compositionIdentifier, std::string()).all;
}

bool RynRuntimeCommunicator::isSubscribedToEventTelemetry(const std::string &compositionIdentifier) const {
    return lookUpSubscriptions(compositionIdentifier, std::string()).events;
}

bool RynRuntimeCommunicator::isSubscribedToPortDataTelemetry(const std::string &compositionIdentifier,
                                                             const std::string &portIdentifier) const {
    return lookUpSubscriptions(compositionIdentifier, portIdentifier).portData;
}

bool RynRuntimeCommunicator::shouldSendPortDataTelemetry(const std::string &compositionIdentifier,
                                                         const std::string &portIdentifier) const {
    Subscriptions subscriptions = lookUpSubscriptions(compositionIdentifier, portIdentifier);
    return subscriptions.all || subscriptions.portData;
}

// ---- C entry points ----

namespace {

/// The communicator of the composition state's runtime, or null when there is none.
RynRuntimeCommunicator *communicatorOf(const RynCompositionState *compositionState) {
    if (!compositionState || !compositionState->runtimeState) return nullptr;
    RynRuntimePersistentState *persistentState =
        static_cast<RynRuntimeState *>(compositionState->runtimeState)->getPersistentState();
    return persistentState ? persistentState->getCommunicator() : nullptr;
}

RynNodeRegistry *registryOf(const RynCompositionState *compositionState) {
    if (!compositionState || !compositionState->runtimeState) return nullptr;
    RynRuntimePersistentState *persistentState =
        static_cast<RynRuntimeState *>(compositionState->runtimeState)->getPersistentState();
    return persistentState ? persistentState->getNodeRegistry() : nullptr;
}

const char *identifierOf(const RynCompositionState *compositionState) {
    return compositionState->compositionIdentifier ? compositionState->compositionIdentifier : "";
}

}  // namespace

void rynSendNodeExecutionStarted(RynCompositionState *compositionState, const char *nodeIdentifier) {
    if (RynRuntimeCommunicator *communicator = communicatorOf(compositionState))
        communicator->sendNodeExecutionStarted(identifierOf(compositionState), nodeIdentifier);
}

void rynSendNodeExecutionFinished(RynCompositionState *compositionState, const char *nodeIdentifier) {
    if (RynRuntimeCommunicator *communicator = communicatorOf(compositionState))
        communicator->sendNodeExecutionFinished(identifierOf(compositionState), nodeIdentifier);
}

void rynSendInputPortsUpdated(RynCompositionState *compositionState, const char *portIdentifier, bool receivedEvent,
                              bool receivedData, const char *summary) {
    if (RynRuntimeCommunicator *communicator = communicatorOf(compositionState))
        communicator->sendInputPortsUpdated(identifierOf(compositionState), portIdentifier, receivedEvent, receivedData,
                                            summary);
}

void rynSendOutputPortsUpdated(RynCompositionState *compositionState, const char *portIdentifier, bool sentEvent,
                               bool sentData, const char *summary) {
    if (RynRuntimeCommunicator *communicator = communicatorOf(compositionState))
        communicator->sendOutputPortsUpdated(identifierOf(compositionState), portIdentifier, sentEvent, sentData,
                                             summary);
}

void rynSendPublishedOutputPortsUpdated(RynCompositionState *compositionState, const char *portName, bool sentData,
                                        const char *summary) {
    if (RynRuntimeCommunicator *communicator = communicatorOf(compositionState))
        communicator->sendPublishedOutputPortsUpdated(portName, sentData, summary);
}

void rynSendEventFinished(RynCompositionState *compositionState, uint64_t eventId) {
    RynRuntimeCommunicator *communicator = communicatorOf(compositionState);
    RynNodeRegistry *registry = registryOf(compositionState);
    if (!communicator || !registry) return;
    communicator->sendEventFinished(eventId, registry->getCompositionContext(identifierOf(compositionState)));
}

void rynSendEventDropped(RynCompositionState *compositionState, const char *portIdentifier) {
    if (RynRuntimeCommunicator *communicator = communicatorOf(compositionState))
        communicator->sendEventDropped(identifierOf(compositionState), portIdentifier);
}

void rynSendError(RynCompositionState *compositionState, const char *message) {
    if (RynRuntimeCommunicator *communicator = communicatorOf(compositionState)) communicator->sendError(message);
}

bool rynShouldSendPortDataTelemetry(RynCompositionState *compositionState, const char *portIdentifier) {
    RynRuntimeCommunicator *communicator = communicatorOf(compositionState);
    if (!communicator) return false;
    return communicator->shouldSendPortDataTelemetry(identifierOf(compositionState), textOrEmpty(portIdentifier));
}

char *rynGetInputPortString(RynCompositionState *compositionState, const char *portIdentifier, bool isInterprocess) {
    RynNodeRegistry *registry = registryOf(compositionState);
    if (!registry) return nullptr;
    return registry->getPortValue(compositionState, textOrEmpty(portIdentifier), isInterprocess);
}

char *rynGetOutputPortString(RynCompositionState *compositionState, const char *portIdentifier, bool isInterprocess) {
    return rynGetInputPortString(compositionState, portIdentifier, isInterprocess);
}
