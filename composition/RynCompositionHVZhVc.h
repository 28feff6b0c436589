/**
 * Private to the composition: the generated functions and small helpers that its source files share.
 *
 * The graph (node and port indices, cables, chains) is fixed; every function here addresses nodes and ports by
 * those indices. Functions that touch a node's ports may only run while the node is claimed for the calling event
 * or its semaphore is held.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "RynCompositionState.h"
#include "RynNodeContext.h"

#ifdef __cplusplus
extern "C" {
#endif

// The graph and its set-up.
void RynCompositionHVZhVc__compositionAddNodeMetadata(RynCompositionState *compositionState);
NodeContext *RynCompositionHVZhVc__compositionCreateContextForNode(uint64_t nodeIndex);
void RynCompositionHVZhVc__nodeInstanceInit(RynCompositionState *compositionState);
void RynCompositionHVZhVc__nodeInstanceFini(RynCompositionState *compositionState);
void RynCompositionHVZhVc__nodeInstanceTriggerStart(RynCompositionState *compositionState);
void RynCompositionHVZhVc__nodeInstanceTriggerStop(RynCompositionState *compositionState);

// Event flow.
bool RynCompositionHVZhVc__compositionWaitForNode(RynCompositionState *compositionState, uint64_t nodeIndex,
                                                  uint64_t eventId, bool shouldBlock);
void Top__RynCompositionHVZhVc__PublishedInputsTrigger__spunOff(void);
void Top__RynCompositionHVZhVc__ManuallyFirableTrigger__spunOff(void);
void RynCompositionHVZhVc__PublishedInputsTrigger__spunOff(void *context);
void RynCompositionHVZhVc__ManuallyFirableTrigger__spunOff(void *context);
void PublishedInputsTrigger__spunOff__AllowChanges3__worker(void *context);
void PublishedInputsTrigger__spunOff__AllowChanges2__worker(void *context);
void PublishedInputsTrigger__spunOff__ChangeSpeed__worker(void *context);
void PublishedInputsTrigger__spunOff__ImageWithShadertoy__worker(void *context);
void PublishedInputsTrigger__spunOff__PublishedOutputs__worker(void *context);
/// Deallocator of the chain-worker context: releases its composition state and frees its event-id cell.
void rynFreeChainWorkerContext(void *context);

bool PublishedInputs__execute(RynCompositionState *compositionState, uint64_t eventId, uint64_t chainIndex);
bool AllowChanges2__execute(RynCompositionState *compositionState, uint64_t eventId, uint64_t chainIndex);
bool AllowChanges3__execute(RynCompositionState *compositionState, uint64_t eventId, uint64_t chainIndex);
bool ChangeSpeed__execute(RynCompositionState *compositionState, uint64_t eventId, uint64_t chainIndex);
bool ImageWithShadertoy__execute(RynCompositionState *compositionState, uint64_t eventId, uint64_t chainIndex);
bool PublishedOutputs__execute(RynCompositionState *compositionState, uint64_t eventId);
void PublishedInputs__transmit(RynCompositionState *compositionState, bool hasExecuted);
void AllowChanges2__transmit(RynCompositionState *compositionState, bool hasExecuted);
void AllowChanges3__transmit(RynCompositionState *compositionState, bool hasExecuted);
void ChangeSpeed__transmit(RynCompositionState *compositionState, bool hasExecuted);
void ImageWithShadertoy__transmit(RynCompositionState *compositionState, bool hasExecuted);
void PublishedOutputs__transmit(RynCompositionState *compositionState, bool hasExecuted);

// Port values.
/// Returns a new text the caller frees, or null when the port has no value cell.
char *RynCompositionHVZhVc__compositionGetPortValue(RynCompositionState *compositionState, const char *portIdentifier,
                                                    int serializationType, bool isThreadSafe);
void RynCompositionHVZhVc__compositionSetPortValue(RynCompositionState *compositionState, const char *portIdentifier,
                                                   const char *valueAsString, bool isThreadSafe,
                                                   bool shouldUpdateTriggers, bool shouldSendTelemetry,
                                                   bool hasOldValue, bool hasNewValue);
void RynCompositionHVZhVc__compositionReleasePortData(void *portData, uint64_t typeIndex);
void RynCompositionHVZhVc__compositionFireTriggerPortEvent(RynCompositionState *compositionState,
                                                           const char *portIdentifier);
/// The port identifier (a constant text), or null for an unknown name.
const char *RynCompositionHVZhVc__compositionSetPublishedInputPortValue(RynCompositionState *compositionState,
                                                                        const char *publishedInputPortName,
                                                                        const char *valueAsString,
                                                                        bool isCompositionRunning);
void ryn_in__setWorker(void *context);
void RynCompositionHVZhVc__compositionPerformDataOnlyTransmissions(RynCompositionState *compositionState);

#ifdef __cplusplus
}

namespace ryn::composition {

enum NodeIndex : uint64_t {
    PublishedInputsTrigger = 0,
    PublishedInputs = 1,
    ManuallyFirableTrigger = 2,
    AllowChanges2 = 3,
    AllowChanges3 = 4,
    ChangeSpeed = 5,
    ImageWithShadertoy = 6,
    PublishedOutputs = 7,
    nodeCount = 8
};

/// Port positions of the trigger ports ("spunOff") in the two Spin Off Event nodes.
constexpr uint64_t spunOffPort = 2;

/// The default fragment program of "ImageWithShadertoy:fragmentShader" as the JSON string the port is set from.
const char *defaultFragmentShaderJson();

PortContext *portContext(RynCompositionState *compositionState, uint64_t nodeIndex, uint64_t portIndex);
/// The port's value cell, typed.
template <typename T>
T *cell(RynCompositionState *compositionState, uint64_t nodeIndex, uint64_t portIndex) {
    return static_cast<T *>(rynGetPortContextData(portContext(compositionState, nodeIndex, portIndex)));
}
bool portEvent(RynCompositionState *compositionState, uint64_t nodeIndex, uint64_t portIndex);
void setPortEvent(RynCompositionState *compositionState, uint64_t nodeIndex, uint64_t portIndex, bool event);

/// Gives up the event's claim on the node: clears the claiming event, then signals the node's semaphore.
void releaseNode(RynCompositionState *compositionState, uint64_t nodeIndex);

/// Runs the published-input node's function with the event flags its ports hold now, applies the output-event
/// rule and, with `sendTelemetry`, reports the execution. No hit test.
void runPublishedInputsNode(RynCompositionState *compositionState, bool sendTelemetry);

/// Starts a published-input event carrying events at the named inputs ("time", "width", "height"; others are
/// skipped). Waits until the previous published-input event has been reported finished.
void firePublishedInputs(RynCompositionState *compositionState, const char *const *names, unsigned int count);
/// Waits until the workers of every event that a trigger started have returned (they go on briefly after letting go
/// of their last node: scheduling, returning threads, releasing what they hold).
void waitForEventWorkersToEnd();
/// Called once when a published-input event has finished (reported to the runner), letting the next one in.
void finishedPublishedInputEvent();

/// Records the frame size a published-input event carries (RynCompositionHVZhVcMemory.cc). Any thread.
void noteFrameSize(int64_t width, int64_t height);
/// Returns the allocator's free memory to the system when the frame size changed since the last call: frames of
/// changing sizes otherwise grow the resident set past the pools' bounds. Any thread; call after a frame's event.
void returnFreedMemoryAfterSizeChange();

/// A composition state for the exported entry points: "Top" of the process's runtime.
RynCompositionState *createTopCompositionState();

}  // namespace ryn::composition
#endif
