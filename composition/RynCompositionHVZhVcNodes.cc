// Execute and transmit for every node of the graph.
//
// Execute runs a node that an event has hit and sets its output events by the output-event rule: with P the events
// at the node's passing inputs (refresh included) and D those at its door inputs, an output with its own event keeps
// the node function's choice when D and not P, and otherwise fires exactly when P; events at blocking inputs never
// reach the outputs by themselves. Transmit passes every output that fired along its cable and clears the node's
// events.
#include <stdlib.h>

#include "RynCompositionHVZhVc.h"
#include "RynHeap.h"
#include "RynImage.h"
#include "RynInteger.h"
#include "RynNodeRegistry.h"
#include "RynReal.h"
#include "RynTelemetry.h"
#include "ryn.event.allowChanges2.RynInteger.h"
#include "ryn.image.make.shadertoy.h"
#include "ryn.in.3.time.width.height.RynReal.RynInteger.RynInteger.h"
#include "ryn.time.changeSpeed.h"

using namespace ryn::composition;

namespace {

bool anyEvent(RynCompositionState *compositionState, uint64_t node, uint64_t firstPort, uint64_t lastPort) {
    bool event = false;
    for (uint64_t port = firstPort; port <= lastPort; ++port)
        event = portEvent(compositionState, node, port) || event;
    return event;
}

/// The output-event rule for an output with its own event parameter.
bool ruledEvent(bool nodeFunctionFired, bool passingEvent, bool doorEvent) {
    return doorEvent && !passingEvent ? nodeFunctionFired : passingEvent;
}

/// Makes the composition current on the thread around a node-class call.
template <typename Call>
void callNodeClass(RynCompositionState *compositionState, Call call) {
    rynAddCompositionStateToThreadLocalStorage(compositionState);
    call();
    rynRemoveCompositionStateFromThreadLocalStorage();
}

void **instanceDataCell(RynCompositionState *compositionState, uint64_t node) {
    return static_cast<void **>(rynGetNodeContextInstanceData(rynGetNodeContext(compositionState, node)));
}

/// The node now holds the instance data in its cell, which the node function may have replaced.
void rebalanceInstanceData(void **cell, void *previous) {
    RynRetain(*cell);
    RynRelease(previous);
}

bool executeAllowChanges(RynCompositionState *compositionState, uint64_t node, const char *identifier) {
    bool refreshEvent = portEvent(compositionState, node, 0);
    bool valueEvent = portEvent(compositionState, node, 1);
    if (!refreshEvent && !valueEvent) return false;
    rynSendNodeExecutionStarted(compositionState, identifier);
    RynInteger value = *cell<RynInteger>(compositionState, node, 1);
    RynInteger *changedValue = cell<RynInteger>(compositionState, node, 2);
    bool changedValueEvent = false;
    void **instanceData = instanceDataCell(compositionState, node);
    void *previous = *instanceData;
    callNodeClass(compositionState, [&] {
        ryn_event_allowChanges2_RynInteger__nodeInstanceEvent(instanceData, value, valueEvent, changedValue,
                                                              &changedValueEvent);
    });
    rebalanceInstanceData(instanceData, previous);
    setPortEvent(compositionState, node, 2, ruledEvent(changedValueEvent, refreshEvent, valueEvent));
    rynSendNodeExecutionFinished(compositionState, identifier);
    return true;
}

/// Carries one output that fired to the input at the other end of its cable, with the telemetry the runner asked
/// for. A heap value (with retain and release) gains the input's hold and the value it replaces loses it.
/// `reportOutput` false for the second cable of an output, whose update was reported with the first.
template <typename T>
void transmitCable(RynCompositionState *compositionState, uint64_t fromNode, uint64_t fromPort,
                   const char *fromIdentifier, uint64_t toNode, uint64_t toPort, const char *toIdentifier,
                   char *(*getSummary)(T), void (*retain)(T) = nullptr, void (*release)(T) = nullptr,
                   bool reportOutput = true) {
    if (!portEvent(compositionState, fromNode, fromPort)) return;
    T value = *cell<T>(compositionState, fromNode, fromPort);
    bool sendInputData = rynShouldSendPortDataTelemetry(compositionState, toIdentifier);
    bool sendOutputData = reportOutput && rynShouldSendPortDataTelemetry(compositionState, fromIdentifier);
    char *summary = sendInputData || sendOutputData ? getSummary(value) : nullptr;
    if (reportOutput)
        rynSendOutputPortsUpdated(compositionState, fromIdentifier, true, sendInputData || sendOutputData, summary);
    T *target = cell<T>(compositionState, toNode, toPort);
    T replaced = *target;
    *target = value;
    if (retain) retain(value);
    if (release) release(replaced);
    setPortEvent(compositionState, toNode, toPort, true);
    rynSendInputPortsUpdated(compositionState, toIdentifier, true, sendInputData, sendInputData ? summary : nullptr);
    free(summary);
}

void resetEvents(RynCompositionState *compositionState, uint64_t node) {
    rynResetNodeContextEvents(rynGetNodeContext(compositionState, node));
}

}  // namespace

