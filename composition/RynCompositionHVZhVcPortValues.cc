// Reading and writing port values by identifier, the published-input setter and its data-only transmissions, and
// the published-port entry points.
#include <stdlib.h>
#include <string.h>

#include "RynBoolean.h"
#include "RynCompositionHVZhVc.h"
#include "RynDispatch.h"
#include "RynImage.h"
#include "RynImageColorDepth.h"
#include "RynInteger.h"
#include "RynNodeRegistry.h"
#include "RynPoint2d.h"
#include "RynReal.h"
#include "RynRuntimePersistentState.h"
#include "RynTelemetry.h"
#include "RynText.h"

using namespace ryn::composition;

namespace {

/// The functions of one value type, over a value cell. Serialization types: 0 summary, 1 string, 2 the
/// interprocess string for images and the string for everything else.
struct CellType {
    char *(*getText)(void *cell, int serializationType);
    char *(*getSummary)(void *cell);
    void (*makeFromString)(void *cell, const char *text);  ///< stores the parsed value; heap values are retained
    void (*release)(void *cell);                           ///< drops the cell's hold on a heap value
};

/// For value types, which have nothing to hold.
template <typename T>
void holdNothing(T) {}

/// `interprocess` is the text of serialization type 2; value types give their plain string there.
template <typename T, T (*make)(const char *), char *(*summary)(T), char *(*string)(T),
          char *(*interprocess)(T) = string, void (*retain)(T) = holdNothing<T>, void (*release)(T) = holdNothing<T>>
struct CellTypeOf {
    static char *getText(void *cell, int serializationType) {
        T value = *static_cast<T *>(cell);
        if (serializationType == 0) return summary(value);
        if (serializationType == 2) return interprocess(value);
        return string(value);
    }
    static char *getSummary(void *cell) { return summary(*static_cast<T *>(cell)); }
    static void makeFromString(void *cell, const char *text) {
        T value = make(text);
        *static_cast<T *>(cell) = value;
        retain(value);
    }
    static void releaseCell(void *cell) { release(*static_cast<T *>(cell)); }
    static constexpr CellType type = {getText, getSummary, makeFromString, releaseCell};
};

/// Indexed by type index; 7 (no data) has no entry.
const CellType cellTypes[] = {
    CellTypeOf<RynText, RynText_makeFromString, RynText_getSummary, RynText_getString, RynText_getString,
               RynText_retain, RynText_release>::type,
    CellTypeOf<RynReal, RynReal_makeFromString, RynReal_getSummary, RynReal_getString>::type,
    CellTypeOf<RynImage, RynImage_makeFromString, RynImage_getSummary, RynImage_getString,
               RynImage_getInterprocessString, RynImage_retain, RynImage_release>::type,
    CellTypeOf<RynInteger, RynInteger_makeFromString, RynInteger_getSummary, RynInteger_getString>::type,
    CellTypeOf<RynImageColorDepth, RynImageColorDepth_makeFromString, RynImageColorDepth_getSummary,
               RynImageColorDepth_getString>::type,
    CellTypeOf<RynPoint2d, RynPoint2d_makeFromString, RynPoint2d_getSummary, RynPoint2d_getString>::type,
    CellTypeOf<RynBoolean, RynBoolean_makeFromString, RynBoolean_getSummary, RynBoolean_getString>::type,
};
constexpr uint64_t cellTypeCount = sizeof(cellTypes) / sizeof(cellTypes[0]);
constexpr uint64_t textType = 0, imageType = 2;

/// The published inputs, the ports of the published-input node they set, and where its outputs lead.
struct PublishedInput {
    const char *name;
    const char *portIdentifier;
    uint64_t outputPort;
    const char *outputIdentifier;
    uint64_t cableNode;
    const char *cableIdentifier;
    bool isReal;
};
const PublishedInput publishedInputs[] = {
    {"time", "PublishedInputs:time", 4, "PublishedInputs:timeOut", ChangeSpeed, "ChangeSpeed:time", true},
    {"width", "PublishedInputs:width", 5, "PublishedInputs:widthOut", AllowChanges2, "AllowChanges2:value", false},
    {"height", "PublishedInputs:height", 6, "PublishedInputs:heightOut", AllowChanges3, "AllowChanges3:value", false},
};

const PublishedInput *findPublishedInput(const char *name) {
    if (!name) return nullptr;
    for (const PublishedInput &input : publishedInputs)
        if (strcmp(name, input.name) == 0) return &input;
    return nullptr;
}

/// Carries the published-input node's current values to the three input ports its outputs feed, without events:
/// the nodes behind them see the values at the next event. With `sendTelemetry`, reports the execution and the
/// port updates (summaries only for ports whose data the runner asked for).
void transmitPublishedInputsDataOnly(RynCompositionState *compositionState, bool sendTelemetry) {
    for (uint64_t port = 1; port <= 3; ++port)
        setPortEvent(compositionState, PublishedInputs, port, true);
    runPublishedInputsNode(compositionState, sendTelemetry);
    for (const PublishedInput &input : publishedInputs) {
        // Both value types are 8 bytes; the cable's input port is port 1 of its node.
        int64_t value = *cell<int64_t>(compositionState, PublishedInputs, input.outputPort);
        const CellType &type = cellTypes[input.isReal ? 1 : 3];
        bool sendInputData = false, sendOutputData = false;
        char *summary = nullptr;
        if (sendTelemetry) {
            sendInputData = rynShouldSendPortDataTelemetry(compositionState, input.cableIdentifier);
            sendOutputData = rynShouldSendPortDataTelemetry(compositionState, input.outputIdentifier);
            if (sendInputData || sendOutputData) summary = type.getSummary(&value);
            rynSendOutputPortsUpdated(compositionState, input.outputIdentifier, false, sendInputData || sendOutputData,
                                      summary);
        }
        *cell<int64_t>(compositionState, input.cableNode, 1) = value;
        if (sendTelemetry)
            rynSendInputPortsUpdated(compositionState, input.cableIdentifier, false, sendInputData,
                                     sendInputData ? summary : nullptr);
        free(summary);
    }
    rynResetNodeContextEvents(rynGetNodeContext(compositionState, PublishedInputs));
}

/// The runner's change of a published-input port: the node's semaphore is held by the caller.
void transmitPublishedInputsForRunner(RynCompositionState *compositionState) {
    uint64_t eventId = rynGetNextEventId(compositionState);
    for (uint64_t node : {AllowChanges2, AllowChanges3, ChangeSpeed})
        RynCompositionHVZhVc__compositionWaitForNode(compositionState, node, eventId, true);
    transmitPublishedInputsDataOnly(compositionState, true);
    for (uint64_t node : {ChangeSpeed, AllowChanges2, AllowChanges3})
        releaseNode(compositionState, node);
}

}  // namespace

