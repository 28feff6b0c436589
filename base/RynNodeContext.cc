/*
 * Creates, frees and reads the run-time records that generated composition code uses for each node
 * and each port. Records come from calloc, so every flag starts false, every pointer starts null
 * and the claim id starts at 0; the free functions then skip or no-op on whatever was never set.
 * Ownership runs downward: a node context frees its port array, every port context in it, and each
 * port's value cell unless that cell was marked retained. The claim id is only touched through
 * atomic builtins. A composition context also keeps a mutex-guarded list of executing event ids:
 * starting an event resets it, spin-offs append to it, finishing removes one entry and reports
 * whether the list became empty.
 */
#include "RynNodeContext.h"

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "RynLog.h"
#include "RynRuntimeQueues.h"

// The generated composition code relies on these layouts.
static_assert(offsetof(PortContext, event) == 0, "PortContext layout");
static_assert(offsetof(PortContext, data) == 8, "PortContext layout");
static_assert(offsetof(PortContext, dataRetained) == 16, "PortContext layout");
static_assert(offsetof(PortContext, triggerQueue) == 24, "PortContext layout");
static_assert(offsetof(PortContext, triggerSemaphore) == 32, "PortContext layout");
static_assert(offsetof(PortContext, triggerFunction) == 40, "PortContext layout");
// These offsets assume 8-byte pointers. Each bool is padded to 8 bytes so the next pointer stays
// aligned, which is why the sizes are 48 and 64 rather than the sum of the field sizes.
static_assert(sizeof(PortContext) == 48, "PortContext layout");
static_assert(offsetof(NodeContext, portContexts) == 0, "NodeContext layout");
static_assert(offsetof(NodeContext, portContextCount) == 8, "NodeContext layout");
static_assert(offsetof(NodeContext, instanceData) == 16, "NodeContext layout");
static_assert(offsetof(NodeContext, semaphore) == 24, "NodeContext layout");
static_assert(offsetof(NodeContext, claimingEventId) == 32, "NodeContext layout");
static_assert(offsetof(NodeContext, executingGroup) == 40, "NodeContext layout");
static_assert(offsetof(NodeContext, executingEventIds) == 48, "NodeContext layout");
static_assert(offsetof(NodeContext, outputEvents) == 56, "NodeContext layout");
static_assert(sizeof(NodeContext) == 64, "NodeContext layout");

/// The events executing in one composition, oldest first. Duplicates are allowed: the list is a sequence,
/// and finishing removes one occurrence. Thread-safe: the published-input fire path, spin-off triggers and
/// the event-finished report use it from different threads.
struct RynExecutingEventList {
    std::mutex mutex;           ///< guards ids
    std::vector<uint64_t> ids;  ///< oldest first
};

PortContext *rynCreatePortContext(void *data, bool isTrigger, const char *triggerQueueName) {
    // Zeroing leaves event, dataRetained and triggerFunction cleared. A non-trigger port keeps a
    // null queue and semaphore, which rynFreePortContext relies on to skip the releases.
    PortContext *portContext = static_cast<PortContext *>(calloc(1, sizeof(PortContext)));
    RynAssert(portContext);
    portContext->data = data;
    if (isTrigger) {
        // A null name becomes an empty label, so the queue is still created.
        portContext->triggerQueue =
            RynDispatchQueue_create(triggerQueueName ? triggerQueueName : "", ryn::runtimeQueueAttribute());
        // A count of 1 lets only one holder in at a time.
        portContext->triggerSemaphore = RynDispatchSemaphore_create(1);
    }
    return portContext;
}

NodeContext *rynCreateNodeContext(bool isStateful, bool isComposition, uint64_t outputEventCount) {
    // portContexts stays null with a count of 0 until rynSetNodeContextPortContexts runs. The
    // composition-only pointers stay null for ordinary nodes, so freeing them later is a no-op.
    NodeContext *nodeContext = static_cast<NodeContext *>(calloc(1, sizeof(NodeContext)));
    RynAssert(nodeContext);
    nodeContext->semaphore = RynDispatchSemaphore_create(1);
    if (isComposition) {
        nodeContext->executingEventIds = new RynExecutingEventList;
        nodeContext->executingGroup = RynDispatchGroup_create();
        // One byte more than needed so that a composition without outputs still gets a distinct array.
        nodeContext->outputEvents = static_cast<bool *>(calloc(outputEventCount + 1, sizeof(bool)));
        RynAssert(nodeContext->outputEvents);
    }
    if (isStateful) {
        // The cell is pointer-sized and zeroed, so it starts out holding a null instance-data
        // reference.
        nodeContext->instanceData = calloc(1, sizeof(void *));
        RynAssert(nodeContext->instanceData);
    }
    return nodeContext;
}

void rynSetNodeContextPortContexts(NodeContext *nodeContext, PortContext **portContexts, uint64_t count) {
    // Any previously set array is overwritten without being freed.
    nodeContext->portContexts = portContexts;
    nodeContext->portContextCount = count;
}

void rynFreePortContext(PortContext *portContext) {
    if (!portContext) return;
    // A retained cell now belongs to another context and is left alone; free(nullptr) covers
    // event-only ports.
    if (!portContext->dataRetained) free(portContext->data);
    if (portContext->triggerQueue) RynDispatch_release(portContext->triggerQueue);
    if (portContext->triggerSemaphore) RynDispatch_release(portContext->triggerSemaphore);
    free(portContext);
}