namespace ryn::composition {

void runPublishedInputsNode(RynCompositionState *compositionState, bool sendTelemetry) {
    if (sendTelemetry) rynSendNodeExecutionStarted(compositionState, "PublishedInputs");
    bool refreshEvent = portEvent(compositionState, PublishedInputs, 0);
    bool timeEvent = portEvent(compositionState, PublishedInputs, 1);
    bool widthEvent = portEvent(compositionState, PublishedInputs, 2);
    bool heightEvent = portEvent(compositionState, PublishedInputs, 3);
    RynReal time = *cell<RynReal>(compositionState, PublishedInputs, 1);
    RynInteger width = *cell<RynInteger>(compositionState, PublishedInputs, 2);
    RynInteger height = *cell<RynInteger>(compositionState, PublishedInputs, 3);
    noteFrameSize(width, height);
    bool outputEvents[3] = {false, false, false};
    callNodeClass(compositionState, [&] {
        ryn_in_3_time_width_height_RynReal_RynInteger_RynInteger__nodeEvent(
            time, timeEvent, width, widthEvent, height, heightEvent,
            cell<RynReal>(compositionState, PublishedInputs, 4), &outputEvents[0],
            cell<RynInteger>(compositionState, PublishedInputs, 5), &outputEvents[1],
            cell<RynInteger>(compositionState, PublishedInputs, 6), &outputEvents[2]);
    });
    bool doorEvent = timeEvent || widthEvent || heightEvent;
    for (uint64_t i = 0; i < 3; ++i)
        setPortEvent(compositionState, PublishedInputs, 4 + i, ruledEvent(outputEvents[i], refreshEvent, doorEvent));
    if (sendTelemetry) rynSendNodeExecutionFinished(compositionState, "PublishedInputs");
}

}  // namespace ryn::composition

