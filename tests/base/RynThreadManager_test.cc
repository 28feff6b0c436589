#include "RynThreadManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "RynEngineTestSupport.h"
#include "RynTestSupport.h"

namespace {

using ryn::test::waitUntil;

/// Drives a thread manager with workers that only record that they ran, on one serial queue, so that the
/// record shows the order of admission. Threads are a count, so nothing needs to block: the test itself
/// grants and returns threads, as the generated code would from inside the workers.
class Harness {
public:
    Harness() : queue(RynDispatchQueue_create("ryn.test.workers", RynDispatchQueueAttribute_serial)) {
        manager.enableSchedulingWorkers();
    }
    ~Harness() {
        manager.disableSchedulingWorkers();
        RynDispatch_sync(queue, [] {});  // every dispatched worker has run
        RynDispatch_release(queue);
    }

    void trigger(const std::string &name, int minThreads, int maxThreads, uint64_t eventId, int chainCount,
                 const char *composition = "Top") {
        manager.scheduleTriggerWorker(queue, context(name), run, minThreads, maxThreads, eventId, composition,
                                      chainCount);
    }

    /// A trigger worker whose chain 0 claims `firstChainThreads` as it is admitted.
    void triggerWithFirstChain(const std::string &name, int minThreads, int maxThreads, uint64_t eventId,
                               int chainCount, int firstChainThreads) {
        manager.scheduleTriggerWorkerWithFirstChain(queue, context(name), run, minThreads, maxThreads, eventId, "Top",
                                                    chainCount, firstChainThreads);
    }

    void chain(const std::string &name, uint64_t eventId, uint64_t chainIndex, std::initializer_list<uint64_t> upstream,
               int minThreads = 1, int maxThreads = 1, const char *composition = "Top") {
        uint64_t *indices = nullptr;
        if (upstream.size()) {
            indices = static_cast<uint64_t *>(malloc(upstream.size() * sizeof(uint64_t)));
            std::copy(upstream.begin(), upstream.end(), indices);
        }
        manager.scheduleChainWorker(queue, context(name), run, minThreads, maxThreads, eventId, composition, chainIndex,
                                    indices, static_cast<int>(upstream.size()));
    }

    /// A chain worker whose upstream list the manager copies, and which the caller then overwrites.
    void chainCopyingUpstream(const std::string &name, uint64_t eventId, uint64_t chainIndex,
                              std::vector<uint64_t> upstream) {
        manager.scheduleChainWorkerCopyingUpstream(queue, context(name), run, 1, 1, eventId, "Top", chainIndex,
                                                   upstream.data(), static_cast<int>(upstream.size()));
        std::fill(upstream.begin(), upstream.end(), ~0ull);
    }

    /// A chain worker for endChain: its name, chain and upstream list.
    struct NextChain {
        std::string name;
        uint64_t chainIndex;
        std::vector<uint64_t> upstream;
        int minThreads = 1;
        int maxThreads = 1;
    };

    /// Ends chain `returningChain` of the event as generated code does: schedules `next` and returns the chain's
    /// threads in one call. The lists are overwritten afterwards: the manager copies them.
    void endChain(uint64_t eventId, uint64_t returningChain, std::vector<NextChain> next) {
        std::vector<RynChainWorkerToSchedule> workers;
        for (NextChain &chain : next)
            workers.push_back({queue, context(chain.name), run, chain.minThreads, chain.maxThreads, chain.chainIndex,
                               chain.upstream.data(), static_cast<int>(chain.upstream.size())});
        manager.scheduleChainWorkersAndReturnThreads(eventId, "Top", workers.data(), static_cast<int>(workers.size()),
                                                     returningChain);
        for (NextChain &chain : next)
            std::fill(chain.upstream.begin(), chain.upstream.end(), ~0ull);
    }

    /// Returns once every worker scheduled before it has been considered by an admission pass: the probe is
    /// a trigger worker that needs no threads (admitted whatever is refused), and a pass walks the waiting
    /// workers oldest first.
    void settle() {
        std::string name = "probe" + std::to_string(nextProbe);
        trigger(name, -1, -1, probeEventBase + nextProbe++, 0, "Probe");
        ASSERT_TRUE(waitUntil([&] { return ran(name); })) << name << " never ran";
    }

    bool ran(const std::string &name) {
        std::lock_guard<std::mutex> lock(mutex);
        return std::find(order.begin(), order.end(), name) != order.end();
    }

    /// The names that ran, probes left out, in order.
    std::vector<std::string> admitted() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> names;
        for (const std::string &name : order)
            if (name.compare(0, 5, "probe")) names.push_back(name);
        return names;
    }

    RynThreadManager::ThreadPool pool(uint64_t eventId, const char *composition = "Top") {
        RynThreadManager::ThreadPool pool;
        EXPECT_TRUE(manager.getTriggerThreadPool(eventId, composition, &pool)) << "no pool for event " << eventId;
        return pool;
    }

    bool hasPool(uint64_t eventId, const char *composition = "Top") {
        RynThreadManager::ThreadPool pool;
        return manager.getTriggerThreadPool(eventId, composition, &pool);
    }

    RynThreadManager manager;

private:
    struct Context {
        Harness *harness;
        std::string name;
    };

    static void run(void *context) {
        Context *c = static_cast<Context *>(context);
        std::lock_guard<std::mutex> lock(c->harness->mutex);
        c->harness->order.push_back(c->name);
    }

    void *context(const std::string &name) {
        std::lock_guard<std::mutex> lock(mutex);
        contexts.push_back(Context{this, name});
        return &contexts.back();
    }

