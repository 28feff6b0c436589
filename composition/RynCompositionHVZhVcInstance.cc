// Initialising and finalising the stateful nodes, and starting and stopping the triggers.
#include <json-c/json.h>
#include <stdlib.h>

#include "RynCompositionDiff.h"
#include "RynCompositionHVZhVc.h"
#include "RynDispatch.h"
#include "RynGlContext.h"
#include "RynHeap.h"
#include "RynNodeRegistry.h"
#include "RynRuntimePersistentState.h"
#include "RynText.h"
#include "ryn.event.allowChanges2.RynInteger.h"
#include "ryn.image.make.shadertoy.h"
#include "ryn.time.changeSpeed.h"

using namespace ryn::composition;

namespace {

struct StatefulNode {
    uint64_t index;
    const char *identifier;
    void *(*init)(RynCompositionState *compositionState);  ///< gathers the init arguments and calls the class
    void (*fini)(void **instanceData);
};

void *initShadertoy(RynCompositionState *compositionState) {
    return ryn_image_make_shadertoy__nodeInstanceInit(*cell<RynText>(compositionState, ImageWithShadertoy, 1));
}
void *initChangeSpeed(RynCompositionState *) {
    return ryn_time_changeSpeed__nodeInstanceInit();
}
void *initAllowChanges(RynCompositionState *) {
    return ryn_event_allowChanges2_RynInteger__nodeInstanceInit();
}

const StatefulNode statefulNodes[] = {
    {ImageWithShadertoy, "ImageWithShadertoy", initShadertoy, ryn_image_make_shadertoy__nodeInstanceFini},
    {ChangeSpeed, "ChangeSpeed", initChangeSpeed, ryn_time_changeSpeed__nodeInstanceFini},
    {AllowChanges2, "AllowChanges2", initAllowChanges, ryn_event_allowChanges2_RynInteger__nodeInstanceFini},
    {AllowChanges3, "AllowChanges3", initAllowChanges, ryn_event_allowChanges2_RynInteger__nodeInstanceFini},
};

/// Claims every node for a fresh event in index order, then releases them in index order: returns once no event
/// is inside the graph.
void quiesce(RynCompositionState *compositionState) {
    uint64_t eventId = rynGetNextEventId(compositionState);
    for (uint64_t node = 0; node < nodeCount; ++node)
        RynCompositionHVZhVc__compositionWaitForNode(compositionState, node, eventId, true);
    for (uint64_t node = 0; node < nodeCount; ++node)
        releaseNode(compositionState, node);
}

}  // namespace

extern "C" {

void RynCompositionHVZhVc__nodeInstanceInit(RynCompositionState *compositionState) {
    // Every frame of this composition is drawn with GL: EGL starts beside the runner's handshake rather than in the
    // first frame's time. The executable's runtime has started it already, as soon as the options were read
    // (RynRuntimeGpuOption.h, which also waits for it before the process exits); this call, which does nothing
    // then, also links the function into the executable, where the runtime finds it by name.
    RynGlContext_prepareInBackground();
    for (const StatefulNode &node : statefulNodes) {
        json_object *replacement = nullptr;
        // In a live-coding update, only added or replaced nodes start afresh; the others keep their state.
        if (!rynIsNodeBeingAddedOrReplaced(compositionState, node.identifier, &replacement)) continue;
        rynAddCompositionStateToThreadLocalStorage(compositionState);
        void *instanceData = node.init(compositionState);
        rynRemoveCompositionStateFromThreadLocalStorage();
        // The node context owns the cell; the node holds one retain on the instance data.
        void **instanceDataCell = static_cast<void **>(malloc(sizeof(void *)));
        *instanceDataCell = instanceData;
        rynSetNodeContextInstanceData(rynGetNodeContext(compositionState, node.index), instanceDataCell);
        RynRetain(instanceData);
        json_object_put(replacement);
    }
}

void RynCompositionHVZhVc__nodeInstanceFini(RynCompositionState *compositionState) {
    for (const StatefulNode &node : statefulNodes) {
        json_object *replacement = nullptr;
        if (!rynIsNodeBeingRemovedOrReplaced(compositionState, node.identifier, &replacement)) continue;
        void **instanceDataCell =
            static_cast<void **>(rynGetNodeContextInstanceData(rynGetNodeContext(compositionState, node.index)));
        void *previous = *instanceDataCell;
        rynAddCompositionStateToThreadLocalStorage(compositionState);
        node.fini(instanceDataCell);
        rynRemoveCompositionStateFromThreadLocalStorage();
        // The fini function may have replaced the instance data; then the node's own hold is dropped.
        RynRetain(*instanceDataCell);
        RynRelease(previous);
        RynRelease(*instanceDataCell);
        json_object_put(replacement);
    }
}

void RynCompositionHVZhVc__nodeInstanceTriggerStart(RynCompositionState *compositionState) {
    quiesce(compositionState);
}

void RynCompositionHVZhVc__nodeInstanceTriggerStop(RynCompositionState *compositionState) {
    quiesce(compositionState);
    // Trigger workers already scheduled may still bring events in.
    RynDispatchGroup_wait(rynGetTriggerWorkersScheduled(compositionState), RYN_DISPATCH_TIME_FOREVER);
    quiesce(compositionState);
    // The last workers may still hold the event's state after letting go of the nodes; a stop's heap report must
    // not find it.
    waitForEventWorkersToEnd();
}

void rynInstanceInit(void) {
    RynCompositionState *compositionState = createTopCompositionState();
    RynCompositionHVZhVc__nodeInstanceInit(compositionState);
    rynFreeCompositionState(compositionState);
}

void rynInstanceFini(void) {
    RynCompositionState *compositionState = createTopCompositionState();
    RynCompositionHVZhVc__nodeInstanceFini(compositionState);
    rynFreeCompositionState(compositionState);
}

void rynInstanceTriggerStart(void) {
    RynCompositionState *compositionState = createTopCompositionState();
    RynCompositionHVZhVc__nodeInstanceTriggerStart(compositionState);
    rynFreeCompositionState(compositionState);
}

void rynInstanceTriggerStop(void) {
    RynCompositionState *compositionState = createTopCompositionState();
    RynCompositionHVZhVc__nodeInstanceTriggerStop(compositionState);
    rynFreeCompositionState(compositionState);
}

}  // extern "C"
