// Telemetry's C entry points: each finds the telemetry publisher (or the node registry) through the caller's
// composition state and forwards.
#include "RynTelemetry.h"

#include <string>

#include "RynNodeRegistry.h"
#include "RynRuntimeLookUp.h"
#include "RynTelemetryPublisher.h"

namespace {

// Constructing a std::string from a null pointer is undefined, so a null port identifier is turned
// into an empty string before it reaches the registry or publisher look-ups that take std::string.
std::string textOrEmpty(const char *text) {
    return text ? text : "";
}

// A state without a composition identifier reports under the empty text. Callers reach this only
// after findTelemetryPublisher or findNodeRegistry has returned non-null for the same state.
const char *identifierOf(const RynCompositionState *compositionState) {
    return compositionState->compositionIdentifier ? compositionState->compositionIdentifier : "";
}

}  // namespace

// Only resolves the publisher and passes the identifier on; the publisher applies the subscription
// filter itself, so this function sends nothing the runner didn't subscribe to.
void rynSendNodeExecutionStarted(RynCompositionState *compositionState, const char *nodeIdentifier) {
    if (RynTelemetryPublisher *telemetry = ryn::findTelemetryPublisher(compositionState))
        telemetry->sendNodeExecutionStarted(identifierOf(compositionState), nodeIdentifier);
}

void rynSendNodeExecutionFinished(RynCompositionState *compositionState, const char *nodeIdentifier) {
    if (RynTelemetryPublisher *telemetry = ryn::findTelemetryPublisher(compositionState))
        telemetry->sendNodeExecutionFinished(identifierOf(compositionState), nodeIdentifier);
}

void rynSendInputPortsUpdated(RynCompositionState *compositionState, const char *portIdentifier, bool receivedEvent,
                              bool receivedData, const char *summary) {
    if (RynTelemetryPublisher *telemetry = ryn::findTelemetryPublisher(compositionState))
        telemetry->sendInputPortsUpdated(identifierOf(compositionState), portIdentifier, receivedEvent, receivedData,
                                         summary);
}

void rynSendOutputPortsUpdated(RynCompositionState *compositionState, const char *portIdentifier, bool sentEvent,
                               bool sentData, const char *summary) {
    if (RynTelemetryPublisher *telemetry = ryn::findTelemetryPublisher(compositionState))
        telemetry->sendOutputPortsUpdated(identifierOf(compositionState), portIdentifier, sentEvent, sentData, summary);
}

// The composition identifier is not passed on: published output ports are named by portName alone,
// and the publisher sends these without a subscription check.
void rynSendPublishedOutputPortsUpdated(RynCompositionState *compositionState, const char *portName, bool sentData,
                                        const char *summary) {
    if (RynTelemetryPublisher *telemetry = ryn::findTelemetryPublisher(compositionState))
        telemetry->sendPublishedOutputPortsUpdated(portName, sentData, summary);
}

// Both objects are needed. The registry maps the identifier to the composition's context, and the
// publisher uses that context to decide whether finishing the event leaves the composition idle.
// If either is missing, nothing is sent.
void rynSendEventFinished(RynCompositionState *compositionState, uint64_t eventId) {
    RynTelemetryPublisher *telemetry = ryn::findTelemetryPublisher(compositionState);
    RynNodeRegistry *registry = ryn::findNodeRegistry(compositionState);
    if (!telemetry || !registry) return;
    telemetry->sendEventFinished(eventId, registry->getCompositionContext(identifierOf(compositionState)));
}

void rynSendEventDropped(RynCompositionState *compositionState, const char *portIdentifier) {
    if (RynTelemetryPublisher *telemetry = ryn::findTelemetryPublisher(compositionState))
        telemetry->sendEventDropped(identifierOf(compositionState), portIdentifier);
}

// No composition identifier and no subscription filter; the publisher sends the message only while
// a runner is connected.
void rynSendError(RynCompositionState *compositionState, const char *message) {
    if (RynTelemetryPublisher *telemetry = ryn::findTelemetryPublisher(compositionState)) telemetry->sendError(message);
}

// False without a publisher, so callers can skip building a summary that would never be sent.
bool rynShouldSendPortDataTelemetry(RynCompositionState *compositionState, const char *portIdentifier) {
    RynTelemetryPublisher *telemetry = ryn::findTelemetryPublisher(compositionState);
    if (!telemetry) return false;
    return telemetry->shouldSendPortDataTelemetry(identifierOf(compositionState), textOrEmpty(portIdentifier));
}

// Needs only the node registry, not the publisher, so this works even when telemetry can't be
// sent.
char *rynGetInputPortString(RynCompositionState *compositionState, const char *portIdentifier, bool isInterprocess) {
    RynNodeRegistry *registry = ryn::findNodeRegistry(compositionState);
    if (!registry) return nullptr;
    return registry->getPortValue(compositionState, textOrEmpty(portIdentifier), isInterprocess);
}

// Output ports go through the same registry look-up as input ports; the identifier alone selects
// the port.
char *rynGetOutputPortString(RynCompositionState *compositionState, const char *portIdentifier, bool isInterprocess) {
    return rynGetInputPortString(compositionState, portIdentifier, isInterprocess);
}