extern "C" {

// The event id and chain index are what a sub-composition's grant would take; these nodes don't use them.

bool PublishedInputs__execute(RynCompositionState *compositionState, uint64_t, uint64_t) {
    if (!anyEvent(compositionState, PublishedInputs, 0, 3)) return false;
    runPublishedInputsNode(compositionState, true);
    return true;
}

bool AllowChanges2__execute(RynCompositionState *compositionState, uint64_t, uint64_t) {
    return executeAllowChanges(compositionState, AllowChanges2, "AllowChanges2");
}

bool AllowChanges3__execute(RynCompositionState *compositionState, uint64_t, uint64_t) {
    return executeAllowChanges(compositionState, AllowChanges3, "AllowChanges3");
}

bool ChangeSpeed__execute(RynCompositionState *compositionState, uint64_t, uint64_t) {
    if (!anyEvent(compositionState, ChangeSpeed, 0, 3)) return false;
    rynSendNodeExecutionStarted(compositionState, "ChangeSpeed");
    bool refreshEvent = portEvent(compositionState, ChangeSpeed, 0);
    bool timeEvent = portEvent(compositionState, ChangeSpeed, 1);
    bool speedEvent = portEvent(compositionState, ChangeSpeed, 2);
    bool resetEvent = portEvent(compositionState, ChangeSpeed, 3);
    RynReal time = *cell<RynReal>(compositionState, ChangeSpeed, 1);
    RynReal speed = *cell<RynReal>(compositionState, ChangeSpeed, 2);
    bool changedTimeEvent = false;
    void **instanceData = instanceDataCell(compositionState, ChangeSpeed);
    void *previous = *instanceData;
    callNodeClass(compositionState, [&] {
        ryn_time_changeSpeed__nodeInstanceEvent(instanceData, time, timeEvent, speed, speedEvent, resetEvent,
                                                cell<RynReal>(compositionState, ChangeSpeed, 4), &changedTimeEvent);
    });
    rebalanceInstanceData(instanceData, previous);
    // time is passing, speed and reset block: changedTime fires exactly when refresh or time had an event.
    setPortEvent(compositionState, ChangeSpeed, 4, ruledEvent(changedTimeEvent, refreshEvent || timeEvent, false));
    rynSendNodeExecutionFinished(compositionState, "ChangeSpeed");
    return true;
}

bool ImageWithShadertoy__execute(RynCompositionState *compositionState, uint64_t, uint64_t) {
    if (!anyEvent(compositionState, ImageWithShadertoy, 0, 14)) return false;
    rynSendNodeExecutionStarted(compositionState, "ImageWithShadertoy");
    RynImage *shaderImage = cell<RynImage>(compositionState, ImageWithShadertoy, 15);
    RynImage previousImage = *shaderImage;
    void **instanceData = instanceDataCell(compositionState, ImageWithShadertoy);
    void *previous = *instanceData;
    callNodeClass(compositionState, [&] {
        ryn_image_make_shadertoy__nodeInstanceEvent(
            instanceData, *cell<RynText>(compositionState, ImageWithShadertoy, 1),
            portEvent(compositionState, ImageWithShadertoy, 1), *cell<RynReal>(compositionState, ImageWithShadertoy, 2),
            *cell<RynImage>(compositionState, ImageWithShadertoy, 3),
            *cell<RynImage>(compositionState, ImageWithShadertoy, 4),
            *cell<RynImage>(compositionState, ImageWithShadertoy, 5),
            *cell<RynImage>(compositionState, ImageWithShadertoy, 6),
            *cell<RynInteger>(compositionState, ImageWithShadertoy, 7),
            *cell<RynInteger>(compositionState, ImageWithShadertoy, 8),
            *cell<RynImageColorDepth>(compositionState, ImageWithShadertoy, 9),
            *cell<RynPoint2d>(compositionState, ImageWithShadertoy, 10),
            portEvent(compositionState, ImageWithShadertoy, 10),
            *cell<RynBoolean>(compositionState, ImageWithShadertoy, 11),
            portEvent(compositionState, ImageWithShadertoy, 11),
            *cell<RynReal>(compositionState, ImageWithShadertoy, 12),
            *cell<RynReal>(compositionState, ImageWithShadertoy, 13),
            *cell<RynReal>(compositionState, ImageWithShadertoy, 14), shaderImage);
    });
    RynImage_retain(*shaderImage);
    RynImage_release(previousImage);
    rebalanceInstanceData(instanceData, previous);
    // Ports 0 to 9 pass events; the mouse and frame ports block them.
    setPortEvent(compositionState, ImageWithShadertoy, 15, anyEvent(compositionState, ImageWithShadertoy, 0, 9));
    rynSendNodeExecutionFinished(compositionState, "ImageWithShadertoy");
    return true;
}

bool PublishedOutputs__execute(RynCompositionState *compositionState, uint64_t eventId) {
    bool hit = anyEvent(compositionState, PublishedOutputs, 0, 2);
    // Every published-input event ends here, hit or not.
    rynSendEventFinished(compositionState, eventId);
    return hit;
}

void PublishedInputs__transmit(RynCompositionState *compositionState, bool hasExecuted) {
    if (!hasExecuted) return;
    transmitCable<RynReal>(compositionState, PublishedInputs, 4, "PublishedInputs:timeOut", ChangeSpeed, 1,
                           "ChangeSpeed:time", RynReal_getSummary);
    // The time before Change Speed, from which the node tells a renderer's frames apart.
    transmitCable<RynReal>(compositionState, PublishedInputs, 4, "PublishedInputs:timeOut", ImageWithShadertoy, 12,
                           "ImageWithShadertoy:frameTime", RynReal_getSummary, nullptr, nullptr, false);
    transmitCable<RynInteger>(compositionState, PublishedInputs, 5, "PublishedInputs:widthOut", AllowChanges2, 1,
                              "AllowChanges2:value", RynInteger_getSummary);
    transmitCable<RynInteger>(compositionState, PublishedInputs, 6, "PublishedInputs:heightOut", AllowChanges3, 1,
                              "AllowChanges3:value", RynInteger_getSummary);
    resetEvents(compositionState, PublishedInputs);
}

void AllowChanges2__transmit(RynCompositionState *compositionState, bool hasExecuted) {
    if (!hasExecuted) return;
    transmitCable<RynInteger>(compositionState, AllowChanges2, 2, "AllowChanges2:changedValue", ImageWithShadertoy, 7,
                              "ImageWithShadertoy:width", RynInteger_getSummary);
    resetEvents(compositionState, AllowChanges2);
}

void AllowChanges3__transmit(RynCompositionState *compositionState, bool hasExecuted) {
    if (!hasExecuted) return;
    transmitCable<RynInteger>(compositionState, AllowChanges3, 2, "AllowChanges3:changedValue", ImageWithShadertoy, 8,
                              "ImageWithShadertoy:height", RynInteger_getSummary);
    resetEvents(compositionState, AllowChanges3);
}

void ChangeSpeed__transmit(RynCompositionState *compositionState, bool hasExecuted) {
    if (!hasExecuted) return;
    transmitCable<RynReal>(compositionState, ChangeSpeed, 4, "ChangeSpeed:changedTime", ImageWithShadertoy, 2,
                           "ImageWithShadertoy:GlobalTime", RynReal_getSummary);
    resetEvents(compositionState, ChangeSpeed);
}

void ImageWithShadertoy__transmit(RynCompositionState *compositionState, bool hasExecuted) {
    if (!hasExecuted) return;
    transmitCable<RynImage>(compositionState, ImageWithShadertoy, 15, "ImageWithShadertoy:shaderImage",
                            PublishedOutputs, 1, "PublishedOutputs:outputImage", RynImage_getSummary, RynImage_retain,
                            RynImage_release);
    resetEvents(compositionState, ImageWithShadertoy);
}

void PublishedOutputs__transmit(RynCompositionState *compositionState, bool hasExecuted) {
    if (!hasExecuted) return;
    if (portEvent(compositionState, PublishedOutputs, 0))
        rynSendPublishedOutputPortsUpdated(compositionState, "refresh", false, nullptr);
    if (portEvent(compositionState, PublishedOutputs, 1)) {
        char *summary = RynImage_getSummary(*cell<RynImage>(compositionState, PublishedOutputs, 1));
        rynSendPublishedOutputPortsUpdated(compositionState, "outputImage", true, summary);
        free(summary);
    }
    if (portEvent(compositionState, PublishedOutputs, 2))
        rynSendPublishedOutputPortsUpdated(compositionState, "gather", false, nullptr);
    resetEvents(compositionState, PublishedOutputs);
}

}  // extern "C"
