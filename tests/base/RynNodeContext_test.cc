/*
 * Exercises the C-style port and node context API with gtest. It covers port contexts made with
 * and without the trigger flag, with their event flag, data cell and trigger-function accessors,
 * and node contexts built for each mix of stateful and composition. It also covers the
 * executing-event list that a composition context keeps. The tests check who owns each cell: which
 * setter frees the old cell, and which leaves it to the caller. Executing-event rules are pinned
 * down by parameterised step sequences and by a multithreaded stress test.
 */
#include "RynNodeContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// With the trigger flag false, a port gets no queue, semaphore or function, and its label is never
// used. With the flag true, the third argument becomes the queue's label and the semaphore starts
// at count 1. So the first immediate wait returns 0 and the second does not.
TEST(RynPortContextTest, OnlyTriggerPortsGetAQueueAndASemaphore) {
    PortContext *plain = rynCreatePortContext(nullptr, false, "ignored");
    EXPECT_FALSE(rynGetPortContextEvent(plain));
    EXPECT_EQ(rynGetPortContextData(plain), nullptr);
    EXPECT_EQ(rynGetPortContextTriggerQueue(plain), nullptr);
    EXPECT_EQ(rynGetPortContextTriggerSemaphore(plain), nullptr);
    EXPECT_EQ(rynGetPortContextTriggerFunction(plain), nullptr);
    rynFreePortContext(plain);

    PortContext *trigger = rynCreatePortContext(nullptr, true, "ryn.composition.Node:spunOff");
    RynDispatchQueue *queue = rynGetPortContextTriggerQueue(trigger);
    ASSERT_NE(queue, nullptr);
    EXPECT_STREQ(RynDispatchQueue_getLabel(queue), "ryn.composition.Node:spunOff");
    RynDispatchSemaphore *semaphore = rynGetPortContextTriggerSemaphore(trigger);
    ASSERT_NE(semaphore, nullptr);
    EXPECT_EQ(RynDispatchSemaphore_wait(semaphore, RYN_DISPATCH_TIME_NOW), 0) << "count 1";
    EXPECT_NE(RynDispatchSemaphore_wait(semaphore, RYN_DISPATCH_TIME_NOW), 0);
    // Gives back the count taken by the first wait, so the semaphore is at 1 again when the
    // context is freed.
    RynDispatchSemaphore_signal(semaphore);

    // The trigger queue runs work serially, like any serial queue.
    int ran = 0;
    RynDispatch_sync(queue, [&] { ++ran; });
    EXPECT_EQ(ran, 1);

    // Static because only a captureless lambda converts to a plain function pointer, so the
    // counter can't be a captured local. It is reset so that a repeated run starts at zero.
    static int fired;
    fired = 0;
    void (*fire)(void) = [] { ++fired; };
    // The trigger function is stored as an untyped pointer, so the getter's result must be cast
    // back to the real signature before the call.
    rynSetPortContextTriggerFunction(trigger, reinterpret_cast<void *>(fire));
    reinterpret_cast<void (*)(void)>(rynGetPortContextTriggerFunction(trigger))();
    EXPECT_EQ(fired, 1);
    rynFreePortContext(trigger);
}

TEST(RynPortContextTest, EventFlagAndCellAccessors) {
    int64_t *cell = static_cast<int64_t *>(malloc(sizeof(int64_t)));
    *cell = 640;
    PortContext *port = rynCreatePortContext(cell, false, "");
    EXPECT_EQ(rynGetPortContextData(port), cell);
    rynSetPortContextEvent(port, true);
    EXPECT_TRUE(rynGetPortContextEvent(port));
    rynSetPortContextEvent(port, false);
    EXPECT_FALSE(rynGetPortContextEvent(port));

    // Replacing the cell doesn't free the old one: the caller has moved it elsewhere.
    int64_t *other = static_cast<int64_t *>(malloc(sizeof(int64_t)));
    // The setter only swaps the pointer, so the test must free the old cell itself, as the later
    // free(cell) does.
    rynSetPortContextData(port, other);
    EXPECT_EQ(rynGetPortContextData(port), other);
    EXPECT_EQ(*cell, 640);
    free(cell);
    rynFreePortContext(port);  // frees `other`
}

