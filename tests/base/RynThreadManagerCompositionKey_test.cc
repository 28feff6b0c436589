// The thread manager keys an event's budget by the hash of its composition's identifier: the hash a composition
// state keeps from rynCreateCompositionState, or the identifier hashed when a state (made on the stack) keeps none.
// Either way of reaching the manager must find the same budget.
#include <gtest/gtest.h>

#include <atomic>

#include "RynCompositionHash.h"
#include "RynEngineTestSupport.h"
#include "RynTestSupport.h"
#include "RynThreadManager.h"

namespace {

using ryn::test::waitUntil;

TEST(RynThreadManagerCompositionKeyTest, CreatedStateKeepsTheHashOfItsIdentifier) {
    for (const char *identifier : {"Top", "Top/Blur", ""}) {
        RynCompositionState *state = rynCreateCompositionState(nullptr, identifier);
        EXPECT_TRUE(state->hasCompositionIdentifierHash) << identifier;
        EXPECT_EQ(state->compositionIdentifierHash, ryn::compositionHash(identifier)) << identifier;
        EXPECT_EQ(RynThreadManager::Composition::of(state).hash, ryn::compositionHash(identifier)) << identifier;
        rynFreeCompositionState(state);
    }
    RynCompositionState onStack = {nullptr, "Top/Blur"};
    EXPECT_FALSE(onStack.hasCompositionIdentifierHash);
    EXPECT_EQ(RynThreadManager::Composition::of(&onStack).hash, ryn::compositionHash("Top/Blur"));
}

TEST(RynThreadManagerCompositionKeyTest, StatesWithAndWithoutAKeptHashReachTheSameBudget) {
    ryn::test::Engine engine;
    RynThreadManager *manager = engine.persistentState()->getThreadManager();
    RynCompositionState *kept = engine.compositionState();
    ASSERT_TRUE(kept->hasCompositionIdentifierHash);
    RynCompositionState onStack = {&engine.runtimeState, "Top"};
    manager->enableSchedulingWorkers();
    RynDispatchQueue *queue = RynDispatch_getGlobalQueue(RynDispatchQueuePriority_default);
    std::atomic<int> ran{0};
    auto run = [](void *context) { ++*static_cast<std::atomic<int> *>(context); };

    // The trigger's budget is made through the kept hash; its chains return through a state hashed on use.
    rynScheduleTriggerWorkerWithFirstChain(kept, queue, &ran, run, 2, 2, 7, 2, 1);
    ASSERT_TRUE(waitUntil([&] { return ran.load() == 1; }));
    const uint64_t afterChain0[] = {0};
    rynScheduleChainWorkerCopyingUpstream(&onStack, queue, &ran, run, 1, 1, 7, 1, afterChain0, 1);
    RynThreadManager::ThreadPool pool;
    ASSERT_TRUE(manager->getTriggerThreadPool(7, "Top", &pool));
    EXPECT_EQ(pool.totalThreads, 2);
    EXPECT_FALSE(manager->getTriggerThreadPool(7, "Top/Other", &pool)) << "another composition has its own budget";

    rynReturnThreadsForChainWorker(&onStack, 7, 0);
    ASSERT_TRUE(waitUntil([&] { return ran.load() == 2; }));
    rynReturnThreadsForChainWorker(kept, 7, 1);
    EXPECT_FALSE(manager->getTriggerThreadPool(7, "Top", &pool)) << "both chains returned to one budget";
    EXPECT_EQ(manager->getThreadsAvailable(), RynThreadManager::processThreadCount);
    manager->disableSchedulingWorkers();
}

}  // namespace
