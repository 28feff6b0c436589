/*
 * Exercises the queue layer through its public calls: serial queues run items one at a time in
 * submission order, sync waits behind earlier work, and sync onto the caller's own serial queue
 * aborts. Global queues, tried at both priorities, run items side by side and keep starting new
 * work while earlier items block. The main queue runs work only when a thread calls
 * ryn::mainqueue::drain, on that thread. Many tests use an empty RynDispatch_sync as a barrier: it
 * returns only after everything queued before it on a serial queue has run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "RynDispatch.h"
#include "RynTestSupport.h"

namespace {

// Owns one serial queue for the test.
struct SerialQueue {
    RynDispatchQueue *queue;
    // Creates the queue with the given label and releases it on scope exit; work still pending at
    // that point runs anyway, as PendingWorkRunsAfterTheLastRelease checks.
    explicit SerialQueue(const char *label = "test.serial")
        : queue(RynDispatchQueue_create(label, RynDispatchQueueAttribute_serial)) {}
    ~SerialQueue() { RynDispatch_release(queue); }
};

TEST(DispatchSerialQueue, RunsInSubmissionOrderOneAtATime) {
    SerialQueue q;
    // 4 × 500 = 2000 items, submitted from four threads at once.
    constexpr int producers = 4, perProducer = 500;
    // Left unlocked on purpose: if two items ever ran together the vector would race, and
    // maxRunning would show a value above 1.
    std::vector<int> seen;  // only touched on the queue
    std::atomic<int> running{0}, maxRunning{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i)
                RynDispatch_async(q.queue, [&, p, i] {
                    int now = ++running;
                    int expected = maxRunning.load();
                    // Raises maxRunning to now unless it is already at least as high; on failure
                    // compare_exchange_weak reloads expected, so the loop ends once expected >=
                    // now or the exchange succeeds.
                    while (now > expected && !maxRunning.compare_exchange_weak(expected, now)) {
                    }
                    // Encodes producer and index: producer 2, item 7 gives 2 × 500 + 7 = 1007, and
                    // 1007 / 500 recovers producer 2.
                    seen.push_back(p * perProducer + i);
                    --running;
                });
        });
    for (auto &t : threads)
        t.join();
    // Every producer has been joined, so all 2000 items are queued ahead of this empty item; once
    // it returns, seen is complete.
    RynDispatch_sync(q.queue, [] {});

    ASSERT_EQ(seen.size(), size_t(producers * perProducer));
    EXPECT_EQ(maxRunning.load(), 1);
    std::vector<int> last(producers, -1);
    // Producers interleave freely, so only the order within each producer can be checked.
    for (int v : seen) {  // each producer's items keep their order
        int p = v / perProducer;
        EXPECT_GT(v, last[p]);
        last[p] = v;
    }
}

TEST(DispatchSerialQueue, SyncWaitsForEarlierWorkAndRunsBeforeLaterWork) {
    SerialQueue q;
    RynDispatchSemaphore *gate = RynDispatchSemaphore_create(0);
    std::vector<int> order;
    RynDispatch_async(q.queue, [&] {
        RynDispatchSemaphore_wait(gate, RYN_DISPATCH_TIME_FOREVER);
        order.push_back(1);
    });
    // Whenever the gate opens, the sync item is behind the blocked one.
    std::thread opener([&] { RynDispatchSemaphore_signal(gate); });
    // Whether the gate opens before or after this item is queued, the serial queue runs item 1
    // first, so 2 always follows 1.
    RynDispatch_sync(q.queue, [&] { order.push_back(2); });
    opener.join();
    RynDispatch_async(q.queue, [&] { order.push_back(3); });
    // Queued behind item 3, so this sync returns only after 3 has run, giving 1, 2, 3, 4.
    RynDispatch_sync(q.queue, [&] { order.push_back(4); });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    RynDispatch_release(gate);
}

TEST(DispatchSerialQueue, SyncToAnotherQueueWorksFromAnyThread) {
    SerialQueue a("test.a"), b("test.b");
    std::atomic<int> ran{0};
    // From this (non-pool) thread, from a serial queue, and from a global queue.
    RynDispatch_sync(b.queue, [&] { ++ran; });
    // Nested sync: an item running on a holds that queue while it waits for an item on b.
    RynDispatch_sync(a.queue, [&] { RynDispatch_sync(b.queue, [&] { ++ran; }); });
    RynDispatchSemaphore *done = RynDispatchSemaphore_create(0);
    RynDispatch_async(RynDispatch_getGlobalQueue(RynDispatchQueuePriority_default), [&] {
        RynDispatch_sync(b.queue, [&] { ++ran; });
        // Sync onto a global queue from a job already running on a global queue; it must not wait
        // for its own caller to finish.
        RynDispatch_sync(RynDispatch_getGlobalQueue(RynDispatchQueuePriority_high), [&] { ++ran; });
        RynDispatchSemaphore_signal(done);
    });
    EXPECT_EQ(RynDispatchSemaphore_wait(done, RynDispatch_time(RYN_DISPATCH_TIME_NOW, 10 * RYN_NSEC_PER_SEC)), 0);
    // One increment each from the test thread, from queue a, and two from the global job.
    EXPECT_EQ(ran.load(), 4);
    RynDispatch_release(done);
}

TEST(DispatchSerialQueue, ReportsTheCurrentQueue) {
    SerialQueue q;
    RynDispatchQueue *inside = nullptr;
    RynDispatch_sync(q.queue, [&] { inside = RynDispatch_getCurrentQueue(); });
    EXPECT_EQ(inside, q.queue);
    EXPECT_STREQ(RynDispatchQueue_getLabel(q.queue), "test.serial");
    // The test's own thread runs no queue, so null is expected here.
    EXPECT_EQ(RynDispatch_getCurrentQueue(), nullptr);
}

// The regex requires the queue's label and the word "deadlock" in the abort message.
TEST(DispatchSerialQueueDeathTest, SyncOntoItsOwnQueueAbortsInsteadOfHanging) {
    EXPECT_DEATH(
        {
            SerialQueue q("test.self");
            RynDispatch_sync(q.queue, [&] { RynDispatch_sync(q.queue, [] {}); });
        },
        "test.self.*deadlock");
}

TEST(DispatchSerialQueue, PendingWorkRunsAfterTheLastRelease) {
    std::atomic<int> ran{0};
    RynDispatchSemaphore *done = RynDispatchSemaphore_create(0);
    {
        SerialQueue q;
        for (int i = 0; i < 100; ++i)
            RynDispatch_async(q.queue, [&] { ++ran; });
        RynDispatch_async(q.queue, [&] { RynDispatchSemaphore_signal(done); });
    }
    // The signalling item is queued last on a serial queue, so by the time it runs all 100
    // increments have run.
    EXPECT_EQ(RynDispatchSemaphore_wait(done, RynDispatch_time(RYN_DISPATCH_TIME_NOW, 10 * RYN_NSEC_PER_SEC)), 0);
    EXPECT_EQ(ran.load(), 100);
    RynDispatch_release(done);
}

TEST(DispatchSerialQueue, FunctionAndContextForms) {
    SerialQueue q;
    int value = 0;
    RynDispatch_asyncF(q.queue, &value, [](void *c) { *static_cast<int *>(c) += 1; });
    RynDispatch_syncF(q.queue, &value, [](void *c) { *static_cast<int *>(c) *= 10; });
    // Async +1 runs before sync ×10 on the serial queue: (0 + 1) × 10 = 10; the reverse order
    // would give 0 × 10 + 1 = 1.
    EXPECT_EQ(value, 10);
}

class DispatchGlobalQueue : public ::testing::TestWithParam<RynDispatchQueuePriority> {};

// Work that blocks for a long time (on our semaphores, or in calls the pool can't see) must not keep later
// work waiting: a hundred blocked items, then one more that must run.
TEST_P(DispatchGlobalQueue, BlockedWorkDoesNotStarveLaterWork) {
    RynDispatchQueue *global = RynDispatch_getGlobalQueue(GetParam());
    constexpr int blockedCount = 100;
    RynDispatchSemaphore *release = RynDispatchSemaphore_create(0);
    std::mutex mutex;
    std::condition_variable cv;
    bool releaseForeign = false;
    std::atomic<int> started{0}, finished{0};
    for (int i = 0; i < blockedCount; ++i) {
        RynDispatch_async(global, [&, i] {
            ++started;
            // Half the items, 50 in all, block on the dispatch semaphore; the other 50 block on a
            // std::condition_variable.
            if (i % 2 == 0) {
                RynDispatchSemaphore_wait(release, RYN_DISPATCH_TIME_FOREVER);
            } else {  // a wait the pool can't see
                std::unique_lock<std::mutex> lock(mutex);
                cv.wait(lock, [&] { return releaseForeign; });
            }
            ++finished;
        });
    }
    RynDispatchSemaphore *lastRan = RynDispatchSemaphore_create(0);
    // This item is queued behind all 100 blocking ones and must still run within 20 s.
    RynDispatch_async(global, [&] { RynDispatchSemaphore_signal(lastRan); });
    EXPECT_EQ(RynDispatchSemaphore_wait(lastRan, RynDispatch_time(RYN_DISPATCH_TIME_NOW, 20 * RYN_NSEC_PER_SEC)), 0);
    EXPECT_TRUE(ryn::test::waitUntil([&] { return started.load() == blockedCount; }, std::chrono::seconds(20)));

    // One signal for each of the 50 even-numbered waiters.
    for (int i = 0; i < blockedCount / 2; ++i)
        RynDispatchSemaphore_signal(release);
    {
        // The flag is set under the mutex before notify_all, so no odd-numbered waiter can check
        // the predicate, miss the change and then sleep through the notify.
        std::lock_guard<std::mutex> lock(mutex);
        releaseForeign = true;
    }
    cv.notify_all();
    EXPECT_TRUE(ryn::test::waitUntil([&] { return finished.load() == blockedCount; }, std::chrono::seconds(20)));
    RynDispatch_release(lastRan);
    RynDispatch_release(release);
}

TEST_P(DispatchGlobalQueue, RunsWorkConcurrently) {
    RynDispatchQueue *global = RynDispatch_getGlobalQueue(GetParam());
    // Two items that each wait for the other can only finish if they run at the same time.
    RynDispatchSemaphore *a = RynDispatchSemaphore_create(0), *b = RynDispatchSemaphore_create(0);
    RynDispatchGroup *group = RynDispatchGroup_create();
    RynDispatchGroup_enter(group);
    RynDispatchGroup_enter(group);
    RynDispatch_async(global, [&] {
        RynDispatchSemaphore_signal(a);
        RynDispatchSemaphore_wait(b, RYN_DISPATCH_TIME_FOREVER);
        RynDispatchGroup_leave(group);
    });
    RynDispatch_async(global, [&] {
        RynDispatchSemaphore_signal(b);
        RynDispatchSemaphore_wait(a, RYN_DISPATCH_TIME_FOREVER);
        RynDispatchGroup_leave(group);
    });
    EXPECT_EQ(RynDispatchGroup_wait(group, RynDispatch_time(RYN_DISPATCH_TIME_NOW, 10 * RYN_NSEC_PER_SEC)), 0);
    RynDispatch_release(group);
    RynDispatch_release(a);
    RynDispatch_release(b);
}

// Each TEST_P above runs once with the default priority and once with the high priority.
INSTANTIATE_TEST_SUITE_P(Priorities, DispatchGlobalQueue,
                         ::testing::Values(RynDispatchQueuePriority_default, RynDispatchQueuePriority_high));

TEST(DispatchMainQueue, WorkRunsOnlyWhenTheMainThreadDrains) {
    std::atomic<int> ran{0};
    std::thread::id ranOn;
    std::thread producer([&] {
        RynDispatch_async(RynDispatch_getMainQueue(), [&] {
            ranOn = std::this_thread::get_id();
            ++ran;
        });
    });
    producer.join();
    // The producer has joined, yet the item has not run: nothing runs main-queue work until a
    // thread drains it.
    EXPECT_EQ(ran.load(), 0);
    ryn::mainqueue::waitForWork();
    // drain returns how many items it ran: 1 here, and 0 on the second call once the queue is
    // empty.
    EXPECT_EQ(ryn::mainqueue::drain(), 1);
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(ryn::mainqueue::drain(), 0);
}

TEST(DispatchMainQueue, SyncFromAnotherThreadRunsOnTheDrainingThread) {
    std::thread::id ranOn;
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        RynDispatch_sync(RynDispatch_getMainQueue(), [&] { ranOn = std::this_thread::get_id(); });
        returned = true;
        // After this sync returns, the main loop may already be back in waitForWork with nothing
        // queued; the wake lets it return so it can see returned.
        ryn::mainqueue::wake();
    });
    // The test thread drains until the caller's sync has returned, so the sync item runs on this
    // thread.
    while (!returned) {
        ryn::mainqueue::waitForWork();
        ryn::mainqueue::drain();
    }
    caller.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(DispatchMainQueue, WakeBeforeWaitIsNotLost) {
    // The wake is kept until the next waitForWork, so this waitForWork does not block.
    ryn::mainqueue::wake();
    ryn::mainqueue::waitForWork();  // returns at once
    SUCCEED();
}

}  // namespace