    static constexpr uint64_t probeEventBase = 1000000;
    uint64_t nextProbe = 0;
    RynDispatchQueue *queue;
    std::mutex mutex;  ///< guards order and contexts
    std::vector<std::string> order;
    std::deque<Context> contexts;  ///< stable addresses
};

using Names = std::vector<std::string>;

TEST(RynThreadManagerTest, TriggerIsAdmittedWithItsMaximumAndItsEventGetsThatBudget) {
    Harness h;
    h.trigger("T1", 1, 3, 1, 6);
    ASSERT_TRUE(waitUntil([&] { return h.ran("T1"); }));
    RynThreadManager::ThreadPool pool = h.pool(1);
    EXPECT_EQ(pool.totalThreads, 3);
    EXPECT_EQ(pool.threadsAvailable, 3);
    EXPECT_EQ(pool.chainCount, 6);
    EXPECT_EQ(h.manager.getThreadsAvailable(), 57);
    h.manager.returnThreadsForTriggerWorker(1);
    EXPECT_EQ(h.manager.getThreadsAvailable(), 60);
    EXPECT_FALSE(h.hasPool(1));
}

TEST(RynThreadManagerTest, TriggerNeedingMoreThanTheBudgetWarnsOnceAndWaitsForAllThreads) {
    Harness h;
    h.trigger("T1", 1, 1, 1, 0);
    ASSERT_TRUE(waitUntil([&] { return h.ran("T1"); }));

    std::vector<ryn::test::LogLine> logs = ryn::test::logsOf([&] { h.trigger("T2", 61, 70, 2, 0); });
    EXPECT_EQ(logs, (std::vector<ryn::test::LogLine>{
                        {"RynThreadManager", "scheduleTriggerWorker",
                         "Warning: Couldn't allocate as many threads to a trigger worker as it requires."}}));
    h.settle();
    EXPECT_EQ(h.admitted(), Names{"T1"});

    logs = ryn::test::logsOf([&] {
        h.manager.returnThreadsForTriggerWorker(1);
        ASSERT_TRUE(waitUntil([&] { return h.ran("T2"); }));
    });
    EXPECT_TRUE(logs.empty()) << "the warning comes once, when the worker is scheduled";
    EXPECT_EQ(h.pool(2).totalThreads, 60);
    EXPECT_EQ(h.manager.getThreadsAvailable(), 0);
    h.manager.returnThreadsForTriggerWorker(2);
    EXPECT_EQ(h.manager.getThreadsAvailable(), 60);
}

TEST(RynThreadManagerTest, RefusedTriggerHoldsBackLaterTriggersButNotChains) {
    Harness h;
    h.trigger("T1", 40, 40, 1, 2);
    ASSERT_TRUE(waitUntil([&] { return h.ran("T1"); }));
    h.trigger("T2", 40, 40, 2, 0);
    h.trigger("T3", 1, 1, 3, 0);  // 20 threads are free, but T2 came first
    h.chain("C1.0", 1, 0, {});    // a chain of the running event is not held back by the refused T2
    h.settle();
    EXPECT_EQ(h.admitted(), (Names{"T1", "C1.0"}));

    h.manager.returnThreadsForChainWorker(1, "Top", 0);
    h.settle();
    EXPECT_EQ(h.admitted(), (Names{"T1", "C1.0"})) << "one of two chains returned: the event keeps its threads";

    h.manager.grantThreadsToChain(1, 1, 1, "Top", 1);
    h.manager.returnThreadsForChainWorker(1, "Top", 1);  // the event's last chain: its 40 threads come back
    ASSERT_TRUE(waitUntil([&] { return h.ran("T3"); }));
    EXPECT_EQ(h.admitted(), (Names{"T1", "C1.0", "T2", "T3"})) << "admitted in arrival order";
    EXPECT_EQ(h.manager.getThreadsAvailable(), 19);
    h.manager.returnThreadsForTriggerWorker(2);
    h.manager.returnThreadsForTriggerWorker(3);
    EXPECT_EQ(h.manager.getThreadsAvailable(), 60);
}

TEST(RynThreadManagerTest, ChainWaitsForItsUpstreamChainsEvenWithThreadsFree) {
    Harness h;
    h.trigger("T1", 1, 3, 1, 3);
    ASSERT_TRUE(waitUntil([&] { return h.ran("T1"); }));
    h.manager.grantThreadsToChain(1, 1, 1, "Top", 0);
    h.chain("C1", 1, 1, {0});
    h.chain("C2", 1, 2, {0, 1});
    h.settle();
    EXPECT_EQ(h.admitted(), Names{"T1"});
    EXPECT_EQ(h.pool(1).threadsAvailable, 2);

    h.manager.returnThreadsForChainWorker(1, "Top", 0);
    ASSERT_TRUE(waitUntil([&] { return h.ran("C1"); }));
    h.settle();
    EXPECT_EQ(h.admitted(), (Names{"T1", "C1"})) << "C2 also waits for chain 1";

    h.manager.returnThreadsForChainWorker(1, "Top", 1);
    ASSERT_TRUE(waitUntil([&] { return h.ran("C2"); }));
    h.manager.returnThreadsForChainWorker(1, "Top", 2);
    EXPECT_FALSE(h.hasPool(1));
    EXPECT_EQ(h.manager.getThreadsAvailable(), 60);
}

