// Events per second through a graph with the image generator's chain shape (0 -> 1, 2, 3 -> 4 -> 5) and
// empty node bodies: once admitted by the thread manager, as generated code runs it, and once with direct
// asynchronous calls on the dispatch layer and no thread manager (the baseline). The ratio of the two is
// the cost of admission; the goals are at most 1.5x with 20 events in flight (a light load, which the budget
// of 60 threads admits at once) and at most 2x with a backlog of 1000. Each iteration fires a batch of events
// and waits for all of them.
//
// Heap allocations are counted over the timed batches, after a warm-up batch, and printed per event: the
// steady state of admission allocates nothing (goal 0). The benchmark's own records are allocated up front.
//
// `--fixed=manager|direct,<events>,<batches>` runs a set number of batches one way and nothing else, for counting
// instructions per event under callgrind: two runs of different batch counts, taken apart, leave out start-up.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RynBenchAllocationCounter.h"
#include "RynBenchMedianDefaults.h"
#include "RynBenchRateReporter.h"
#include "RynCompositionState.h"
#include "RynDispatch.h"
#include "RynRuntimePersistentState.h"
#include "RynRuntimeState.h"
#include "RynThreadManager.h"

namespace {

struct Batch;

/// One event: the chain-worker context of its chains.
struct Event {
    Batch *batch = nullptr;
    uint64_t eventId = 0;
    std::atomic<int> upstreamOfChain4{3};  // baseline only: chains 1-3 left before chain 4
};

/// The events of a batch and what they share; reused by every batch of a benchmark.
struct Batch {
    Batch(RynCompositionState *state, int eventCount)
        : state(state), done(RynDispatchSemaphore_create(0)), eventCount(eventCount), events(new Event[eventCount]) {}
    ~Batch() { RynDispatch_release(done); }
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

    /// Readies the records for the next batch; returns the first.
    Event *start() {
        eventsLeft = eventCount;
        for (int i = 0; i < eventCount; ++i) {
            events[i].batch = this;
            events[i].eventId = rynGetNextEventId(state);
            events[i].upstreamOfChain4 = 3;
        }
        return events.get();
    }
    void waitUntilDone() { RynDispatchSemaphore_wait(done, RYN_DISPATCH_TIME_FOREVER); }

