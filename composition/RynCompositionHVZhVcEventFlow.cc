// How an event travels through the graph: claiming nodes, the two triggers and their workers, and the chain
// workers of the published-inputs trigger.
//
// Chains of "PublishedInputsTrigger:spunOff" (one node each):
//   0 PublishedInputs (run by the trigger worker) -> 1 AllowChanges3, 2 AllowChanges2, 3 ChangeSpeed, and the time
//     straight to ImageWithShadertoy:frameTime (so the trigger worker claims ImageWithShadertoy too)
//   1, 2, 3 -> 4 ImageWithShadertoy (scheduled by chain 1, admitted once 1, 2 and 3 have finished) -> 5
//   PublishedOutputs
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "RynCompositionHVZhVc.h"
#include "RynDispatch.h"
#include "RynHeap.h"
#include "RynNodeRegistry.h"
#include "RynRuntimePersistentState.h"
#include "RynRuntimeState.h"
#include "RynTelemetry.h"
#include "RynThreadManager.h"

using namespace ryn::composition;

namespace {

/// Shared by all chain workers of one event; each scheduled worker holds one retain.
struct ChainWorkerContext {
    RynCompositionState *compositionState;  ///< retained for the context's lifetime
    uint64_t *eventIdCell;
};

/// Entered when a trigger call makes its composition state and left when the state is freed, which happens only once
/// the trigger worker and every chain worker of the event have let go of it.
RynDispatchGroup *eventStatesAlive() {
    static RynDispatchOnce once;
    static RynDispatchGroup *group;  // written once under `once`
    RynDispatch_once(&once, [] { group = RynDispatchGroup_create(); });
    return group;
}

void freeRegisteredCompositionState(void *compositionState) {
    rynFreeCompositionState(static_cast<RynCompositionState *>(compositionState));
    RynDispatchGroup_leave(eventStatesAlive());
}

/// A composition state for one trigger call, registered with the heap and retained once by the caller.
RynCompositionState *createRetainedCompositionState() {
    RynDispatchGroup_enter(eventStatesAlive());
    RynCompositionState *compositionState = createTopCompositionState();
    // The state holds a copy of its identifier, so `free` alone would leak it.
    RynRegisterF(compositionState, freeRegisteredCompositionState, "RynCompositionHVZhVc", __LINE__, __func__,
                 "compositionState");
    RynRetain(compositionState);
    return compositionState;
}

uint64_t *newEventIdCell(uint64_t eventId) {
    uint64_t *cell = static_cast<uint64_t *>(malloc(sizeof(uint64_t)));
    *cell = eventId;
    return cell;
}

/// Lets one published-input event into the graph at a time. Each event's record of executing events starts
/// afresh when it is fired; letting the next one in only after the previous one has been reported finished keeps
/// every fire's event-finished report.
RynDispatchSemaphore *publishedInputEventSlot() {
    static RynDispatchOnce once;
    static RynDispatchSemaphore *slot;  // written once under `once`
    RynDispatch_once(&once, [] { slot = RynDispatchSemaphore_create(1); });
    return slot;
}

RynDispatchQueue *triggerQueue(RynCompositionState *compositionState, uint64_t triggerNode) {
    return rynGetPortContextTriggerQueue(portContext(compositionState, triggerNode, spunOffPort));
}

void claim(RynCompositionState *compositionState, uint64_t eventId, std::initializer_list<uint64_t> nodes) {
    for (uint64_t node : nodes)
        RynCompositionHVZhVc__compositionWaitForNode(compositionState, node, eventId, true);
}

/// A chain worker of the event with its upstream chains, for endChain; the worker takes a retain on the context.
/// The upstream list must last until endChain has returned (the thread manager copies it).
RynChainWorkerToSchedule chainWorker(ChainWorkerContext *context, RynDispatchFunction worker, uint64_t chainIndex,
                                     const uint64_t *upstreamChains, size_t upstreamChainCount) {
    RynRetain(context);
    return {RynDispatch_getGlobalQueue(RynDispatchQueuePriority_default),
            context,
            worker,
            1,
            1,
            chainIndex,
            upstreamChains,
            static_cast<int>(upstreamChainCount)};
}

/// How a chain ends: schedules the chain workers that follow it and returns its threads, in one call to the
/// thread manager.
void endChain(ChainWorkerContext *context, uint64_t eventId, uint64_t chainIndex, const RynChainWorkerToSchedule *next,
              int nextCount) {
    rynScheduleChainWorkersAndReturnThreads(context->compositionState, eventId, next, nextCount, chainIndex);
}

/// One chain of a single node: execute, claim the downstream nodes, transmit, release the node, schedule what
/// follows (`next`: at most one chain worker, none when its function is null) and return the chain's threads.
void runChain(void *workerContext, uint64_t chainIndex, uint64_t node,
              bool (*execute)(RynCompositionState *, uint64_t, uint64_t), void (*transmit)(RynCompositionState *, bool),
              std::initializer_list<uint64_t> claimedBeforeTransmit, RynDispatchFunction nextWorker = nullptr,
              uint64_t nextChainIndex = 0, std::initializer_list<uint64_t> nextUpstreamChains = {}) {
    ChainWorkerContext *context = static_cast<ChainWorkerContext *>(workerContext);
    RynCompositionState *compositionState = context->compositionState;
    uint64_t eventId = *context->eventIdCell;
    bool hasExecuted = execute(compositionState, eventId, chainIndex);
    claim(compositionState, eventId, claimedBeforeTransmit);
    transmit(compositionState, hasExecuted);
    releaseNode(compositionState, node);
    if (nextWorker) {
        RynChainWorkerToSchedule next =
            chainWorker(context, nextWorker, nextChainIndex, nextUpstreamChains.begin(), nextUpstreamChains.size());
        endChain(context, eventId, chainIndex, &next, 1);
    } else {
        endChain(context, eventId, chainIndex, nullptr, 0);
    }
    RynRelease(context);
}

}  // namespace