TEST(RynThreadManagerTest, ChainWaitingForThreadsDoesNotHoldBackALaterTrigger) {
    Harness h;
    h.trigger("T1", 1, 1, 1, 2);
    ASSERT_TRUE(waitUntil([&] { return h.ran("T1"); }));
    h.manager.grantThreadsToChain(1, 1, 1, "Top", 0);  // the event's only thread
    h.chain("C1.1", 1, 1, {});
    h.trigger("T2", 1, 1, 2, 0);
    ASSERT_TRUE(waitUntil([&] { return h.ran("T2"); }));
    h.settle();
    EXPECT_EQ(h.admitted(), (Names{"T1", "T2"}));

    h.manager.returnThreadsForChainWorker(1, "Top", 0);
    ASSERT_TRUE(waitUntil([&] { return h.ran("C1.1"); }));
    h.manager.returnThreadsForChainWorker(1, "Top", 1);
    h.manager.returnThreadsForTriggerWorker(2);
    EXPECT_EQ(h.manager.getThreadsAvailable(), 60);
    EXPECT_EQ(h.manager.getTriggerThreadPoolEventCount(), 1u) << "only the probe's pool";
}

TEST(RynThreadManagerTest, BudgetReturnsOnceEveryChainOfTheEventHasReturned) {
    // The chains of the image generator: 0 -> 1, 2, 3 -> 4 -> 5.
    Harness h;
    h.trigger("T", 1, 3, 7, 6);
    ASSERT_TRUE(waitUntil([&] { return h.ran("T"); }));
    h.manager.grantThreadsToChain(1, 1, 7, "Top", 0);
    h.chain("C1", 7, 1, {0});
    h.chain("C2", 7, 2, {0});
    h.chain("C3", 7, 3, {0});
    h.manager.returnThreadsForChainWorker(7, "Top", 0);
    ASSERT_TRUE(waitUntil([&] { return h.ran("C1") && h.ran("C2") && h.ran("C3"); }));
    EXPECT_EQ(h.pool(7).threadsAvailable, 0);
    h.chain("C4", 7, 4, {1, 2, 3});
    h.manager.returnThreadsForChainWorker(7, "Top", 1);
    h.manager.returnThreadsForChainWorker(7, "Top", 2);
    h.settle();
    EXPECT_FALSE(h.ran("C4"));
    h.manager.returnThreadsForChainWorker(7, "Top", 3);
    ASSERT_TRUE(waitUntil([&] { return h.ran("C4"); }));
    h.chain("C5", 7, 5, {4});
    h.manager.returnThreadsForChainWorker(7, "Top", 4);
    ASSERT_TRUE(waitUntil([&] { return h.ran("C5"); }));
    EXPECT_EQ(h.manager.getThreadsAvailable(), 57);
    h.manager.returnThreadsForChainWorker(7, "Top", 5);
    EXPECT_FALSE(h.hasPool(7));
    EXPECT_EQ(h.manager.getThreadsAvailable(), 60);
}

TEST(RynThreadManagerTest, TriggerWithoutChainsReturnsItsThreadsDirectly) {
    Harness h;
    h.trigger("T", 1, 1, 3, 0);
    ASSERT_TRUE(waitUntil([&] { return h.ran("T"); }));
    EXPECT_EQ(h.pool(3).chainCount, 0);
    EXPECT_EQ(h.manager.getThreadsAvailable(), 59);
    h.manager.returnThreadsForTriggerWorker(3);
    EXPECT_FALSE(h.hasPool(3));
    EXPECT_EQ(h.manager.getThreadsAvailable(), 60);
}

TEST(RynThreadManagerTest, SubcompositionGetsTheThreadsOfTheCallingChain) {
    Harness h;
    h.trigger("T", 2, 3, 4, 1);
    ASSERT_TRUE(waitUntil([&] { return h.ran("T"); }));
    h.manager.grantThreadsToChain(1, 2, 4, "Top", 0);
    h.manager.grantThreadsToSubcomposition(4, "Top", 0, "Top/Sub");
    RynThreadManager::ThreadPool sub = h.pool(4, "Top/Sub");
    EXPECT_EQ(sub.totalThreads, 2);
    EXPECT_EQ(sub.threadsAvailable, 2);
    EXPECT_EQ(sub.chainCount, 0);
    EXPECT_EQ(h.pool(4).threadsAvailable, 1) << "the caller's claim stays in place";
    h.manager.returnThreadsForTriggerWorker(4);
    EXPECT_FALSE(h.hasPool(4, "Top/Sub"));
    EXPECT_EQ(h.manager.getThreadsAvailable(), 60);
}

TEST(RynThreadManagerTest, PassConsidersWorkersInArrivalOrderAcrossTriggerAndChains) {
    Harness h;
    h.trigger("T1", 60, 60, 1, 0);  // every thread
    ASSERT_TRUE(waitUntil([&] { return h.ran("T1"); }));
    h.chain("Early", 2, 0, {});  // event 2 has no budget yet
    h.trigger("T2", 2, 2, 2, 2);
    h.chain("Late", 2, 1, {});
    h.settle();
    EXPECT_EQ(h.admitted(), Names{"T1"});

    // One pass, oldest first: Early is refused before T2 gives event 2 its budget, Late comes after and goes.
    h.manager.returnThreadsForTriggerWorker(1);
    ASSERT_TRUE(waitUntil([&] { return h.ran("Late"); }));
    EXPECT_EQ(h.admitted(), (Names{"T1", "T2", "Late"}));
    EXPECT_EQ(h.manager.getWorkersWaitingCount(), 1u);
    h.settle();  // the next pass finds the budget
    EXPECT_EQ(h.admitted(), (Names{"T1", "T2", "Late", "Early"}));

    h.manager.returnThreadsForChainWorker(2, "Top", 1);
    h.manager.returnThreadsForChainWorker(2, "Top", 0);
    EXPECT_FALSE(h.hasPool(2));
    EXPECT_EQ(h.manager.getThreadsAvailable(), 60);
}

