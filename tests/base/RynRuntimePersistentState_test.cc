/*
 * Tests for the persistent state, which a runtime state creates once and keeps across reloads.
 * They check that the working directory comes back as a fresh heap copy or as the current
 * directory, that the engine objects exist, and that event ids come from one counter shared with
 * the composition entry points, with no id repeated across threads. They also cover the stop flag,
 * fini callbacks that run with a thread-local composition state for the runtime, and the dispatch
 * group that counts scheduled trigger workers. The fini callbacks are captureless lambdas, so they
 * reach the test only through file-level globals.
 */
#include "RynRuntimePersistentState.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "RynCompositionDiff.h"
#include "RynControlChannel.h"
#include "RynEngineTestSupport.h"
#include "RynNodeRegistry.h"
#include "RynRunnerConnection.h"
#include "RynRunnerExitWatch.h"
#include "RynRuntimeState.h"
#include "RynTelemetryPublisher.h"
#include "RynThreadManager.h"

namespace {

// Each call to getWorkingDirectory returns a separate copy that the caller must free, so the two
// pointers differ even though the text is the same.
TEST(RynRuntimePersistentStateTest, WorkingDirectoryIsTheGivenOneOrTheCurrentOne) {
    RynRuntimeState runtimeState;
    RynRuntimePersistentState given("/some/where", runtimeState, &runtimeState);
    char *copy = given.getWorkingDirectory();
    EXPECT_STREQ(copy, "/some/where");
    char *second = given.getWorkingDirectory();
    EXPECT_NE(copy, second) << "a new copy each time";
    free(copy);
    free(second);

    // getcwd returns null when the path does not fit in 1025 bytes, and the ASSERT then stops the
    // test before the comparison.
    char current[1025];
    ASSERT_NE(getcwd(current, sizeof current), nullptr);
    EXPECT_EQ(RynRuntimePersistentState::getCurrentWorkingDirectory(), current);
    // An empty directory string makes the state fall back to the process's current directory.
    RynRuntimePersistentState defaulted("", runtimeState, &runtimeState);
    copy = defaulted.getWorkingDirectory();
    EXPECT_STREQ(copy, current);
    free(copy);
}

TEST(RynRuntimePersistentStateTest, OwnsTheEngineObjects) {
    RynRuntimeState runtimeState;
    EXPECT_EQ(runtimeState.getPersistentState(), nullptr);
    // The first createPersistentState builds the state. The call below with another directory
    // returns the same object, so nothing is rebuilt.
    runtimeState.createPersistentState("/tmp");
    RynRuntimePersistentState *persistentState = runtimeState.getPersistentState();
    ASSERT_NE(persistentState, nullptr);
    EXPECT_NE(persistentState->getCompositionDiff(), nullptr);
    EXPECT_NE(persistentState->getNodeRegistry(), nullptr);
    EXPECT_NE(persistentState->getThreadManager(), nullptr);
    EXPECT_NE(persistentState->getTelemetryPublisher(), nullptr);
    EXPECT_NE(persistentState->getControlChannel(), nullptr);
    EXPECT_NE(persistentState->getRunnerExitWatch(), nullptr);
    ASSERT_NE(persistentState->getRunnerConnection(), nullptr);
    EXPECT_FALSE(persistentState->getRunnerConnection()->isRunnerPresent())
        << "connected only by the runtime's start-up";
    EXPECT_EQ(persistentState->getThreadManager()->getThreadsAvailable(), 60);

    // A reload keeps the persistent state, and with it the event ids.
    persistentState->getNextEventId();
    runtimeState.createPersistentState("/elsewhere");
    EXPECT_EQ(runtimeState.getPersistentState(), persistentState);
    EXPECT_EQ(persistentState->getNextEventId(), 2u);
}

// The C entry point and the persistent state draw from one counter: 1 goes through the composition
// state, then 2 comes straight from the persistent state.
TEST(RynRuntimePersistentStateTest, EventIdsStartAtOneAndNeverRepeatAcrossThreads) {
    ryn::test::Engine engine;
    EXPECT_EQ(rynGetNextEventId(engine.compositionState()), 1u);
    EXPECT_EQ(engine.persistentState()->getNextEventId(), 2u);

    const int threadCount = 4;
    const int perThread = 10000;
    // Each thread appends only to its own vector, so the vectors need no lock, and they are merged
    // only after every join.
    std::vector<std::vector<uint64_t>> ids(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                ids[t].push_back(rynGetNextEventId(engine.compositionState()));
        });
    for (std::thread &thread : threads)
        thread.join();
    std::vector<uint64_t> all;
    for (const std::vector<uint64_t> &some : ids)
        all.insert(all.end(), some.begin(), some.end());
    // After sorting, equal ids sit next to each other, so adjacent_find returning end means no id
    // was handed out twice.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "no id twice";
    // Ids 1 and 2 were taken above, so 4 × 10000 = 40000 distinct ids running from 3 to 40002
    // leave no gap and no repeat.
    EXPECT_EQ(all.front(), 3u);
    EXPECT_EQ(all.back(), 2u + threadCount * perThread);
}

