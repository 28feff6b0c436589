// A graph with the chain shape of the image generator, run the way its generated code runs it (private to
// tests/base): a trigger claims the first nodes and schedules its worker; the worker runs chain 0 and hands
// on chains 1, 2, 3, which must all finish before chain 4, then chain 5. Nodes are claimed by one event at a
// time (node semaphore plus claiming event id), so events stay in order through every node.
//
// Node indexes: 0 trigger, 1 inputs (chain 0), 2-4 (chains 1-3), 5 (chain 4), 6 outputs (chain 5).
#pragma once

#include <atomic>
#include <cstdlib>
#include <functional>
#include <vector>

#include "RynCompositionState.h"
#include "RynDispatch.h"
#include "RynFixtureComposition.h"
#include "RynHeap.h"
#include "RynNodeContext.h"
#include "RynNodeRegistry.h"
#include "RynRuntimePersistentState.h"
#include "RynThreadManager.h"

namespace ryn::test {

class SixChainGraph {
public:
    static constexpr int nodeCount = 7;
    static constexpr int chainCount = 6;

    /// Registers the graph in slot 0 and builds its contexts. `body` runs as each node's execution, while the
    /// node is claimed for the event.
    SixChainGraph(RynCompositionState *state, std::function<void(int node, uint64_t eventId)> body)
        : state(state), body(std::move(body)), composition(0, "Top", nodes()) {
        composition.addMetadata(state);
        rynInitContextForTopLevelComposition(state, false, 1);
        for (int i = 0; i < nodeCount; ++i)
            contexts[i] = rynGetNodeContext(state, i);
        triggerQueue = rynGetPortContextTriggerQueue(rynGetNodeContextPortContext(contexts[0], 0));
        current() = this;
    }
    ~SixChainGraph() {
        current() = nullptr;
        rynFiniContextForTopLevelComposition(state);
    }
    SixChainGraph(const SixChainGraph &) = delete;
    SixChainGraph &operator=(const SixChainGraph &) = delete;

    /// Fires one event, as the published-input path does: claims nodes 0, 1 and 6, records the event as
    /// executing and calls the trigger. Returns once the event is handed to the thread manager.
    uint64_t fire() {
        uint64_t eventId = rynGetNextEventId(state);
        for (int node : {0, 1, 6})
            claim(node, eventId);
        rynStartedExecutingEvent(rynGetCompositionContext(state), eventId);
        trigger();
        return eventId;
    }

    /// Events that have left the last node.
    std::atomic<uint64_t> eventsFinished{0};

private:
    struct ChainContext {
        SixChainGraph *graph;
        uint64_t eventId;
    };

    static SixChainGraph *&current() {
        static SixChainGraph *graph = nullptr;
        return graph;
    }

    static std::vector<FixtureNode> nodes() {
        std::vector<FixtureNode> nodes = {{"Trigger", {{"spunOff", eventType, "", true}}}};
        for (const char *name : {"Inputs", "A", "B", "C", "Image", "Outputs"})
            nodes.push_back({name, {{"in", integerType, "0"}}});
        return nodes;
    }

    /// Claims the node for the event, sharing a claim that another worker of the same event holds.
    void claim(int node, uint64_t eventId) {
        NodeContext *context = contexts[node];
        while (rynGetNodeContextClaimingEventId(context) != eventId)
            if (RynDispatchSemaphore_wait(rynGetNodeContextSemaphore(context),
                                          RynDispatch_time(RYN_DISPATCH_TIME_NOW, RYN_NSEC_PER_MSEC)) == 0)
                rynSetNodeContextClaimingEventId(context, eventId);
    }

    void release(int node) {
        rynSetNodeContextClaimingEventId(contexts[node], 0);
        RynDispatchSemaphore_signal(rynGetNodeContextSemaphore(contexts[node]));
    }

    void trigger() {
        RynDispatchGroup_enter(rynGetTriggerWorkersScheduled(state));
        uint64_t *eventIdCopy = static_cast<uint64_t *>(malloc(sizeof(uint64_t)));
        *eventIdCopy = rynGetOneExecutingEvent(rynGetCompositionContext(state));
        RynTriggerWorkerContext *context = rynCreateTriggerWorkerContext(state, nullptr, eventIdCopy);
        rynScheduleTriggerWorker(state, triggerQueue, context, triggerWorker, 1, 3, *eventIdCopy, chainCount);
    }

    static void triggerWorker(void *c) {
        RynTriggerWorkerContext *triggerContext = static_cast<RynTriggerWorkerContext *>(c);
        SixChainGraph *graph = current();
        RynCompositionState *state = triggerContext->compositionState;
        uint64_t eventId = *triggerContext->eventIdCopy;
        graph->release(6);
        graph->release(0);
        RynDispatchGroup_leave(rynGetTriggerWorkersScheduled(state));

        ChainContext *chainContext = new ChainContext{graph, eventId};
        RynRegister(chainContext, [](void *p) { delete static_cast<ChainContext *>(p); });
        RynRetain(chainContext);
        rynGrantThreadsToChain(state, 1, 1, eventId, 0);
        graph->body(1, eventId);
        for (int node : {2, 3, 4})
            graph->claim(node, eventId);
        graph->release(1);
        for (uint64_t chain : {1, 2, 3})
            graph->scheduleChain(chainContext, chain, {0});
        rynReturnThreadsForChainWorker(state, eventId, 0);
        RynRelease(chainContext);
        rynFreeTriggerWorkerContext(triggerContext);
    }

    void scheduleChain(ChainContext *context, uint64_t chain, std::initializer_list<uint64_t> upstream) {
        RynRetain(context);
        uint64_t *indices = static_cast<uint64_t *>(malloc(upstream.size() * sizeof(uint64_t)));
        std::copy(upstream.begin(), upstream.end(), indices);
        RynDispatchFunction workers[] = {nullptr,        chainWorker<1>, chainWorker<2>,
                                         chainWorker<3>, chainWorker<4>, chainWorker<5>};
        rynScheduleChainWorker(state, RynDispatch_getGlobalQueue(RynDispatchQueuePriority_default), context,
                               workers[chain], 1, 1, context->eventId, chain, indices,
                               static_cast<int>(upstream.size()));
    }

    template <int Chain>
    static void chainWorker(void *c) {
        ChainContext *context = static_cast<ChainContext *>(c);
        SixChainGraph *graph = context->graph;
        const int node = Chain + 1;
        graph->body(node, context->eventId);
        if (Chain <= 3) graph->claim(5, context->eventId);
        if (Chain == 4) graph->claim(6, context->eventId);
        graph->release(node);
        if (Chain == 1) graph->scheduleChain(context, 4, {1, 2, 3});
        if (Chain == 4) graph->scheduleChain(context, 5, {4});
        if (Chain == 5) {
            rynFinishedExecutingEvent(rynGetCompositionContext(graph->state), context->eventId);
            ++graph->eventsFinished;
        }
        rynReturnThreadsForChainWorker(graph->state, context->eventId, Chain);
        RynRelease(context);
    }

    RynCompositionState *state;
    std::function<void(int, uint64_t)> body;
    FixtureComposition composition;
    NodeContext *contexts[nodeCount];
    RynDispatchQueue *triggerQueue;
};

}  // namespace ryn::test