TEST(RynThreadManagerTest, ChainOfASubcompositionGoesAtThePassAfterItsThreadsAreGranted) {
    Harness h;
    h.trigger("T", 2, 2, 4, 1);
    ASSERT_TRUE(waitUntil([&] { return h.ran("T"); }));
    h.manager.grantThreadsToChain(2, 2, 4, "Top", 0);
    h.chain("Sub.0", 4, 0, {}, 1, 1, "Top/Sub");
    h.settle();
    EXPECT_FALSE(h.ran("Sub.0")) << "the sub-composition has no threads yet";

    h.manager.grantThreadsToSubcomposition(4, "Top", 0, "Top/Sub");
    h.settle();
    EXPECT_TRUE(h.ran("Sub.0"));
    EXPECT_EQ(h.pool(4, "Top/Sub").threadsAvailable, 1);

    h.manager.returnThreadsForChainWorker(4, "Top/Sub", 0);
    h.manager.returnThreadsForChainWorker(4, "Top", 0);
    EXPECT_FALSE(h.hasPool(4));
    EXPECT_EQ(h.manager.getThreadsAvailable(), 60);
}

// A chain worker waits for every chain of its list, whether the manager takes the list over or copies it, and
// however long it is (short lists are kept in the worker's own record, long ones beside it).
class RynThreadManagerUpstreamTest : public testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(RynThreadManagerUpstreamTest, ChainWaitsForEveryChainOfItsList) {
    const int upstreamCount = std::get<0>(GetParam());
    const bool copied = std::get<1>(GetParam());
    const uint64_t waitingChain = upstreamCount;
    Harness h;
    h.trigger("T", 1, 1, 1, upstreamCount + 1);
    ASSERT_TRUE(waitUntil([&] { return h.ran("T"); }));
    if (copied) {
        std::vector<uint64_t> upstream;
        for (int chain = 0; chain < upstreamCount; ++chain)
            upstream.push_back(chain);
        h.chainCopyingUpstream("C", 1, waitingChain, upstream);
    } else {
        uint64_t *upstream = static_cast<uint64_t *>(malloc(upstreamCount * sizeof(uint64_t)));
        for (int chain = 0; chain < upstreamCount; ++chain)
            upstream[chain] = chain;
        h.manager.scheduleChainWorker(
            RynDispatch_getGlobalQueue(RynDispatchQueuePriority_default), nullptr, [](void *) {}, 1, 1, 1, "Top",
            waitingChain, upstream, upstreamCount);
    }

    // The event's one thread goes to each upstream chain in turn.
    for (int chain = 0; chain < upstreamCount; ++chain) {
        h.manager.grantThreadsToChain(1, 1, 1, "Top", chain);
        h.settle();
        EXPECT_EQ(h.manager.getWorkersWaitingCount(), 1u) << "admitted before chain " << chain << " returned";
        h.manager.returnThreadsForChainWorker(1, "Top", chain);
    }
    ASSERT_TRUE(waitUntil([&] { return h.manager.getWorkersWaitingCount() == 0; }));
    if (copied) {
        EXPECT_TRUE(waitUntil([&] { return h.ran("C"); }));
    }
    h.manager.returnThreadsForChainWorker(1, "Top", waitingChain);
    EXPECT_FALSE(h.hasPool(1));
    EXPECT_EQ(h.manager.getThreadsAvailable(), 60);
}

INSTANTIATE_TEST_SUITE_P(ListLengthsAndOwnership, RynThreadManagerUpstreamTest,
                         testing::Combine(testing::Values(1, 6, 7, 20), testing::Bool()));

// The budget bounds the events in flight: with each event taking k threads, 60 / k run at once.
class RynThreadManagerBudgetTest : public testing::TestWithParam<int> {};

TEST_P(RynThreadManagerBudgetTest, AdmitsAsManyEventsAsTheBudgetHolds) {
    const int threadsPerEvent = GetParam();
    const int eventCount = 70;
    const size_t fit = 60 / threadsPerEvent;
    Harness h;
    for (int e = 1; e <= eventCount; ++e)
        h.trigger("T" + std::to_string(e), threadsPerEvent, threadsPerEvent, e, 0);
    h.settle();
    ASSERT_EQ(h.admitted().size(), fit);
    EXPECT_EQ(h.manager.getThreadsAvailable(), static_cast<int>(60 - fit * threadsPerEvent));

    // Each return lets exactly the next trigger in, in arrival order.
    for (int e = 1; e <= eventCount; ++e) {
        h.manager.returnThreadsForTriggerWorker(e);
        size_t expected = std::min<size_t>(eventCount, fit + e);
        ASSERT_TRUE(waitUntil([&] { return h.admitted().size() == expected; }));
    }
    std::vector<std::string> admitted = h.admitted();
    for (int e = 1; e <= eventCount; ++e)
        EXPECT_EQ(admitted[e - 1], "T" + std::to_string(e));
    EXPECT_EQ(h.manager.getThreadsAvailable(), 60);
}

INSTANTIATE_TEST_SUITE_P(ThreadsPerEvent, RynThreadManagerBudgetTest, testing::Values(1, 3, 7, 20, 60));