TEST(RynRuntimePersistentStateTest, StopRequestFlag) {
    RynRuntimeState runtimeState;
    RynRuntimePersistentState persistentState("/tmp", runtimeState, &runtimeState);
    EXPECT_FALSE(persistentState.isStopRequested());
    persistentState.setStopRequested(true);
    EXPECT_TRUE(persistentState.isStopRequested());
    persistentState.setStopRequested(false);
    EXPECT_FALSE(persistentState.isStopRequested());
}

// The fini callbacks see the state they run with; they are plain functions, so they report through these.
std::vector<std::string> finiCalls;
// These are set by the fini test and cleared at its end, so recordCall can compare the
// thread-local state's runtime against the engine's.
RynRuntimePersistentState *finiPersistentState = nullptr;
const void *finiRuntime = nullptr;

// This labels each call with the composition identifier and runtime of the thread-local state, so
// the test can see which state the callback ran under.
void recordCall(const char *name) {
    RynCompositionState *state = rynGetCompositionStateFromThreadLocalStorage();
    std::string call = name;
    if (state) call += std::string(" in '") + state->compositionIdentifier + "'";
    if (state && state->runtimeState == finiRuntime) call += " of this runtime";
    finiCalls.push_back(call);
}

TEST(RynRuntimePersistentStateTest, FiniCallbacksRunInOrderWithTheRuntimesCompositionState) {
    ryn::test::Engine engine;
    RynRuntimePersistentState *persistentState = engine.persistentState();
    finiPersistentState = persistentState;
    finiRuntime = &engine.runtimeState;
    finiCalls.clear();
    // Callbacks are registered in order and are expected to run in the same order.
    persistentState->addFiniCallback([] { recordCall("first"); });
    persistentState->addFiniCallback([] { recordCall("second"); });
    // A callback may register another: it runs at the next call, and registering doesn't wait on itself.
    persistentState->addFiniCallback([] {
        recordCall("registering");
        finiPersistentState->addFiniCallback([] { recordCall("late"); });
    });

    // All three run with a thread-local state whose identifier is empty and whose runtime is this
    // engine's. The "late" callback added during this pass is not run in it.
    persistentState->callFiniCallbacks();
    EXPECT_EQ(finiCalls, (std::vector<std::string>{"first in '' of this runtime", "second in '' of this runtime",
                                                   "registering in '' of this runtime"}));
    // The thread-local composition state exists only while the callbacks run.
    EXPECT_EQ(rynGetCompositionStateFromThreadLocalStorage(), nullptr) << "removed again";

    finiCalls.clear();
    // The list is not emptied by a run, so the second pass runs four callbacks and the one added
    // last runs last.
    persistentState->callFiniCallbacks();  // the list is kept
    EXPECT_EQ(finiCalls.size(), 4u);
    EXPECT_EQ(finiCalls[3], "late in '' of this runtime");
    finiPersistentState = nullptr;
    finiRuntime = nullptr;
}

TEST(RynRuntimePersistentStateTest, TriggerWorkersGroupCountsScheduledWorkers) {
    ryn::test::Engine engine;
    RynDispatchGroup *group = rynGetTriggerWorkersScheduled(engine.compositionState());
    EXPECT_EQ(group, engine.persistentState()->getTriggerWorkersScheduled());
    // RYN_DISPATCH_TIME_NOW polls without waiting: 0 means the group is empty, and a nonzero
    // result after enter means one member is still outstanding.
    EXPECT_EQ(RynDispatchGroup_wait(group, RYN_DISPATCH_TIME_NOW), 0);
    RynDispatchGroup_enter(group);
    EXPECT_NE(RynDispatchGroup_wait(group, RYN_DISPATCH_TIME_NOW), 0);
    // The leave happens on another thread, so the FOREVER wait below returns 0 only once that
    // block has run.
    RynDispatch_async(RynDispatch_getGlobalQueue(RynDispatchQueuePriority_default),
                      [group] { RynDispatchGroup_leave(group); });
    EXPECT_EQ(RynDispatchGroup_wait(group, RYN_DISPATCH_TIME_FOREVER), 0);
}

}  // namespace