extern "C" {

char *RynCompositionHVZhVc__compositionGetPortValue(RynCompositionState *compositionState, const char *portIdentifier,
                                                    int serializationType, bool isThreadSafe) {
    void *data = rynGetDataForPort(compositionState, portIdentifier);
    if (!data) return nullptr;
    RynDispatchSemaphore *nodeSemaphore = rynGetNodeSemaphoreForPort(compositionState, portIdentifier);
    uint64_t typeIndex = rynGetTypeIndexForPort(compositionState, portIdentifier);
    if (typeIndex >= cellTypeCount) return nullptr;
    if (isThreadSafe) RynDispatchSemaphore_wait(nodeSemaphore, RYN_DISPATCH_TIME_FOREVER);
    char *text = cellTypes[typeIndex].getText(data, serializationType);
    if (isThreadSafe) RynDispatchSemaphore_signal(nodeSemaphore);
    return text;
}

void RynCompositionHVZhVc__compositionSetPortValue(RynCompositionState *compositionState, const char *portIdentifier,
                                                   const char *valueAsString, bool isThreadSafe,
                                                   bool shouldUpdateTriggers, bool shouldSendTelemetry,
                                                   bool hasOldValue, bool hasNewValue) {
    void *data = rynGetDataForPort(compositionState, portIdentifier);
    if (!data) return;
    RynDispatchSemaphore *nodeSemaphore = rynGetNodeSemaphoreForPort(compositionState, portIdentifier);
    uint64_t typeIndex = rynGetTypeIndexForPort(compositionState, portIdentifier);
    uint64_t nodeIndex = rynGetNodeIndexForPort(compositionState, portIdentifier);
    if (typeIndex >= cellTypeCount) return;
    const CellType &type = cellTypes[typeIndex];
    bool isHeapType = typeIndex == textType || typeIndex == imageType;

    if (isThreadSafe) RynDispatchSemaphore_wait(nodeSemaphore, RYN_DISPATCH_TIME_FOREVER);
    char *summary = nullptr;
    // The old value is released only once the new one holds the cell, so setting a value to itself keeps it.
    void *replaced = nullptr;
    if (isHeapType && hasOldValue) replaced = *static_cast<void **>(data);
    if (hasNewValue) {
        type.makeFromString(data, valueAsString);
        if (shouldSendTelemetry) summary = type.getSummary(data);
    }
    if (isHeapType && hasOldValue) type.release(&replaced);
    if (shouldUpdateTriggers && nodeIndex == PublishedInputs) transmitPublishedInputsForRunner(compositionState);
    if (isThreadSafe) RynDispatchSemaphore_signal(nodeSemaphore);

    if (shouldSendTelemetry) rynSendInputPortsUpdated(compositionState, portIdentifier, false, true, summary);
    free(summary);
}

void RynCompositionHVZhVc__compositionReleasePortData(void *portData, uint64_t typeIndex) {
    if (typeIndex == textType || typeIndex == imageType) cellTypes[typeIndex].release(portData);
}

void RynCompositionHVZhVc__compositionFireTriggerPortEvent(RynCompositionState *compositionState,
                                                           const char *portIdentifier) {
    if (!portIdentifier) return;
    if (strcmp(portIdentifier, "ManuallyFirableTrigger:spunOff") == 0) {
        auto trigger = reinterpret_cast<void (*)(void)>(
            rynGetPortContextTriggerFunction(portContext(compositionState, ManuallyFirableTrigger, spunOffPort)));
        trigger();
    } else if (strcmp(portIdentifier, "PublishedInputsTrigger:spunOff") == 0) {
        // Its worker expects what a published-input fire provides: the claims and the executing-event record.
        firePublishedInputs(compositionState, nullptr, 0);
    }
}

const char *RynCompositionHVZhVc__compositionSetPublishedInputPortValue(RynCompositionState *compositionState,
                                                                        const char *publishedInputPortName,
                                                                        const char *valueAsString,
                                                                        bool isCompositionRunning) {
    const PublishedInput *input = findPublishedInput(publishedInputPortName);
    if (!input) return nullptr;
    RynPublishedInputWorkerContext *context = rynCreatePublishedInputWorkerContext(
        compositionState, input->portIdentifier, valueAsString, isCompositionRunning);
    if (isCompositionRunning) {
        // A fired event holds node 1 until its trigger worker, which runs on the same queue as the change below,
        // has passed it on: wait for that here, off the queue, or the change would wait on the queue for a node that
        // only a worker queued behind it can let go.
        uint64_t eventId = rynGetNextEventId(compositionState);
        RynCompositionHVZhVc__compositionWaitForNode(compositionState, PublishedInputs, eventId, true);
        releaseNode(compositionState, PublishedInputs);
    }
    // Ordered with the published-inputs trigger's workers.
    RynDispatch_syncF(rynGetPortContextTriggerQueue(portContext(compositionState, PublishedInputsTrigger, spunOffPort)),
                      context, ryn_in__setWorker);
    return input->portIdentifier;
}

void ryn_in__setWorker(void *context) {
    RynPublishedInputWorkerContext *worker = static_cast<RynPublishedInputWorkerContext *>(context);
    RynCompositionState *compositionState = worker->compositionState;
    const char *portIdentifier = worker->inputPortIdentifier;
    const char *valueAsString = worker->valueAsString;
    bool isRunning = worker->isCompositionRunning;
    free(worker);
    RynCompositionHVZhVc__compositionSetPortValue(compositionState, portIdentifier, valueAsString, isRunning, isRunning,
                                                  isRunning, true, true);
}

void RynCompositionHVZhVc__compositionPerformDataOnlyTransmissions(RynCompositionState *compositionState) {
    transmitPublishedInputsDataOnly(compositionState, false);
}

void rynSetInputPortValue(const char *portIdentifier, const char *valueAsString) {
    RynCompositionState *compositionState = createTopCompositionState();
    RynCompositionHVZhVc__compositionSetPortValue(compositionState, portIdentifier, valueAsString, true, true, true,
                                                  true, true);
    rynFreeCompositionState(compositionState);
}

void setPublishedInputPortValue(const char *publishedInputPortName, const char *valueAsString) {
    RynCompositionState *compositionState = createTopCompositionState();
    RynCompositionHVZhVc__compositionSetPublishedInputPortValue(compositionState, publishedInputPortName, valueAsString,
                                                                true);
    rynFreeCompositionState(compositionState);
}

void firePublishedInputPortEvent(const char *const *publishedInputPortNames, unsigned int publishedInputPortCount) {
    RynCompositionState *compositionState = createTopCompositionState();
    firePublishedInputs(compositionState, publishedInputPortNames, publishedInputPortCount);
    rynFreeCompositionState(compositionState);
}

// Returns a new text the caller frees, or null for an unknown name.
char *getPublishedInputPortValue(const char *publishedInputPortName, int shouldUseInterprocessSerialization) {
    const PublishedInput *input = findPublishedInput(publishedInputPortName);
    if (!input) return nullptr;
    RynCompositionState *compositionState = createTopCompositionState();
    char *value = rynGetInputPortString(compositionState, input->portIdentifier, shouldUseInterprocessSerialization);
    rynFreeCompositionState(compositionState);
    return value;
}

// Returns a new text the caller frees, or null for an unknown name.
char *getPublishedOutputPortValue(const char *publishedOutputPortName, int shouldUseInterprocessSerialization) {
    if (!publishedOutputPortName || strcmp(publishedOutputPortName, "outputImage") != 0) return nullptr;
    RynCompositionState *compositionState = createTopCompositionState();
    char *value =
        rynGetInputPortString(compositionState, "PublishedOutputs:outputImage", shouldUseInterprocessSerialization);
    rynFreeCompositionState(compositionState);
    return value;
}

}  // extern "C"