TEST(RynThreadManagerLifecycleTest, WorkersWaitUntilSchedulingIsEnabled) {
    RynThreadManager manager;
    RynDispatchQueue *queue = RynDispatch_getGlobalQueue(RynDispatchQueuePriority_default);
    std::atomic<int> ran{0};
    auto run = [](void *context) { ++*static_cast<std::atomic<int> *>(context); };
    manager.scheduleTriggerWorker(queue, &ran, run, 1, 1, 1, "Top", 0);
    EXPECT_EQ(manager.getWorkersWaitingCount(), 1u);
    EXPECT_EQ(ran.load(), 0);

    manager.enableSchedulingWorkers();
    ASSERT_TRUE(waitUntil([&] { return ran.load() == 1; }));
    manager.disableSchedulingWorkers();

    // After the loop has ended, new workers wait for the next enable.
    manager.returnThreadsForTriggerWorker(1);
    manager.scheduleTriggerWorker(queue, &ran, run, 1, 1, 2, "Top", 0);
    EXPECT_EQ(manager.getWorkersWaitingCount(), 1u);
    manager.enableSchedulingWorkers();
    ASSERT_TRUE(waitUntil([&] { return ran.load() == 2; }));
    manager.enableSchedulingWorkers();  // a second enable starts no second loop
    manager.disableSchedulingWorkers();
    manager.disableSchedulingWorkers();  // nor does a second disable wait for a loop that has ended
    manager.returnThreadsForTriggerWorker(2);
    EXPECT_EQ(manager.getThreadsAvailable(), 60);
}

TEST(RynThreadManagerLifecycleTest, DisableWaitsUntilWorkAlreadyScheduledIsDispatched) {
    Harness h;
    h.trigger("T", 1, 1, 1, 2);
    ASSERT_TRUE(waitUntil([&] { return h.ran("T"); }));
    h.manager.grantThreadsToChain(1, 1, 1, "Top", 0);
    h.chain("C1", 1, 1, {});  // waits for the thread that chain 0 holds

    std::atomic<bool> disabled{false};
    std::atomic<size_t> waitingWhenDisabled{99};
    std::thread stopper([&] {
        h.manager.disableSchedulingWorkers();
        waitingWhenDisabled = h.manager.getWorkersWaitingCount();
        disabled = true;
    });
    h.settle();  // the loop still admits while it drains the queue
    EXPECT_FALSE(disabled.load());
    EXPECT_FALSE(h.ran("C1"));

    h.manager.returnThreadsForChainWorker(1, "Top", 0);
    ASSERT_TRUE(waitUntil([&] { return disabled.load(); }));
    stopper.join();
    EXPECT_EQ(waitingWhenDisabled.load(), 0u) << "C1 was dispatched before disable returned";
    ASSERT_TRUE(waitUntil([&] { return h.ran("C1"); }));
    h.manager.returnThreadsForChainWorker(1, "Top", 1);
    EXPECT_EQ(h.manager.getThreadsAvailable(), 60);
}

TEST(RynThreadManagerLifecycleTest, DestroyingARunningManagerStopsItsLoopFirst) {
    std::atomic<int> ran{0};
    {
        RynThreadManager manager;
        manager.enableSchedulingWorkers();
        manager.scheduleTriggerWorker(
            RynDispatch_getGlobalQueue(RynDispatchQueuePriority_default), &ran,
            [](void *context) { ++*static_cast<std::atomic<int> *>(context); }, 1, 1, 1, "Top", 0);
        // A worker that can never be admitted is deleted with the manager, its context untouched.
        uint64_t *upstream = static_cast<uint64_t *>(malloc(sizeof(uint64_t)));
        upstream[0] = 9;
        manager.scheduleChainWorker(RynDispatch_getGlobalQueue(RynDispatchQueuePriority_default), &ran, nullptr, 1, 1,
                                    2, "Top", 0, upstream, 1);
        ASSERT_TRUE(waitUntil([&] { return ran.load() == 1; }));
        manager.returnThreadsForTriggerWorker(1);
        EXPECT_EQ(manager.getWorkersWaitingCount(), 1u);
    }  // a disable would wait for that worker for ever
    {
        RynThreadManager manager;
        manager.enableSchedulingWorkers();
    }  // no disable: the destructor ends the loop before the manager goes
    EXPECT_EQ(ran.load(), 1);
}

TEST(RynThreadManagerLifecycleTest, DisableWithAnEmptyQueueReturnsAfterOnePass) {
    RynThreadManager manager;
    manager.enableSchedulingWorkers();
    manager.disableSchedulingWorkers();
    EXPECT_EQ(manager.getWorkersWaitingCount(), 0u);
}

TEST(RynThreadManagerEntryPointTest, CFunctionsReachTheManagerThroughTheCompositionState) {
    ryn::test::Engine engine;
    RynThreadManager *manager = engine.persistentState()->getThreadManager();
    RynCompositionState *state = engine.compositionState();
    manager->enableSchedulingWorkers();
    RynDispatchQueue *queue = RynDispatch_getGlobalQueue(RynDispatchQueuePriority_default);
    std::atomic<int> ran{0};
    auto run = [](void *context) { ++*static_cast<std::atomic<int> *>(context); };

    rynScheduleTriggerWorker(state, queue, &ran, run, 1, 2, 5, 2);
    ASSERT_TRUE(waitUntil([&] { return ran.load() == 1; }));
    rynGrantThreadsToChain(state, 1, 1, 5, 0);
    uint64_t *upstream = static_cast<uint64_t *>(malloc(sizeof(uint64_t)));
    upstream[0] = 0;
    rynScheduleChainWorker(state, queue, &ran, run, 1, 1, 5, 1, upstream, 1);
    rynGrantThreadsToSubcomposition(state, 5, 0, "Top/Sub");
    RynThreadManager::ThreadPool sub;
    ASSERT_TRUE(manager->getTriggerThreadPool(5, "Top/Sub", &sub));
    EXPECT_EQ(sub.totalThreads, 1);
    rynReturnThreadsForChainWorker(state, 5, 0);
    ASSERT_TRUE(waitUntil([&] { return ran.load() == 2; }));
    rynReturnThreadsForChainWorker(state, 5, 1);
    RynThreadManager::ThreadPool top;
    EXPECT_FALSE(manager->getTriggerThreadPool(5, "Top", &top));
    EXPECT_TRUE(manager->getTriggerThreadPool(5, "Top/Sub", &sub)) << "the sub-composition's pool is its own";

    rynScheduleTriggerWorker(state, queue, &ran, run, 1, 1, 6, 0);
    ASSERT_TRUE(waitUntil([&] { return ran.load() == 3; }));
    rynReturnThreadsForTriggerWorker(state, 6);
    manager->disableSchedulingWorkers();
}