// Retaining the data makes rynFreePortContext leave the cell alone. The cell can then move to
// another port context, which takes over freeing it.
TEST(RynPortContextTest, RetainedCellOutlivesItsContext) {
    int64_t *cell = static_cast<int64_t *>(malloc(sizeof(int64_t)));
    *cell = 7;
    PortContext *oldPort = rynCreatePortContext(cell, false, "");
    // Without this call, freeing oldPort would free cell, and the writes through newPort would
    // touch freed memory.
    rynRetainPortContextData(oldPort);
    rynFreePortContext(oldPort);

    // The new owner can use and finally free the cell (the address sanitizer build checks both).
    PortContext *newPort = rynCreatePortContext(nullptr, false, "");
    rynSetPortContextData(newPort, cell);
    *static_cast<int64_t *>(rynGetPortContextData(newPort)) += 1;
    EXPECT_EQ(*cell, 8);
    rynFreePortContext(newPort);
}

// One row of the creation test: the two kind flags, plus how many output-event flags a composition
// context gets.
struct NodeContextCase {
    bool isStateful;
    bool isComposition;
    uint64_t outputEventCount;
};

class RynNodeContextCreateTest : public testing::TestWithParam<NodeContextCase> {};

// Every kind starts with no port contexts, claiming event id 0 and a node semaphore at count 1. A
// stateful node adds an instance-data cell that holds null. A composition adds an executing group,
// an empty executing-event list and output-event flags that are all false.
TEST_P(RynNodeContextCreateTest, HasExactlyTheMembersOfItsKind) {
    const NodeContextCase &c = GetParam();
    NodeContext *node = rynCreateNodeContext(c.isStateful, c.isComposition, c.outputEventCount);
    EXPECT_EQ(node->portContexts, nullptr);
    EXPECT_EQ(node->portContextCount, 0u);
    EXPECT_EQ(rynGetNodeContextClaimingEventId(node), 0u);
    ASSERT_NE(rynGetNodeContextSemaphore(node), nullptr);
    EXPECT_EQ(RynDispatchSemaphore_wait(rynGetNodeContextSemaphore(node), RYN_DISPATCH_TIME_NOW), 0);
    EXPECT_NE(RynDispatchSemaphore_wait(rynGetNodeContextSemaphore(node), RYN_DISPATCH_TIME_NOW), 0);
    RynDispatchSemaphore_signal(rynGetNodeContextSemaphore(node));

    if (c.isStateful) {
        ASSERT_NE(rynGetNodeContextInstanceData(node), nullptr);
        EXPECT_EQ(*static_cast<void **>(rynGetNodeContextInstanceData(node)), nullptr);
    } else {
        EXPECT_EQ(rynGetNodeContextInstanceData(node), nullptr);
    }
    if (c.isComposition) {
        EXPECT_NE(rynGetNodeContextExecutingGroup(node), nullptr);
        ASSERT_NE(node->executingEventIds, nullptr);
        EXPECT_EQ(rynGetOneExecutingEvent(node), 0u);
        ASSERT_NE(node->outputEvents, nullptr);
        for (uint64_t i = 0; i < c.outputEventCount; ++i)
            EXPECT_FALSE(rynGetNodeContextOutputEvent(node, i));
    } else {
        EXPECT_EQ(rynGetNodeContextExecutingGroup(node), nullptr);
        EXPECT_EQ(node->executingEventIds, nullptr);
        EXPECT_EQ(node->outputEvents, nullptr);
    }
    rynFreeNodeContext(node);
}

// Covers all four flag combinations. The {false, false, 5} row shows that a non-composition has no
// output flags even when a count is passed. The two true/true rows check that every flag up to the
// count starts false.
INSTANTIATE_TEST_SUITE_P(Kinds, RynNodeContextCreateTest,
                         testing::Values(NodeContextCase{false, false, 5}, NodeContextCase{true, false, 0},
                                         NodeContextCase{false, true, 0}, NodeContextCase{true, true, 1},
                                         NodeContextCase{true, true, 3}));

