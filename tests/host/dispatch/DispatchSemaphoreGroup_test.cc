/*
 * Checks the counting semaphore, group, once and time calls. Semaphore waits return 0 on success
 * and nonzero on timeout, and a timed-out wait leaves the count as it was. Groups count enter and
 * leave calls: wait and notify finish once the count returns to zero, and a leave with no matching
 * enter aborts. RynDispatch_once runs its block exactly once and makes every caller wait until it
 * has finished. The time tests check that adding to a time moves it forward and that the FOREVER
 * and NOW values behave as special cases.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "RynDispatch.h"
#include "RynTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

RynDispatchTime inMilliseconds(int64_t ms) {
    // A deadline relative to now: 20 gives 20 × 1,000,000 ns = 20 ms.
    return RynDispatch_time(RYN_DISPATCH_TIME_NOW, ms * RYN_NSEC_PER_MSEC);
}

TEST(DispatchSemaphore, InitialCountAndSignalWait) {
    RynDispatchSemaphore *s = RynDispatchSemaphore_create(2);
    EXPECT_EQ(RynDispatchSemaphore_wait(s, RYN_DISPATCH_TIME_NOW), 0);
    EXPECT_EQ(RynDispatchSemaphore_wait(s, RYN_DISPATCH_TIME_NOW), 0);
    // The count of 2 is used up by the two waits above, so this wait times out at once.
    EXPECT_NE(RynDispatchSemaphore_wait(s, RYN_DISPATCH_TIME_NOW), 0);
    EXPECT_EQ(RynDispatchSemaphore_signal(s), 0);  // nobody waiting
    EXPECT_EQ(RynDispatchSemaphore_wait(s, RYN_DISPATCH_TIME_NOW), 0);
    RynDispatch_release(s);
    // A negative initial count is refused with null instead of a semaphore.
    EXPECT_EQ(RynDispatchSemaphore_create(-1), nullptr);
}

TEST(DispatchSemaphore, TimeoutIsReportedAndLeavesTheCountIntact) {
    RynDispatchSemaphore *s = RynDispatchSemaphore_create(0);
    for (bool wallClock : {false, true}) {
        auto start = Clock::now();
        // Checks both a relative (monotonic) deadline and a wall-clock one, each 20 ms away.
        RynDispatchTime deadline = wallClock ? RynDispatch_walltime(20 * RYN_NSEC_PER_MSEC) : inMilliseconds(20);
        EXPECT_NE(RynDispatchSemaphore_wait(s, deadline), 0);
        // Each timed-out wait must have blocked for at least 15 ms.
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(15));
    }
    // The timed-out waits took nothing: one signal is one successful wait.
    RynDispatchSemaphore_signal(s);
    EXPECT_EQ(RynDispatchSemaphore_wait(s, RYN_DISPATCH_TIME_NOW), 0);
    EXPECT_NE(RynDispatchSemaphore_wait(s, RYN_DISPATCH_TIME_NOW), 0);
    RynDispatch_release(s);
}

TEST(DispatchSemaphore, SignalWakesAWaiterOnAnotherThread) {
    RynDispatchSemaphore *s = RynDispatchSemaphore_create(0);
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        EXPECT_EQ(RynDispatchSemaphore_wait(s, RYN_DISPATCH_TIME_FOREVER), 0);
        woke = true;
    });
    RynDispatchSemaphore_signal(s);
    waiter.join();
    EXPECT_TRUE(woke);
    RynDispatch_release(s);
}

// Many threads taking and giving a count-1 semaphore: it must work as a lock, even with time-outs racing signals.
TEST(DispatchSemaphore, MutualExclusionUnderContentionWithTimeouts) {
    RynDispatchSemaphore *s = RynDispatchSemaphore_create(1);
    // Guarded by the semaphore itself: if two threads ever got in at once, maxInside would reach
    // 2.
    int inside = 0, maxInside = 0;  // guarded by s
    long acquired = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                // A 2000 ns deadline makes time-outs race with signals; a timed-out thread skips
                // this round without entering.
                if (RynDispatchSemaphore_wait(s, RynDispatch_time(RYN_DISPATCH_TIME_NOW, 2000)) != 0) continue;
                maxInside = std::max(maxInside, ++inside);
                ++acquired;
                --inside;
                RynDispatchSemaphore_signal(s);
            }
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(maxInside, 1);
    EXPECT_GT(acquired, 0);
    // Exactly one unit remains.
    EXPECT_EQ(RynDispatchSemaphore_wait(s, RYN_DISPATCH_TIME_NOW), 0);
    EXPECT_NE(RynDispatchSemaphore_wait(s, RYN_DISPATCH_TIME_NOW), 0);
    RynDispatch_release(s);
}

TEST(DispatchGroup, WaitReturnsWhenTheLastMemberLeaves) {
    RynDispatchGroup *g = RynDispatchGroup_create();
    // With no members the group is already empty, so even a zero-length wait succeeds.
    EXPECT_EQ(RynDispatchGroup_wait(g, RYN_DISPATCH_TIME_NOW), 0);  // empty
    constexpr int members = 8;
    RynDispatchSemaphore *go = RynDispatchSemaphore_create(0);
    std::atomic<int> left{0};
    for (int i = 0; i < members; ++i) {
        RynDispatchGroup_enter(g);
        RynDispatch_async(RynDispatch_getGlobalQueue(RynDispatchQueuePriority_default), [&] {
            RynDispatchSemaphore_wait(go, RYN_DISPATCH_TIME_FOREVER);
            ++left;
            RynDispatchGroup_leave(g);
        });
    }
    // All 8 members are blocked on go, so a 10 ms wait must time out.
    EXPECT_NE(RynDispatchGroup_wait(g, inMilliseconds(10)), 0);  // still members
    for (int i = 0; i < members; ++i)
        RynDispatchSemaphore_signal(go);
    EXPECT_EQ(RynDispatchGroup_wait(g, RYN_DISPATCH_TIME_FOREVER), 0);
    EXPECT_EQ(left.load(), members);
    RynDispatch_release(go);
    RynDispatch_release(g);
}

TEST(DispatchGroup, NotifyRunsOnceTheGroupIsEmpty) {
    RynDispatchGroup *g = RynDispatchGroup_create();
    RynDispatchQueue *q = RynDispatchQueue_create("test.notify", RynDispatchQueueAttribute_serial);
    std::atomic<int> notified{0};
    RynDispatchGroup_enter(g);
    RynDispatchGroup_notify(g, q, [&] { ++notified; });
    // Had notify queued its block on q while a member was still in, that block would have run
    // before this empty item.
    RynDispatch_sync(q, [] {});
    EXPECT_EQ(notified.load(), 0);
    RynDispatchGroup_leave(g);
    EXPECT_TRUE(ryn::test::waitUntil([&] { return notified.load() == 1; }));
    // The group is already empty, so the block is queued without any further leave.
    RynDispatchGroup_notify(g, q, [&] { ++notified; });  // already empty: at once
    EXPECT_TRUE(ryn::test::waitUntil([&] { return notified.load() == 2; }));
    RynDispatch_release(q);
    RynDispatch_release(g);
}

TEST(DispatchGroupDeathTest, LeavingMoreOftenThanEnteringAborts) {
    EXPECT_DEATH(
        {
            RynDispatchGroup *g = RynDispatchGroup_create();
            RynDispatchGroup_leave(g);
        },
        "left more often than entered");
}

TEST(DispatchOnce, RunsExactlyOnceAcrossThreads) {
    // The same token is passed by all eight threads.
    static RynDispatchOnce token;
    std::atomic<int> runs{0};
    std::atomic<int> sawDone{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            RynDispatch_once(&token, [&] {
                std::this_thread::yield();
                ++runs;
            });
            // A thread that returned from RynDispatch_once before the block finished could see
            // runs at 0, and sawDone would end below 8.
            if (runs.load() == 1) ++sawDone;  // nobody returns before the work has finished
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(sawDone.load(), 8);
}

TEST(DispatchTime, ClocksAndSpecialValues) {
    RynDispatchTime now = RynDispatch_time(RYN_DISPATCH_TIME_NOW, 0);
    EXPECT_GT(RynDispatch_time(now, 1000), now);
    EXPECT_EQ(RynDispatch_time(RYN_DISPATCH_TIME_FOREVER, 5), RYN_DISPATCH_TIME_FOREVER);
    // Even a huge negative offset from NOW must not produce the NOW value itself.
    EXPECT_NE(RynDispatch_time(RYN_DISPATCH_TIME_NOW, -INT64_MAX), RYN_DISPATCH_TIME_NOW);  // never becomes NOW
    RynDispatchTime wall = RynDispatch_walltime(0);
    EXPECT_GT(RynDispatch_time(wall, 1000), wall);
}

}  // namespace