// ---- A chain's end: the workers it schedules and the return of its threads in one call ----

TEST(RynThreadManagerChainEndTest, ChainsOfTheImageGeneratorGoAsWithOneCallPerChange) {
    // The chains of the image generator: 0 -> 1, 2, 3 -> 4 -> 5, each chain ending in one call.
    Harness h;
    h.trigger("T", 1, 3, 7, 6);
    ASSERT_TRUE(waitUntil([&] { return h.ran("T"); }));
    h.manager.grantThreadsToChain(1, 1, 7, "Top", 0);
    h.endChain(7, 0, {{"C1", 1, {0}}, {"C2", 2, {0}}, {"C3", 3, {0}}});
    ASSERT_TRUE(waitUntil([&] { return h.ran("C1") && h.ran("C2") && h.ran("C3"); }));
    EXPECT_EQ(h.admitted(), (Names{"T", "C1", "C2", "C3"})) << "dispatched in the order they were scheduled";
    EXPECT_EQ(h.pool(7).threadsAvailable, 0);
    h.endChain(7, 1, {{"C4", 4, {1, 2, 3}}});
    h.endChain(7, 2, {});
    h.settle();
    EXPECT_FALSE(h.ran("C4")) << "chain 3 is still running";
    h.endChain(7, 3, {});
    ASSERT_TRUE(waitUntil([&] { return h.ran("C4"); }));
    h.endChain(7, 4, {{"C5", 5, {4}}});
    ASSERT_TRUE(waitUntil([&] { return h.ran("C5"); }));
    EXPECT_EQ(h.manager.getThreadsAvailable(), 57);
    h.endChain(7, 5, {});
    EXPECT_FALSE(h.hasPool(7));
    EXPECT_EQ(h.manager.getThreadsAvailable(), 60);
}

TEST(RynThreadManagerChainEndTest, EachWorkerIsConsideredBeforeTheThreadsComeBack) {
    // Two threads: chain 0 holds one, W waits for chain 0. X, scheduled by chain 0's end, takes the free thread
    // at once, as a call of its own would; W goes only when chain 0's thread comes back, after X.
    Harness h;
    h.trigger("T", 2, 2, 3, 3);
    ASSERT_TRUE(waitUntil([&] { return h.ran("T"); }));
    h.manager.grantThreadsToChain(1, 1, 3, "Top", 0);
    h.chain("W", 3, 1, {0});
    h.settle();
    h.endChain(3, 0, {{"X", 2, {}}});
    ASSERT_TRUE(waitUntil([&] { return h.ran("W") && h.ran("X"); }));
    EXPECT_EQ(h.admitted(), (Names{"T", "X", "W"}));
    h.manager.returnThreadsForChainWorker(3, "Top", 1);
    h.manager.returnThreadsForChainWorker(3, "Top", 2);
    EXPECT_FALSE(h.hasPool(3));
    EXPECT_EQ(h.manager.getThreadsAvailable(), 60);
}

TEST(RynThreadManagerChainEndTest, WorkersWaitingForTheEndingChainGoAfterItsReturnOldestFirst) {
    // Two threads: chain 0 holds one, W waits for chain 0 from before. Chain 0's end schedules X and Y, which wait
    // for it too: once its thread is back, W and X take the two free threads, in arrival order, and Y waits.
    Harness h;
    h.trigger("T", 2, 2, 5, 4);
    ASSERT_TRUE(waitUntil([&] { return h.ran("T"); }));
    h.manager.grantThreadsToChain(1, 1, 5, "Top", 0);
    h.chain("W", 5, 1, {0});
    h.settle();
    h.endChain(5, 0, {{"X", 2, {0}}, {"Y", 3, {0}}});
    ASSERT_TRUE(waitUntil([&] { return h.ran("W") && h.ran("X"); }));
    h.settle();
    EXPECT_FALSE(h.ran("Y")) << "no thread left for it";
    EXPECT_EQ(h.admitted(), (Names{"T", "W", "X"}));
    h.manager.returnThreadsForChainWorker(5, "Top", 1);
    ASSERT_TRUE(waitUntil([&] { return h.ran("Y"); }));
    h.manager.returnThreadsForChainWorker(5, "Top", 2);
    h.manager.returnThreadsForChainWorker(5, "Top", 3);
    EXPECT_FALSE(h.hasPool(5));
    EXPECT_EQ(h.manager.getThreadsAvailable(), 60);
}