    RynCompositionState *state;
    RynDispatchSemaphore *done;
    const int eventCount;
    std::atomic<int> eventsLeft{0};
    std::unique_ptr<Event[]> events;
};

void emptyBody(Event *event) {
    benchmark::DoNotOptimize(event);
}

void finishEvent(Batch *batch) {
    if (--batch->eventsLeft == 0) RynDispatchSemaphore_signal(batch->done);
}

RynDispatchQueue *globalQueue() {
    return RynDispatch_getGlobalQueue(RynDispatchQueuePriority_default);
}

/// Fires every event of the batch and waits for all of them.
template <typename Fire>
void runBatch(Batch &batch, Fire &fire) {
    Event *events = batch.start();
    for (int i = 0; i < batch.eventCount; ++i)
        fire(&events[i]);
    batch.waitUntilDone();
}

/// Runs the timed batches after a warm-up one, and sets the allocations per event counted over the timed ones.
template <typename Fire>
void runBatches(benchmark::State &benchState, Batch &batch, Fire fire) {
    runBatch(batch, fire);  // grows whatever the steady state reuses
    uint64_t allocationsBefore = ryn::bench::allocationsSoFar();
    for (auto _ : benchState)
        runBatch(batch, fire);
    uint64_t allocations = ryn::bench::allocationsSoFar() - allocationsBefore;
    int64_t events = benchState.iterations() * batch.eventCount;
    benchState.SetItemsProcessed(events);
    if (ryn::bench::countingAllocations)
        benchState.counters["allocations_per_event"] = static_cast<double>(allocations) / static_cast<double>(events);
}

// ---- Through the thread manager ----

/// A chain worker of the event, as generated code schedules it; the manager copies the upstream list.
RynChainWorkerToSchedule chainWorker(Event *event, uint64_t chain, RynDispatchFunction worker, const uint64_t *upstream,
                                     int upstreamCount) {
    return {globalQueue(), event, worker, 1, 1, chain, upstream, upstreamCount};
}

// The upstream lists of the chains, as constants of generated code.
const uint64_t afterChain0[] = {0};
const uint64_t afterChains1To3[] = {1, 2, 3};
const uint64_t afterChain4[] = {4};

template <int Chain>
void engineChain(void *context) {
    Event *event = static_cast<Event *>(context);
    RynCompositionState *state = event->batch->state;
    uint64_t eventId = event->eventId;
    emptyBody(event);
    // A chain ends by scheduling what follows it and returning its threads, in one call.
    if (Chain == 1) {
        RynChainWorkerToSchedule next = chainWorker(event, 4, engineChain<4>, afterChains1To3, 3);
        return rynScheduleChainWorkersAndReturnThreads(state, eventId, &next, 1, Chain);
    }
    if (Chain == 4) {
        RynChainWorkerToSchedule next = chainWorker(event, 5, engineChain<5>, afterChain4, 1);
        return rynScheduleChainWorkersAndReturnThreads(state, eventId, &next, 1, Chain);
    }
    if (Chain == 5) {
        Batch *batch = event->batch;
        rynReturnThreadsForChainWorker(state, eventId, Chain);
        finishEvent(batch);  // chain 5 is the event's last worker
        return;
    }
    // Chains 2 and 3 end scheduling nothing, in the same call, as generated code ends them.
    rynScheduleChainWorkersAndReturnThreads(state, eventId, nullptr, 0, Chain);
}

void engineTrigger(void *context) {
    Event *event = static_cast<Event *>(context);
    RynCompositionState *state = event->batch->state;
    uint64_t eventId = event->eventId;
    emptyBody(event);  // chain 0's thread was granted as the worker was admitted
    RynChainWorkerToSchedule next[] = {chainWorker(event, 1, engineChain<1>, afterChain0, 1),
                                       chainWorker(event, 2, engineChain<2>, afterChain0, 1),
                                       chainWorker(event, 3, engineChain<3>, afterChain0, 1)};
    rynScheduleChainWorkersAndReturnThreads(state, eventId, next, 3, 0);
}

/// Runs `eventCount` events a batch through the manager; `runAll(batch, fire)` runs the batches.
template <typename RunAll>
void throughThreadManager(int eventCount, RunAll runAll) {
    RynRuntimeState runtimeState;
    runtimeState.createPersistentState("");
    RynThreadManager *manager = runtimeState.getPersistentState()->getThreadManager();
    manager->enableSchedulingWorkers();
    RynCompositionState *state = rynCreateCompositionState(&runtimeState, "Top");
    RynDispatchQueue *triggerQueue = RynDispatchQueue_create("ryn.bench.trigger", RynDispatchQueueAttribute_serial);
    {
        Batch batch(state, eventCount);
        runAll(batch, [&](Event *event) {
            rynScheduleTriggerWorkerWithFirstChain(state, triggerQueue, event, engineTrigger, 1, 3, event->eventId, 6,
                                                   1);
        });
        // The last events may still be returning their threads.
        while (manager->getThreadsAvailable() != RynThreadManager::processThreadCount) {
        }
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
    if (Chain == 5) finishEvent(event->batch);
}

void directTrigger(void *context) {
    Event *event = static_cast<Event *>(context);
    emptyBody(event);
    RynDispatch_asyncF(globalQueue(), event, directChain<1>);
    RynDispatch_asyncF(globalQueue(), event, directChain<2>);
    RynDispatch_asyncF(globalQueue(), event, directChain<3>);
}

/// Runs `eventCount` events a batch with direct calls; `runAll(batch, fire)` runs the batches.
template <typename RunAll>
void directAsync(int eventCount, RunAll runAll) {
    RynRuntimeState runtimeState;
    runtimeState.createPersistentState("");
    RynCompositionState *state = rynCreateCompositionState(&runtimeState, "Top");
    RynDispatchQueue *triggerQueue = RynDispatchQueue_create("ryn.bench.trigger", RynDispatchQueueAttribute_serial);
    {
        Batch batch(state, eventCount);
        runAll(batch, [&](Event *event) { RynDispatch_asyncF(triggerQueue, event, directTrigger); });
    }
    RynDispatch_release(triggerQueue);
    rynFreeCompositionState(state);
}

void BM_ThroughThreadManager(benchmark::State &benchState) {
    throughThreadManager(static_cast<int>(benchState.range(0)),
                         [&](Batch &batch, auto fire) { runBatches(benchState, batch, fire); });
}

void BM_DirectAsync(benchmark::State &benchState) {
    directAsync(static_cast<int>(benchState.range(0)),
                [&](Batch &batch, auto fire) { runBatches(benchState, batch, fire); });
}

BENCHMARK(BM_ThroughThreadManager)->Arg(20)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectAsync)->Arg(20)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Also keeps each benchmark's allocations per event (the median's with repetitions).
class AdmissionReporter : public ryn::bench::RateReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            bool usable = run.run_type == Run::RT_Iteration || run.aggregate_name == "median";
            auto found = run.counters.find("allocations_per_event");
            if (usable && found != run.counters.end()) allocations[run.run_name.str()] = found->second;
        }
        RateReporter::ReportRuns(runs);
    }
    /// The allocations per event of the first benchmark whose name starts with `prefix`, or -1.
    double allocationsOf(const std::string &prefix) const {
        for (const auto &entry : allocations)
            if (entry.first.rfind(prefix, 0) == 0) return entry.second;
        return -1;
    }