namespace ryn::composition {

void releaseNode(RynCompositionState *compositionState, uint64_t nodeIndex) {
    NodeContext *node = rynGetNodeContext(compositionState, nodeIndex);
    rynSetNodeContextClaimingEventId(node, 0);
    RynDispatchSemaphore_signal(rynGetNodeContextSemaphore(node));
}

void firePublishedInputs(RynCompositionState *compositionState, const char *const *names, unsigned int count) {
    RynDispatchSemaphore_wait(publishedInputEventSlot(), RYN_DISPATCH_TIME_FOREVER);
    uint64_t eventId = rynGetNextEventId(compositionState);
    // Index order, like every claim taken before anything else is held.
    claim(compositionState, eventId, {PublishedInputsTrigger, PublishedInputs, PublishedOutputs});
    rynStartedExecutingEvent(rynGetCompositionContext(compositionState), eventId);
    for (unsigned int i = 0; i < count; ++i) {
        const char *name = names[i];
        if (!name) continue;
        if (strcmp(name, "height") == 0)
            setPortEvent(compositionState, PublishedInputs, 3, true);
        else if (strcmp(name, "time") == 0)
            setPortEvent(compositionState, PublishedInputs, 1, true);
        else if (strcmp(name, "width") == 0)
            setPortEvent(compositionState, PublishedInputs, 2, true);
    }
    auto trigger = reinterpret_cast<void (*)(void)>(
        rynGetPortContextTriggerFunction(portContext(compositionState, PublishedInputsTrigger, spunOffPort)));
    trigger();
}

void waitForEventWorkersToEnd() {
    RynDispatchGroup_wait(eventStatesAlive(), RYN_DISPATCH_TIME_FOREVER);
}

void finishedPublishedInputEvent() {
    RynDispatchSemaphore_signal(publishedInputEventSlot());
}

}  // namespace ryn::composition