TEST(RynThreadManagerChainEndTest, WorkersTheReturnLeavesWithoutThreadsWaitAndGoInArrivalOrder) {
    // Two threads: chain 0 holds one, and nothing waits on the event before chain 0's end schedules X, Y and Z,
    // all waiting for it. Its return frees both threads: X and Y take them, Z waits until X returns.
    Harness h;
    h.trigger("T", 2, 2, 6, 5);
    ASSERT_TRUE(waitUntil([&] { return h.ran("T"); }));
    h.manager.grantThreadsToChain(1, 1, 6, "Top", 0);
    h.endChain(6, 0, {{"X", 1, {0}}, {"Y", 2, {0}}, {"Z", 3, {0}}});
    ASSERT_TRUE(waitUntil([&] { return h.ran("X") && h.ran("Y"); }));
    h.settle();
    EXPECT_FALSE(h.ran("Z")) << "no thread left for it";
    EXPECT_EQ(h.manager.getWorkersWaitingCount(), 1u);
    EXPECT_EQ(h.pool(6).threadsAvailable, 0);
    h.endChain(6, 1, {});
    ASSERT_TRUE(waitUntil([&] { return h.ran("Z"); }));
    EXPECT_EQ(h.admitted(), (Names{"T", "X", "Y", "Z"}));
    EXPECT_EQ(h.manager.getWorkersWaitingCount(), 0u);
    for (uint64_t chain : {2, 3, 4}) {
        if (chain == 4) h.manager.grantThreadsToChain(1, 1, 6, "Top", 4);
        h.endChain(6, chain, {});
    }
    EXPECT_FALSE(h.hasPool(6));
    EXPECT_EQ(h.manager.getThreadsAvailable(), 60);
}

TEST(RynThreadManagerChainEndTest, AWorkerThatDoesntWaitForTheEndingChainClaimsBeforeItsThreadsComeBack) {
    // Two threads, chain 0 holds one, chain 1 has returned the other, nothing waits on the event. X (one or two
    // threads, after chain 1) is considered before chain 0's thread comes back, as its own call would have it: it
    // gets the one free thread, and Y, which waits for chain 0, gets the returned one.
    Harness h;
    h.trigger("T", 2, 2, 9, 4);
    ASSERT_TRUE(waitUntil([&] { return h.ran("T"); }));
    h.manager.grantThreadsToChain(1, 1, 9, "Top", 0);
    h.manager.grantThreadsToChain(1, 1, 9, "Top", 1);
    h.endChain(9, 1, {});
    h.endChain(9, 0, {{"X", 2, {1}, 1, 2}, {"Y", 3, {0}}});
    ASSERT_TRUE(waitUntil([&] { return h.ran("X") && h.ran("Y"); }));
    EXPECT_EQ(h.admitted(), (Names{"T", "X", "Y"}));
    EXPECT_EQ(h.pool(9).getThreadsClaimed(2), 1);
}

TEST(RynThreadManagerChainEndTest, AWorkerScheduledAtAChainsEndWaitsForItsOtherUpstreamChainsFrom64Up) {
    // W waits for chain 0, which schedules it as it ends, and for chain 65, which is still running.
    Harness h;
    h.trigger("T", 1, 2, 8, 67);
    ASSERT_TRUE(waitUntil([&] { return h.ran("T"); }));
    h.manager.grantThreadsToChain(1, 1, 8, "Top", 0);
    h.manager.grantThreadsToChain(1, 1, 8, "Top", 65);
    h.endChain(8, 0, {{"W", 66, {0, 65}}});
    h.settle();
    EXPECT_FALSE(h.ran("W")) << "chain 65 is still running";
    h.endChain(8, 65, {});
    ASSERT_TRUE(waitUntil([&] { return h.ran("W"); }));
    EXPECT_EQ(h.admitted(), (Names{"T", "W"}));
}

TEST(RynThreadManagerChainEndTest, LongUpstreamListsAreWaitedForToo) {
    // Longer than a worker record holds: the list is copied beside it.
    const uint64_t chains = 9;
    std::vector<uint64_t> upstream;
    for (uint64_t chain = 1; chain < chains - 1; ++chain)
        upstream.push_back(chain);
    Harness h;
    h.trigger("T", 1, 1, 4, static_cast<int>(chains));
    ASSERT_TRUE(waitUntil([&] { return h.ran("T"); }));
    h.manager.grantThreadsToChain(1, 1, 4, "Top", 0);
    h.endChain(4, 0, {{"Last", chains - 1, upstream}});
    for (uint64_t chain : upstream) {
        h.manager.grantThreadsToChain(1, 1, 4, "Top", chain);
        h.settle();
        EXPECT_FALSE(h.ran("Last")) << "admitted before chain " << chain << " returned";
        h.manager.returnThreadsForChainWorker(4, "Top", chain);
    }
    ASSERT_TRUE(waitUntil([&] { return h.ran("Last"); }));
    h.endChain(4, chains - 1, {});
    EXPECT_FALSE(h.hasPool(4));
    EXPECT_EQ(h.manager.getThreadsAvailable(), 60);
}

TEST(RynThreadManagerChainEndTest, CFunctionReachesTheManagerThroughTheCompositionState) {
    ryn::test::Engine engine;
    RynThreadManager *manager = engine.persistentState()->getThreadManager();
    RynCompositionState *state = engine.compositionState();
    manager->enableSchedulingWorkers();
    RynDispatchQueue *queue = RynDispatch_getGlobalQueue(RynDispatchQueuePriority_default);
    std::atomic<int> ran{0};
    auto run = [](void *context) { ++*static_cast<std::atomic<int> *>(context); };

    rynScheduleTriggerWorker(state, queue, &ran, run, 1, 1, 5, 2);
    ASSERT_TRUE(waitUntil([&] { return ran.load() == 1; }));
    rynGrantThreadsToChain(state, 1, 1, 5, 0);
    const uint64_t afterChain0[] = {0};
    RynChainWorkerToSchedule next = {queue, &ran, run, 1, 1, 1, afterChain0, 1};
    rynScheduleChainWorkersAndReturnThreads(state, 5, &next, 1, 0);
    ASSERT_TRUE(waitUntil([&] { return ran.load() == 2; }));
    rynScheduleChainWorkersAndReturnThreads(state, 5, nullptr, 0, 1);
    RynThreadManager::ThreadPool pool;
    EXPECT_FALSE(manager->getTriggerThreadPool(5, "Top", &pool));
    EXPECT_EQ(manager->getThreadsAvailable(), 60);
    manager->disableSchedulingWorkers();
}