private:
    std::map<std::string, double> allocations;
};

void printComparison(const AdmissionReporter &reporter, int events, const char *load, double goal) {
    std::string arg = "/" + std::to_string(events) + "/";
    double managed = reporter.rateOf("BM_ThroughThreadManager" + arg);
    double direct = reporter.rateOf("BM_DirectAsync" + arg);
    if (managed <= 0 || direct <= 0) return;
    double ratio = direct / managed;
    printf(
        "Admission, %s: %.3g events/s through the thread manager, %.3g direct; %.2fx the time of direct dispatch "
        "(goal <= %.1fx: %s)\n",
        load, managed, direct, ratio, goal, ratio <= goal ? "met" : "NOT met");
    double allocations = reporter.allocationsOf("BM_ThroughThreadManager" + arg);
    double directAllocations = reporter.allocationsOf("BM_DirectAsync" + arg);
    if (allocations >= 0)
        printf(
            "  allocations per event in the steady state: %.3f through the thread manager (goal 0: %s), %.3f "
            "direct\n",
            allocations, allocations < 0.0005 ? "met" : "NOT met", directAllocations);
}

}  // namespace

/// `--fixed=manager|direct,<events>,<batches>`: runs that many batches of that many events one way and nothing
/// else, untimed, for counting instructions (under callgrind, two runs of different batch counts taken apart, so
/// that start-up drops out). Returns false if the argument isn't that.
bool runFixed(const char *argument) {
    char way[16] = {};
    int events = 0, batches = 0;
    if (sscanf(argument, "--fixed=%15[a-z],%d,%d", way, &events, &batches) != 3 || events <= 0 || batches < 0)
        return false;
    auto runAll = [batches](Batch &batch, auto fire) {
        for (int i = 0; i < batches; ++i)
            runBatch(batch, fire);
    };
    std::string chosen = way;
    if (chosen == "manager")
        throughThreadManager(events, runAll);
    else if (chosen == "direct")
        directAsync(events, runAll);
    else
        return false;
    printf("%d batches of %d events %s\n", batches, events,
           chosen == "manager" ? "through the thread manager" : "direct");
    return true;
}

int main(int argc, char **argv) {
    if (argc == 2 && strncmp(argv[1], "--fixed=", 8) == 0) {
        if (runFixed(argv[1])) return 0;
        fprintf(stderr, "usage: %s --fixed=manager|direct,<events>,<batches>\n", argv[0]);
        return 2;
    }
    std::vector<char *> args = ryn::bench::withMedianDefaults(argc, argv);
    AdmissionReporter reporter;
    if (!ryn::bench::runBenchmarks(static_cast<int>(args.size()) - 1, args.data(), reporter)) return 1;
    printf("\n");
    printComparison(reporter, 20, "20 events in flight", 1.5);
    printComparison(reporter, 1000, "a backlog of 1000 events", 2.0);
    return 0;
}