// The node takes over the malloc'd array and all three port contexts, including the 8-byte cell of
// ports[1]. The one rynFreeNodeContext call at the end releases them all.
TEST(RynNodeContextTest, OwnsItsPortContextsAndFreesThemWithItself) {
    NodeContext *node = rynCreateNodeContext(true, false, 0);
    PortContext **ports = static_cast<PortContext **>(malloc(3 * sizeof(PortContext *)));
    ports[0] = rynCreatePortContext(nullptr, false, "");
    ports[1] = rynCreatePortContext(malloc(8), false, "");
    ports[2] = rynCreatePortContext(nullptr, true, "ryn.composition.Node:spunOff");
    rynSetNodeContextPortContexts(node, ports, 3);
    for (uint64_t i = 0; i < 3; ++i)
        EXPECT_EQ(rynGetNodeContextPortContext(node, i), ports[i]);

    for (uint64_t i = 0; i < 3; ++i)
        rynSetPortContextEvent(ports[i], true);
    // Clears the event flag of every port context, trigger ports included.
    rynResetNodeContextEvents(node);
    for (uint64_t i = 0; i < 3; ++i)
        EXPECT_FALSE(rynGetPortContextEvent(ports[i]));

    // Replacing the instance-data cell frees the previous one (the leak checker would see it otherwise).
    for (int i = 0; i < 2; ++i) {
        void **cell = static_cast<void **>(malloc(sizeof(void *)));
        *cell = node;
        rynSetNodeContextInstanceData(node, cell);
        EXPECT_EQ(rynGetNodeContextInstanceData(node), cell);
    }

    // Setting 0 reads back as 0, the same value a fresh context reports.
    rynSetNodeContextClaimingEventId(node, 42);
    EXPECT_EQ(rynGetNodeContextClaimingEventId(node), 42u);
    rynSetNodeContextClaimingEventId(node, 0);
    EXPECT_EQ(rynGetNodeContextClaimingEventId(node), 0u);
    rynFreeNodeContext(node);
}

// With portContexts null and a count of 0, reset has nothing to visit, and the test shows it
// tolerates the null array.
TEST(RynNodeContextTest, ResetEventsOfANodeWithoutPortsDoesNothing) {
    NodeContext *node = rynCreateNodeContext(false, false, 0);
    rynResetNodeContextEvents(node);
    EXPECT_EQ(node->portContextCount, 0u);
    rynFreeNodeContext(node);
}

// Output flags are indexed from 0 up to one below the count given at creation. Setting index 1
// leaves index 0 false.
TEST(RynNodeContextTest, OutputEventFlagsOfACompositionContext) {
    NodeContext *composition = rynCreateNodeContext(false, true, 2);
    rynSetNodeContextOutputEvent(composition, 1, true);
    EXPECT_FALSE(rynGetNodeContextOutputEvent(composition, 0));
    EXPECT_TRUE(rynGetNodeContextOutputEvent(composition, 1));
    rynSetNodeContextOutputEvent(composition, 1, false);
    EXPECT_FALSE(rynGetNodeContextOutputEvent(composition, 1));
    rynFreeNodeContext(composition);
}

// ---- Executing events ----

enum class Op { started, spunOff, finished };

// One call in an executing-event sequence. The default expectedIdle of false lets started and
// spunOff steps be written with two values.
struct Step {
    Step(Op op, uint64_t eventId, bool expectedIdle = false) : op(op), eventId(eventId), expectedIdle(expectedIdle) {}
    Op op;
    uint64_t eventId;
    bool expectedIdle;  // the result of finished; ignored for the other two
};

// name becomes the suffix of the generated test name, through the lambda passed to
// INSTANTIATE_TEST_SUITE_P.
struct ExecutingEventsCase {
    const char *name;
    std::vector<Step> steps;
    uint64_t expectedOldest;  // rynGetOneExecutingEvent at the end
};

class RynExecutingEventsTest : public testing::TestWithParam<ExecutingEventsCase> {};