extern "C" {

bool RynCompositionHVZhVc__compositionWaitForNode(RynCompositionState *compositionState, uint64_t nodeIndex,
                                                  uint64_t eventId, bool shouldBlock) {
    NodeContext *node = rynGetNodeContext(compositionState, nodeIndex);
    bool keepTrying = true;
    int64_t timeout = shouldBlock ? 1000000 : 0;
    // With shouldBlock, re-check every millisecond whether another worker of the same event took the claim.
    for (;;) {
        RynDispatchTime deadline = RynDispatch_time(RYN_DISPATCH_TIME_NOW, timeout);
        if (rynGetNodeContextClaimingEventId(node) == eventId) return keepTrying;
        if (!keepTrying) return false;
        if (RynDispatchSemaphore_wait(rynGetNodeContextSemaphore(node), deadline) == 0)
            rynSetNodeContextClaimingEventId(node, eventId);
        else if (!shouldBlock)
            keepTrying = false;
    }
}

void rynFreeChainWorkerContext(void *context) {
    ChainWorkerContext *chainWorkerContext = static_cast<ChainWorkerContext *>(context);
    RynRelease(chainWorkerContext->compositionState);
    free(chainWorkerContext->eventIdCell);
    free(chainWorkerContext);
}

// The caller has claimed nodes 0, 1 and 7 for the event and recorded it as executing.
void Top__RynCompositionHVZhVc__PublishedInputsTrigger__spunOff(void) {
    RynCompositionState *compositionState = createRetainedCompositionState();
    RynDispatchGroup_enter(rynGetTriggerWorkersScheduled(compositionState));
    // Continues the event that the published-input call started.
    uint64_t eventId = rynGetOneExecutingEvent(rynGetCompositionContext(compositionState));
    RynTriggerWorkerContext *context =
        rynCreateTriggerWorkerContext(compositionState, nullptr, newEventIdCell(eventId));
    // Chain 0, which the trigger worker runs, holds one of the event's threads from the worker's admission on.
    rynScheduleTriggerWorkerWithFirstChain(compositionState, triggerQueue(compositionState, PublishedInputsTrigger),
                                           context, RynCompositionHVZhVc__PublishedInputsTrigger__spunOff, 1, 3,
                                           eventId, 6, 1);
}

void Top__RynCompositionHVZhVc__ManuallyFirableTrigger__spunOff(void) {
    RynCompositionState *compositionState = createRetainedCompositionState();
    RynDispatchGroup_enter(rynGetTriggerWorkersScheduled(compositionState));
    uint64_t eventId = rynGetNextEventId(compositionState);
    rynSpunOffExecutingEvent(rynGetCompositionContext(compositionState), eventId);
    RynTriggerWorkerContext *context =
        rynCreateTriggerWorkerContext(compositionState, nullptr, newEventIdCell(eventId));
    rynScheduleTriggerWorker(compositionState, triggerQueue(compositionState, ManuallyFirableTrigger), context,
                             RynCompositionHVZhVc__ManuallyFirableTrigger__spunOff, 1, 1, eventId, 0);
}

void RynCompositionHVZhVc__PublishedInputsTrigger__spunOff(void *workerContext) {
    RynTriggerWorkerContext *triggerContext = static_cast<RynTriggerWorkerContext *>(workerContext);
    RynCompositionState *compositionState = triggerContext->compositionState;
    uint64_t eventId = *triggerContext->eventIdCopy;
    RynDispatchGroup *triggerWorkersScheduled = rynGetTriggerWorkersScheduled(compositionState);

    if (rynIsPaused(compositionState)) {
        // Not executed: reported finished at once, and what it holds is let go.
        rynSendEventFinished(compositionState, eventId);
        finishedPublishedInputEvent();
        releaseNode(compositionState, PublishedInputs);
        releaseNode(compositionState, PublishedInputsTrigger);
        releaseNode(compositionState, PublishedOutputs);
        RynDispatchGroup_leave(triggerWorkersScheduled);
        rynReturnThreadsForTriggerWorker(compositionState, eventId);
    } else {
        releaseNode(compositionState, PublishedOutputs);
        releaseNode(compositionState, PublishedInputsTrigger);
        RynDispatchGroup_leave(triggerWorkersScheduled);

        ChainWorkerContext *context = static_cast<ChainWorkerContext *>(malloc(sizeof(ChainWorkerContext)));
        context->compositionState = compositionState;
        context->eventIdCell = newEventIdCell(eventId);
        RynRegisterF(context, rynFreeChainWorkerContext, nullptr, 0, nullptr, nullptr);
        RynRetain(compositionState);
        RynRetain(context);

        bool hasExecuted = PublishedInputs__execute(compositionState, eventId, 0);
        // Index order. ImageWithShadertoy stays claimed for the event until its own chain releases it.
        claim(compositionState, eventId, {AllowChanges2, AllowChanges3, ChangeSpeed, ImageWithShadertoy});
        PublishedInputs__transmit(compositionState, hasExecuted);
        releaseNode(compositionState, PublishedInputs);
        static const uint64_t afterChain0[] = {0};
        RynChainWorkerToSchedule next[] = {
            chainWorker(context, PublishedInputsTrigger__spunOff__AllowChanges3__worker, 1, afterChain0, 1),
            chainWorker(context, PublishedInputsTrigger__spunOff__AllowChanges2__worker, 2, afterChain0, 1),
            chainWorker(context, PublishedInputsTrigger__spunOff__ChangeSpeed__worker, 3, afterChain0, 1)};
        endChain(context, eventId, 0, next, 3);
        RynRelease(context);
    }
    rynFreeTriggerWorkerContext(triggerContext);
    RynRelease(compositionState);
}

void RynCompositionHVZhVc__ManuallyFirableTrigger__spunOff(void *workerContext) {
    RynTriggerWorkerContext *triggerContext = static_cast<RynTriggerWorkerContext *>(workerContext);
    RynCompositionState *compositionState = triggerContext->compositionState;
    uint64_t eventId = *triggerContext->eventIdCopy;
    RynDispatchGroup *triggerWorkersScheduled = rynGetTriggerWorkersScheduled(compositionState);

    if (rynIsPaused(compositionState)) {
        uint64_t claimId = rynGetNextEventId(compositionState);
        claim(compositionState, claimId, {PublishedOutputs});
        rynSendEventFinished(compositionState, eventId);
        releaseNode(compositionState, PublishedOutputs);
    } else {
        claim(compositionState, eventId, {ManuallyFirableTrigger});
        rynSendOutputPortsUpdated(compositionState, "ManuallyFirableTrigger:spunOff", true, false, nullptr);
        releaseNode(compositionState, ManuallyFirableTrigger);
        // Nothing is connected, so the event ends here; spun off while another event ran, it was recorded as
        // executing and would otherwise keep the composition busy for good.
        rynSendEventFinished(compositionState, eventId);
    }
    RynDispatchGroup_leave(triggerWorkersScheduled);
    rynReturnThreadsForTriggerWorker(compositionState, eventId);
    rynFreeTriggerWorkerContext(triggerContext);
    RynRelease(compositionState);
}

void PublishedInputsTrigger__spunOff__AllowChanges3__worker(void *context) {
    // Only this chain schedules the image chain; the thread manager holds it back until chains 1 to 3 are done.
    runChain(context, 1, AllowChanges3, AllowChanges3__execute, AllowChanges3__transmit, {ImageWithShadertoy},
             PublishedInputsTrigger__spunOff__ImageWithShadertoy__worker, 4, {1, 2, 3});
}

void PublishedInputsTrigger__spunOff__AllowChanges2__worker(void *context) {
    runChain(context, 2, AllowChanges2, AllowChanges2__execute, AllowChanges2__transmit, {ImageWithShadertoy});
}

void PublishedInputsTrigger__spunOff__ChangeSpeed__worker(void *context) {
    runChain(context, 3, ChangeSpeed, ChangeSpeed__execute, ChangeSpeed__transmit, {ImageWithShadertoy});
}

void PublishedInputsTrigger__spunOff__ImageWithShadertoy__worker(void *context) {
    runChain(context, 4, ImageWithShadertoy, ImageWithShadertoy__execute, ImageWithShadertoy__transmit,
             {PublishedOutputs}, PublishedInputsTrigger__spunOff__PublishedOutputs__worker, 5, {4});
}

void PublishedInputsTrigger__spunOff__PublishedOutputs__worker(void *workerContext) {
    ChainWorkerContext *context = static_cast<ChainWorkerContext *>(workerContext);
    RynCompositionState *compositionState = context->compositionState;
    uint64_t eventId = *context->eventIdCell;
    bool hasExecuted = PublishedOutputs__execute(compositionState, eventId);
    PublishedOutputs__transmit(compositionState, hasExecuted);
    releaseNode(compositionState, PublishedOutputs);
    finishedPublishedInputEvent();
    // After letting the next event in: its frame needn't wait for the trim.
    returnFreedMemoryAfterSizeChange();
    rynReturnThreadsForChainWorker(compositionState, eventId, 5);
    RynRelease(context);
}

}  // extern "C"
