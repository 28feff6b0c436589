// Many events through a graph with the image generator's chain shape, fired from several threads at once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "RynEngineTestSupport.h"
#include "RynSixChainGraph.h"
#include "RynTestSupport.h"

namespace {

using ryn::test::SixChainGraph;
using ryn::test::waitUntil;

// The parameter is the number of threads firing events at the same time.
class RynEngineStressTest : public testing::TestWithParam<int> {};

TEST_P(RynEngineStressTest, EveryEventRunsEveryChainOnceInOrderPerNode) {
    const int firingThreads = GetParam();
    const int eventsPerThread = 300;
    // For example, 4 threads at 300 events each make 1200 events.
    const uint64_t eventCount = static_cast<uint64_t>(firingThreads) * eventsPerThread;
    // Taken before the engine exists, so the later comparison shows every chain context was freed.
    unsigned long blocksBefore = RynHeap_countRegistered();

    ryn::test::Engine engine;
    RynThreadManager *manager = engine.persistentState()->getThreadManager();
    // Events run on the scheduling workers; these are disabled again before the graph is
    // destroyed.
    manager->enableSchedulingWorkers();
    {
        // Each node's record is touched only by the worker holding the node's claim.
        std::vector<uint64_t> executed[SixChainGraph::nodeCount];
        SixChainGraph graph(engine.compositionState(),
                            [&](int node, uint64_t eventId) { executed[node].push_back(eventId); });

        // Every thread fires its share at the same time as the others, racing for the same nodes.
        std::vector<std::thread> threads;
        for (int t = 0; t < firingThreads; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < eventsPerThread; ++i)
                    graph.fire();
            });
        for (std::thread &thread : threads)
            thread.join();

        // Up to sixty seconds, since the larger thread counts queue many events.
        ASSERT_TRUE(
            waitUntil([&] { return graph.eventsFinished.load() == eventCount; }, std::chrono::milliseconds(60000)))
            << graph.eventsFinished.load() << " of " << eventCount << " events finished";
        EXPECT_TRUE(waitUntil([&] { return manager->getThreadsAvailable() == 60; })) << manager->getThreadsAvailable();
        EXPECT_EQ(manager->getTriggerThreadPoolEventCount(), 0u);
        // Waiting with a timeout of now returns 0 only when no trigger worker is still scheduled.
        EXPECT_EQ(RynDispatchGroup_wait(engine.persistentState()->getTriggerWorkersScheduled(), RYN_DISPATCH_TIME_NOW),
                  0);
        EXPECT_TRUE(waitUntil([&] { return RynHeap_countRegistered() == blocksBefore; })) << "chain contexts freed";

        // Every event through every node once, and every node saw the events in the order they entered.
        ASSERT_EQ(executed[1].size(), eventCount);
        // A sorted copy with no adjacent equal ids shows each event ran node 1 exactly once.
        std::vector<uint64_t> sorted = executed[1];
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
        // Equal sequences show every later node saw the events in node 1's order.
        for (int node = 2; node < SixChainGraph::nodeCount; ++node)
            EXPECT_EQ(executed[node], executed[1]) << "node " << node;
        manager->disableSchedulingWorkers();
    }
    // Once the graph is gone, every section of the registry dump is empty.
    EXPECT_EQ(engine.print(),
              "=== node metadatas ===\n\n\n=== node contexts ===\n\n\n=== carried-over node contexts ===\n\n\n"
              "=== cached ports ===\n\n\n=== carried-over cached ports ===\n\n\n");
}

INSTANTIATE_TEST_SUITE_P(FiringThreads, RynEngineStressTest, testing::Values(1, 2, 4, 8));

}  // namespace