// Replays the steps on a fresh composition context. Only finished returns a value to check. The
// final check reads the entry that rynGetOneExecutingEvent reports, or 0 when the list is empty.
TEST_P(RynExecutingEventsTest, FollowsTheSequence) {
    NodeContext *composition = rynCreateNodeContext(false, true, 1);
    for (const Step &step : GetParam().steps) {
        switch (step.op) {
            case Op::started:
                rynStartedExecutingEvent(composition, step.eventId);
                break;
            case Op::spunOff:
                rynSpunOffExecutingEvent(composition, step.eventId);
                break;
            case Op::finished:
                EXPECT_EQ(rynFinishedExecutingEvent(composition, step.eventId), step.expectedIdle)
                    << "finished " << step.eventId;
                break;
        }
    }
    EXPECT_EQ(rynGetOneExecutingEvent(composition), GetParam().expectedOldest);
    rynFreeNodeContext(composition);
}

// The cases fix these rules: started clears the list and adds its id; spunOff is recorded only
// while the list is non-empty; finished removes one matching entry and returns true only when that
// empties the list; unknown ids change nothing. Trace of StartedEmptiesTheList: [5], then [5,6],
// then started 8 gives [8], so finishing 5 and 6 finds nothing and the oldest is 8. Trace of
// DuplicatesFinishOneAtATime: [9,9], then [9] (false), then [] (true), then a miss (false).
INSTANTIATE_TEST_SUITE_P(
    Sequences, RynExecutingEventsTest,
    testing::Values(
        ExecutingEventsCase{"SpinOffKeepsTheCompositionBusy",
                            {{Op::started, 5}, {Op::spunOff, 6}, {Op::finished, 5, false}, {Op::finished, 6, true}},
                            0},
        ExecutingEventsCase{"SpinOffWhileIdleIsNotTracked", {{Op::spunOff, 7}, {Op::finished, 7, false}}, 0},
        ExecutingEventsCase{"UnknownIdChangesNothing", {{Op::started, 5}, {Op::finished, 99, false}}, 5},
        ExecutingEventsCase{
            "StartedEmptiesTheList",
            {{Op::started, 5}, {Op::spunOff, 6}, {Op::started, 8}, {Op::finished, 5, false}, {Op::finished, 6, false}},
            8},
        ExecutingEventsCase{
            "StartedAfterListEmptiedStartsAgain", {{Op::started, 8}, {Op::finished, 8, true}, {Op::started, 9}}, 9},
        ExecutingEventsCase{"DuplicatesFinishOneAtATime",
                            {{Op::started, 9},
                             {Op::spunOff, 9},
                             {Op::finished, 9, false},
                             {Op::finished, 9, true},
                             {Op::finished, 9, false}},
                            0},
        ExecutingEventsCase{"LaterEntriesKeepTheirOrder",
                            {{Op::started, 1}, {Op::spunOff, 2}, {Op::spunOff, 3}, {Op::finished, 1, false}},
                            2},
        ExecutingEventsCase{"EmptyListHasNoOldestEvent", {}, 0}),
    [](const testing::TestParamInfo<ExecutingEventsCase> &info) { return std::string(info.param.name); });

// Event 1 stays listed the whole time, so every spin-off is tracked, the list never empties and
// each finished returns false. Only finishing 1 at the end returns true.
TEST(RynExecutingEventsConcurrencyTest, EveryEventFinishesOnceFromManyThreads) {
    // The fire path, spin-off triggers and the event-finished report use the list from different threads.
    NodeContext *composition = rynCreateNodeContext(false, true, 1);
    rynStartedExecutingEvent(composition, 1);
    const int threadCount = 4;
    const uint64_t perThread = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([=] {
            for (uint64_t i = 0; i < perThread; ++i) {
                // Gives each thread a disjoint id range. Thread 0 uses 2 to 2001, and thread 3
                // ends at 2 + 3*2000 + 1999 = 8001, so no id repeats and none equals 1.
                uint64_t id = 2 + t * perThread + i;
                rynSpunOffExecutingEvent(composition, id);
                EXPECT_NE(rynGetOneExecutingEvent(composition), 0u);
                EXPECT_FALSE(rynFinishedExecutingEvent(composition, id)) << "event 1 is still executing";
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_TRUE(rynFinishedExecutingEvent(composition, 1));
    EXPECT_EQ(rynGetOneExecutingEvent(composition), 0u);
    rynFreeNodeContext(composition);
}

}  // namespace