void rynFreeNodeContext(NodeContext *nodeContext) {
    if (!nodeContext) return;
    if (nodeContext->portContexts) {
        // Entries are freed in index order, and a null entry is skipped by rynFreePortContext's
        // early return.
        for (uint64_t i = 0; i < nodeContext->portContextCount; ++i)
            rynFreePortContext(nodeContext->portContexts[i]);
        free(nodeContext->portContexts);
    }
    // free and delete of null are no-ops, so stateless and non-composition contexts need no checks
    // here.
    free(nodeContext->instanceData);
    if (nodeContext->semaphore) RynDispatch_release(nodeContext->semaphore);
    delete nodeContext->executingEventIds;
    if (nodeContext->executingGroup) RynDispatch_release(nodeContext->executingGroup);
    free(nodeContext->outputEvents);
    free(nodeContext);
}

void rynSetPortContextEvent(PortContext *portContext, bool event) {
    portContext->event = event;
}

bool rynGetPortContextEvent(PortContext *portContext) {
    return portContext->event;
}

void rynSetPortContextData(PortContext *portContext, void *data) {
    portContext->data = data;
}

void *rynGetPortContextData(PortContext *portContext) {
    return portContext->data;
}

void rynRetainPortContextData(PortContext *portContext) {
    portContext->dataRetained = true;
}

void rynSetPortContextTriggerFunction(PortContext *portContext, void *triggerFunction) {
    portContext->triggerFunction = triggerFunction;
}

void *rynGetPortContextTriggerFunction(PortContext *portContext) {
    return portContext->triggerFunction;
}

RynDispatchQueue *rynGetPortContextTriggerQueue(PortContext *portContext) {
    return portContext->triggerQueue;
}

RynDispatchSemaphore *rynGetPortContextTriggerSemaphore(PortContext *portContext) {
    return portContext->triggerSemaphore;
}

PortContext *rynGetNodeContextPortContext(NodeContext *nodeContext, uint64_t index) {
    return nodeContext->portContexts[index];
}

void rynSetNodeContextInstanceData(NodeContext *nodeContext, void *instanceData) {
    // Only the cell is freed; the instance data it referred to is left for the caller.
    free(nodeContext->instanceData);
    nodeContext->instanceData = instanceData;
}

void *rynGetNodeContextInstanceData(NodeContext *nodeContext) {
    return nodeContext->instanceData;
}

RynDispatchSemaphore *rynGetNodeContextSemaphore(NodeContext *nodeContext) {
    return nodeContext->semaphore;
}

void rynSetNodeContextClaimingEventId(NodeContext *nodeContext, uint64_t claimingEventId) {
    // An exchange rather than a store: the worker that records its claim reads the 0 that the previous holder
    // wrote when it let the node go, and so sees everything that holder did to the node's ports, whatever
    // ordering the semaphore wait in between provides.
    __atomic_exchange_n(&nodeContext->claimingEventId, claimingEventId, __ATOMIC_ACQ_REL);
}

uint64_t rynGetNodeContextClaimingEventId(NodeContext *nodeContext) {
    // The acquire load pairs with the acq_rel exchange, so a poller that sees a claim id also sees
    // the writes made before that id was set.
    return __atomic_load_n(&nodeContext->claimingEventId, __ATOMIC_ACQUIRE);
}

RynDispatchGroup *rynGetNodeContextExecutingGroup(NodeContext *nodeContext) {
    return nodeContext->executingGroup;
}

void rynSetNodeContextOutputEvent(NodeContext *nodeContext, uint64_t index, bool event) {
    // Only composition contexts have this array. The index is not checked and must stay within the
    // outputEventCount + 1 flags that were allocated.
    nodeContext->outputEvents[index] = event;
}

bool rynGetNodeContextOutputEvent(NodeContext *nodeContext, uint64_t index) {
    return nodeContext->outputEvents[index];
}

void rynResetNodeContextEvents(NodeContext *nodeContext) {
    // Only the port event flags are cleared; port data and the composition's output flags are left
    // as they are.
    for (uint64_t i = 0; i < nodeContext->portContextCount; ++i)
        nodeContext->portContexts[i]->event = false;
}

void rynStartedExecutingEvent(NodeContext *compositionContext, uint64_t eventId) {
    RynExecutingEventList *list = compositionContext->executingEventIds;
    RynAssert(list);
    std::lock_guard<std::mutex> lock(list->mutex);
    // Any ids left from earlier events are dropped. For example, [5, 7] followed by starting 9
    // gives [9].
    list->ids.clear();
    list->ids.push_back(eventId);
}

void rynSpunOffExecutingEvent(NodeContext *compositionContext, uint64_t eventId) {
    RynExecutingEventList *list = compositionContext->executingEventIds;
    RynAssert(list);
    std::lock_guard<std::mutex> lock(list->mutex);
    // An empty list means no event is being tracked, so the spin-off is ignored and finishing it
    // later returns false.
    if (!list->ids.empty()) list->ids.push_back(eventId);
}

bool rynFinishedExecutingEvent(NodeContext *compositionContext, uint64_t eventId) {
    RynExecutingEventList *list = compositionContext->executingEventIds;
    RynAssert(list);
    std::lock_guard<std::mutex> lock(list->mutex);
    // The search runs from the front, so the oldest occurrence goes first. For example, [4, 6, 4]
    // after finishing 4 gives [6, 4] and returns false. An id that is not in the list changes
    // nothing and also returns false.
    for (auto i = list->ids.begin(); i != list->ids.end(); ++i) {
        if (*i == eventId) {
            list->ids.erase(i);
            return list->ids.empty();
        }
    }
    return false;
}

uint64_t rynGetOneExecutingEvent(NodeContext *compositionContext) {
    RynExecutingEventList *list = compositionContext->executingEventIds;
    RynAssert(list);
    std::lock_guard<std::mutex> lock(list->mutex);
    // 0 stands for "no event", so 0 must never be used as a real event id.
    return list->ids.empty() ? 0 : list->ids.front();
}
