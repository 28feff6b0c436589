// Events per second through a graph with the image generator's chain shape (0 -> 1, 2, 3 -> 4 -> 5) and
// empty node bodies: once admitted by the thread manager, as generated code runs it, and once with direct
// asynchronous calls on the dispatch layer and no thread manager (the baseline). The ratio of the two is
// the cost of admission; the goal is at most 2x. Each iteration fires a batch of events and waits for all of
// them: 20 (a light load, which the budget of 60 threads admits at once) or 1000 (a backlog).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>

#include "RynCompositionState.h"
#include "RynDispatch.h"
#include "RynRuntimePersistentState.h"
#include "RynRuntimeState.h"
#include "RynThreadManager.h"

namespace {

/// What every event of a batch shares.
struct Batch {
    Batch(RynCompositionState *state, int events)
        : state(state), done(RynDispatchSemaphore_create(0)), eventsLeft(events) {}
    ~Batch() { RynDispatch_release(done); }
    RynCompositionState *state;
    RynDispatchSemaphore *done;
    std::atomic<int> eventsLeft;
};

/// One event: the chain-worker context of its chains.
struct Event {
    Batch *batch;
    uint64_t eventId;
    std::atomic<int> upstreamOfChain4{3};  // baseline only: chains 1-3 left before chain 4
};

void emptyBody(Event *event) {
    benchmark::DoNotOptimize(event);
}

void finishEvent(Batch *batch) {
    if (--batch->eventsLeft == 0) RynDispatchSemaphore_signal(batch->done);
}

// ---- Through the thread manager ----

RynDispatchQueue *globalQueue() {
    return RynDispatch_getGlobalQueue(RynDispatchQueuePriority_default);
}

void scheduleChain(Event *event, uint64_t chain, RynDispatchFunction worker, std::initializer_list<uint64_t> upstream) {
    uint64_t *indices = static_cast<uint64_t *>(malloc(upstream.size() * sizeof(uint64_t)));
    std::copy(upstream.begin(), upstream.end(), indices);
    rynScheduleChainWorker(event->batch->state, globalQueue(), event, worker, 1, 1, event->eventId, chain, indices,
                           static_cast<int>(upstream.size()));
}

template <int Chain>
void engineChain(void *context) {
    Event *event = static_cast<Event *>(context);
    RynCompositionState *state = event->batch->state;
    uint64_t eventId = event->eventId;
    emptyBody(event);
    if (Chain == 1) scheduleChain(event, 4, engineChain<4>, {1, 2, 3});
    if (Chain == 4) scheduleChain(event, 5, engineChain<5>, {4});
    if (Chain == 5) {
        Batch *batch = event->batch;
        rynReturnThreadsForChainWorker(state, eventId, Chain);
        delete event;  // chain 5 is the event's last worker
        finishEvent(batch);
        return;
    }
    rynReturnThreadsForChainWorker(state, eventId, Chain);
}

void engineTrigger(void *context) {
    Event *event = static_cast<Event *>(context);
    RynCompositionState *state = event->batch->state;
    uint64_t eventId = event->eventId;
    rynGrantThreadsToChain(state, 1, 1, eventId, 0);
    emptyBody(event);
    scheduleChain(event, 1, engineChain<1>, {0});
    scheduleChain(event, 2, engineChain<2>, {0});
    scheduleChain(event, 3, engineChain<3>, {0});
    rynReturnThreadsForChainWorker(state, eventId, 0);
}

void BM_ThroughThreadManager(benchmark::State &benchState) {
    RynRuntimeState runtimeState;
    runtimeState.createPersistentState("");
    RynThreadManager *manager = runtimeState.getPersistentState()->getThreadManager();
    manager->enableSchedulingWorkers();
    RynCompositionState *state = rynCreateCompositionState(&runtimeState, "Top");
    RynDispatchQueue *triggerQueue = RynDispatchQueue_create("ryn.bench.trigger", RynDispatchQueueAttribute_serial);

    const int eventsPerBatch = static_cast<int>(benchState.range(0));
    for (auto _ : benchState) {
        Batch batch(state, eventsPerBatch);
        for (int i = 0; i < eventsPerBatch; ++i) {
            Event *event = new Event{&batch, rynGetNextEventId(state)};
            rynScheduleTriggerWorker(state, triggerQueue, event, engineTrigger, 1, 3, event->eventId, 6);
        }
        RynDispatchSemaphore_wait(batch.done, RYN_DISPATCH_TIME_FOREVER);
    }
    benchState.SetItemsProcessed(benchState.iterations() * eventsPerBatch);

    // The last events may still be returning their threads.
    while (manager->getThreadsAvailable() != RynThreadManager::processThreadCount) {
    }
    manager->disableSchedulingWorkers();
    RynDispatch_release(triggerQueue);
    rynFreeCompositionState(state);
}

// ---- Baseline: the same chains with direct asynchronous calls ----

template <int Chain>
void directChain(void *context) {
    Event *event = static_cast<Event *>(context);
    emptyBody(event);
    if (Chain >= 1 && Chain <= 3 && --event->upstreamOfChain4 == 0)
        RynDispatch_asyncF(globalQueue(), event, directChain<4>);
    if (Chain == 4) RynDispatch_asyncF(globalQueue(), event, directChain<5>);
    if (Chain == 5) {
        Batch *batch = event->batch;
        delete event;
        finishEvent(batch);
    }
}

void directTrigger(void *context) {
    Event *event = static_cast<Event *>(context);
    emptyBody(event);
    RynDispatch_asyncF(globalQueue(), event, directChain<1>);
    RynDispatch_asyncF(globalQueue(), event, directChain<2>);
    RynDispatch_asyncF(globalQueue(), event, directChain<3>);
}

void BM_DirectAsync(benchmark::State &benchState) {
    RynRuntimeState runtimeState;
    runtimeState.createPersistentState("");
    RynCompositionState *state = rynCreateCompositionState(&runtimeState, "Top");
    RynDispatchQueue *triggerQueue = RynDispatchQueue_create("ryn.bench.trigger", RynDispatchQueueAttribute_serial);

    const int eventsPerBatch = static_cast<int>(benchState.range(0));
    for (auto _ : benchState) {
        Batch batch(state, eventsPerBatch);
        for (int i = 0; i < eventsPerBatch; ++i) {
            Event *event = new Event{&batch, rynGetNextEventId(state)};
            RynDispatch_asyncF(triggerQueue, event, directTrigger);
        }
        RynDispatchSemaphore_wait(batch.done, RYN_DISPATCH_TIME_FOREVER);
    }
    benchState.SetItemsProcessed(benchState.iterations() * eventsPerBatch);
    RynDispatch_release(triggerQueue);
    rynFreeCompositionState(state);
}

BENCHMARK(BM_ThroughThreadManager)->Arg(20)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectAsync)->Arg(20)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