// ---- A trigger whose first chain's threads are granted as it is admitted ----

TEST(RynThreadManagerFirstChainTest, ChainZeroHoldsItsThreadsFromTheAdmissionOn) {
    Harness h;
    h.triggerWithFirstChain("T", 1, 3, 7, 6, 1);
    ASSERT_TRUE(waitUntil([&] { return h.ran("T"); }));
    RynThreadManager::ThreadPool pool = h.pool(7);
    EXPECT_EQ(pool.totalThreads, 3);
    EXPECT_EQ(pool.threadsAvailable, 2);
    EXPECT_EQ(pool.getThreadsClaimed(0), 1);
    EXPECT_EQ(pool.chainCount, 6);
    // The rest of the event as the image generator runs it.
    h.endChain(7, 0, {{"C1", 1, {0}}, {"C2", 2, {0}}, {"C3", 3, {0}}});
    h.endChain(7, 1, {{"C4", 4, {1, 2, 3}}});
    h.endChain(7, 2, {});
    h.endChain(7, 3, {});
    ASSERT_TRUE(waitUntil([&] { return h.ran("C4"); }));
    h.endChain(7, 4, {{"C5", 5, {4}}});
    ASSERT_TRUE(waitUntil([&] { return h.ran("C5"); }));
    h.endChain(7, 5, {});
    EXPECT_EQ(h.admitted(), (Names{"T", "C1", "C2", "C3", "C4", "C5"}));
    EXPECT_FALSE(h.hasPool(7));
    EXPECT_EQ(h.manager.getThreadsAvailable(), 60);
}

TEST(RynThreadManagerFirstChainTest, ChainZeroClaimsInThePassThatAdmitsTheTrigger) {
    // Two threads for event 2, one of them chain 0's: L, which needs both and comes after the trigger in the
    // same pass, finds one.
    Harness h;
    h.trigger("T1", 60, 60, 1, 0);
    ASSERT_TRUE(waitUntil([&] { return h.ran("T1"); }));
    h.triggerWithFirstChain("T2", 2, 2, 2, 2, 1);
    h.chain("L", 2, 1, {}, 2, 2);
    h.manager.returnThreadsForTriggerWorker(1);
    ASSERT_TRUE(waitUntil([&] { return h.ran("T2"); }));
    h.settle();
    EXPECT_EQ(h.admitted(), (Names{"T1", "T2"}));
    EXPECT_EQ(h.pool(2).threadsAvailable, 1);
    h.manager.returnThreadsForChainWorker(2, "Top", 0);
    ASSERT_TRUE(waitUntil([&] { return h.ran("L"); }));
    h.manager.returnThreadsForChainWorker(2, "Top", 1);
    EXPECT_FALSE(h.hasPool(2));
    EXPECT_EQ(h.manager.getThreadsAvailable(), 60);
}

// ---- Inconsistent calls end the process with their text ----

class RynThreadManagerDeathTest : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(RynThreadManagerDeathTest, GrantingMoreThanTheEventHasFree) {
    EXPECT_DEATH(
        {
            RynThreadManager manager;
            manager.grantThreadsToChain(1, 1, 1, "Top", 0);
        },
        "RynThreadManager:[0-9]+ grantThreadsToChain\\(\\) Not enough threads available in the thread pool to "
        "execute the chain\\.");
}

TEST_F(RynThreadManagerDeathTest, FirstChainNeedingMoreThanItsTriggerGot) {
    EXPECT_DEATH(
        {
            RynThreadManager manager;
            manager.enableSchedulingWorkers();
            manager.scheduleTriggerWorkerWithFirstChain(
                RynDispatch_getGlobalQueue(RynDispatchQueuePriority_default), nullptr, [](void *) {}, 1, 1, 1, "Top", 1,
                2);
        },
        "RynThreadManager:[0-9]+ grantThreadsToChain\\(\\) Not enough threads available in the thread pool to "
        "execute the chain\\.");
}

TEST_F(RynThreadManagerDeathTest, ReturningThreadsNobodyClaimed) {
    EXPECT_DEATH(
        {
            RynThreadManager manager;
            manager.returnThreadsForTriggerWorker(1);
        },
        "RynThreadManager:[0-9]+ returnThreads\\(\\) Couldn't find worker in thread pool to return its threads\\.");
}

TEST_F(RynThreadManagerDeathTest, ReturningAChainTwice) {
    EXPECT_DEATH(
        {
            Harness h;
            h.trigger("T", 1, 3, 1, 6);
            waitUntil([&] { return h.ran("T"); });
            h.manager.grantThreadsToChain(1, 1, 1, "Top", 0);
            h.manager.returnThreadsForChainWorker(1, "Top", 0);
            h.manager.returnThreadsForChainWorker(1, "Top", 0);
        },
        "Couldn't find worker in thread pool to return its threads\\.");
}

TEST_F(RynThreadManagerDeathTest, AskingTheClaimOfAChainWithoutOne) {
    EXPECT_DEATH(
        {
            RynThreadManager manager;
            manager.grantThreadsToSubcomposition(1, "Top", 0, "Top/Sub");
        },
        "RynThreadManager:[0-9]+ getThreadsClaimed\\(\\) Couldn't find worker in thread pool to get its claimed "
        "threads\\.");
}

}  // namespace
