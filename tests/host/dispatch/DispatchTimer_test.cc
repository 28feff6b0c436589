/*
 * Checks the dispatch timer against real time: repeating and one-shot firing, re-arming from the
 * handler's queue, a cancel that waits for a running handler, and RynDispatch_after. Handlers
 * count firings in atomics. The test thread polls those atomics with ryn::test::waitUntil, or
 * reads them after a plain sleep where a rate is measured. Each test sets the handlers and the
 * schedule before resuming the timer. One test counts the process's voluntary context switches to
 * see that a blocked handler doesn't keep the timer thread waking.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "RynDispatch.h"
#include "RynTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Owns one timer created on the given queue and releases it when the scope ends; the queue stays
// the caller's to release.
struct Timer {
    RynDispatchQueue *queue;
    RynDispatchTimer *timer;
    explicit Timer(RynDispatchQueue *q) : queue(q), timer(RynDispatchTimer_create(q, true)) {}
    ~Timer() { RynDispatch_release(timer); }
};

TEST(DispatchTimer, OneMillisecondTimerFiresAboutEveryMillisecondAndReArms) {
    RynDispatchQueue *q = RynDispatchQueue_create("test.timer", RynDispatchQueueAttribute_serial);
    Timer t(q);
    std::atomic<int> fired{0};
    RynDispatchTimer_setEventHandler(t.timer, [&] { ++fired; });
    RynDispatchTimer_setTimer(t.timer, RynDispatch_walltime(0), RYN_NSEC_PER_MSEC, RYN_NSEC_PER_MSEC);
    RynDispatchTimer_resume(t.timer);

    auto start = Clock::now();
    // The handler runs on the serial queue, so the test only polls the atomic; ASSERT ends the
    // test if 100 firings don't come within 10 seconds.
    ASSERT_TRUE(ryn::test::waitUntil([&] { return fired.load() >= 100; }, std::chrono::seconds(10)));
    auto elapsed = Clock::now() - start;
    // 100 firings at 1 ms each can't take less than ~99 ms; allow a loaded machine a generous upper bound.
    EXPECT_GE(elapsed, milliseconds(95));
    EXPECT_LT(elapsed, milliseconds(3000));

    // Re-armed from its own handler's queue: first firing now, then every 500 ms.
    RynDispatch_sync(q, [&] {
        // Calling setTimer inside RynDispatch_sync on q makes it run between handler runs on that
        // serial queue, never during one.
        RynDispatchTimer_setTimer(t.timer, RynDispatch_walltime(0), 500 * RYN_NSEC_PER_MSEC, 10 * RYN_NSEC_PER_MSEC);
    });
    int afterRearm = fired.load();
    std::this_thread::sleep_for(milliseconds(300));  // measuring a rate, not synchronising
    // 300 ms is shorter than the 500 ms period, so only the immediate first firing is due; the
    // bound of 2 leaves room for one more.
    EXPECT_LE(fired.load() - afterRearm, 2);

    RynDispatchSemaphore *canceled = RynDispatchSemaphore_create(0);
    RynDispatchTimer_setCancelHandler(t.timer, [&] { RynDispatchSemaphore_signal(canceled); });
    RynDispatchTimer_cancel(t.timer);
    EXPECT_EQ(RynDispatchSemaphore_wait(canceled, RynDispatch_time(RYN_DISPATCH_TIME_NOW, 5 * RYN_NSEC_PER_SEC)), 0);
    RynDispatch_release(canceled);
    RynDispatch_release(q);
}

TEST(DispatchTimer, CancelHandlerRunsOnceAfterTheLastEventHandlerReturned) {
    // A global queue rather than a serial one of the test's own: `concurrent` then checks that
    // handler runs never overlap, whatever the queue would allow.
    RynDispatchQueue *global = RynDispatch_getGlobalQueue(RynDispatchQueuePriority_high);
    Timer t(global);
    RynDispatchSemaphore *inHandler = RynDispatchSemaphore_create(0);
    RynDispatchSemaphore *releaseHandler = RynDispatchSemaphore_create(0);
    std::atomic<bool> handlerRunning{false};
    std::atomic<int> cancels{0}, concurrent{0}, events{0};
    std::atomic<bool> cancelSawHandlerRunning{false};
    RynDispatchTimer_setEventHandler(t.timer, [&] {
        // exchange returns the previous flag, so finding it already true means another run of the
        // handler had not yet finished.
        if (handlerRunning.exchange(true)) ++concurrent;
        // Only the first run blocks: it signals inHandler, then waits for releaseHandler, which
        // keeps the timer busy while it is canceled.
        if (++events == 1) {
            RynDispatchSemaphore_signal(inHandler);
            RynDispatchSemaphore_wait(releaseHandler, RYN_DISPATCH_TIME_FOREVER);
        }
        handlerRunning = false;
    });
    RynDispatchTimer_setCancelHandler(t.timer, [&] {
        if (handlerRunning) cancelSawHandlerRunning = true;
        ++cancels;
    });
    // Starts now and repeats every millisecond, so about 20 deadlines pass during the 20 ms sleep
    // below.
    RynDispatchTimer_setTimer(t.timer, RYN_DISPATCH_TIME_NOW, RYN_NSEC_PER_MSEC, 0);
    RynDispatchTimer_resume(t.timer);

    ASSERT_EQ(RynDispatchSemaphore_wait(inHandler, RynDispatch_time(RYN_DISPATCH_TIME_NOW, 5 * RYN_NSEC_PER_SEC)), 0);
    std::this_thread::sleep_for(milliseconds(20));  // let the timer come due many times while the handler blocks
    RynDispatchTimer_cancel(t.timer);
    RynDispatchTimer_cancel(t.timer);  // a second cancel does nothing
    EXPECT_TRUE(RynDispatchTimer_isCanceled(t.timer));
    EXPECT_EQ(cancels.load(), 0);  // the handler is still running
    RynDispatchSemaphore_signal(releaseHandler);

    ASSERT_TRUE(ryn::test::waitUntil([&] { return cancels.load() == 1; }));
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(cancels.load(), 1);
    EXPECT_EQ(events.load(), 1);  // the firings during the blocked handler merged and were dropped by cancel
    EXPECT_EQ(concurrent.load(), 0);
    EXPECT_FALSE(cancelSawHandlerRunning);
    RynDispatch_release(inHandler);
    RynDispatch_release(releaseHandler);
}

/// Context switches this process has made by waiting so far.
long voluntarySwitches() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // ru_nvcsw counts every thread of the process, the test thread's own sleep included, hence the
    // margin in the check below.
    return usage.ru_nvcsw;
}

// A listener-like handler that waits long on a millisecond timer: the timer thread doesn't wake every millisecond
// meanwhile (a waiting control listener cost a thousand wake-ups a second), and the timer goes on once it returns.
TEST(DispatchTimer, ARepeatingTimerRestsWhileItsHandlerWaitsAndGoesOnAfter) {
    RynDispatchQueue *q = RynDispatchQueue_create("test.resting", RynDispatchQueueAttribute_serial);
    Timer t(q);
    RynDispatchSemaphore *inHandler = RynDispatchSemaphore_create(0);
    RynDispatchSemaphore *releaseHandler = RynDispatchSemaphore_create(0);
    std::atomic<int> events{0};
    RynDispatchTimer_setEventHandler(t.timer, [&] {
        if (++events == 1) {
            RynDispatchSemaphore_signal(inHandler);
            RynDispatchSemaphore_wait(releaseHandler, RYN_DISPATCH_TIME_FOREVER);
        }
    });
    RynDispatchTimer_setTimer(t.timer, RYN_DISPATCH_TIME_NOW, RYN_NSEC_PER_MSEC, 0);
    RynDispatchTimer_resume(t.timer);
    ASSERT_EQ(RynDispatchSemaphore_wait(inHandler, RynDispatch_time(RYN_DISPATCH_TIME_NOW, 5 * RYN_NSEC_PER_SEC)), 0);

    long before = voluntarySwitches();
    std::this_thread::sleep_for(milliseconds(200));  // 200 deadlines pass while the handler waits
    long during = voluntarySwitches() - before;
    // A wake-up per deadline would give about 200 switches in these 200 ms; under 40 leaves room
    // for the sleeping test thread and other threads.
    EXPECT_LT(during, 40) << "the timer thread woke for firings that could only merge";

    RynDispatchSemaphore_signal(releaseHandler);
    EXPECT_TRUE(ryn::test::waitUntil([&] { return events.load() >= 10; }, std::chrono::seconds(10)));
    RynDispatchTimer_cancel(t.timer);
    // An empty sync on the serial queue returns only after what is already queued there has run,
    // so no handler touches the semaphores or `events` once the test returns.
    RynDispatch_sync(q, [] {});
    RynDispatch_release(inHandler);
    RynDispatch_release(releaseHandler);
    RynDispatch_release(q);
}

TEST(DispatchTimer, OneShotTimerAndCancelBeforeFiring) {
    RynDispatchQueue *q = RynDispatchQueue_create("test.oneshot", RynDispatchQueueAttribute_serial);
    {
        Timer t(q);
        std::atomic<int> fired{0};
        RynDispatchTimer_setEventHandler(t.timer, [&] { ++fired; });
        // An interval of RYN_DISPATCH_TIME_FOREVER makes the timer fire once, 5 ms from now; the
        // check 20 ms after that firing confirms there is no repeat.
        RynDispatchTimer_setTimer(t.timer, RynDispatch_time(RYN_DISPATCH_TIME_NOW, 5 * RYN_NSEC_PER_MSEC),
                                  RYN_DISPATCH_TIME_FOREVER, 0);
        RynDispatchTimer_resume(t.timer);
        ASSERT_TRUE(ryn::test::waitUntil([&] { return fired.load() == 1; }));
        std::this_thread::sleep_for(milliseconds(20));
        EXPECT_EQ(fired.load(), 1);
    }
    {
        Timer t(q);
        std::atomic<int> fired{0}, canceled{0};
        RynDispatchTimer_setEventHandler(t.timer, [&] { ++fired; });
        RynDispatchTimer_setCancelHandler(t.timer, [&] { ++canceled; });
        // Due 60 s from now and canceled right after resume, so the cancel handler must run
        // without any event having fired.
        RynDispatchTimer_setTimer(t.timer, RynDispatch_time(RYN_DISPATCH_TIME_NOW, 60 * RYN_NSEC_PER_SEC), 0, 0);
        RynDispatchTimer_resume(t.timer);
        RynDispatchTimer_cancel(t.timer);
        ASSERT_TRUE(ryn::test::waitUntil([&] { return canceled.load() == 1; }));
        EXPECT_EQ(fired.load(), 0);
    }
    RynDispatch_release(q);
}

TEST(DispatchAfter, RunsOnTheQueueOnceTheTimeHasCome) {
    RynDispatchQueue *q = RynDispatchQueue_create("test.after", RynDispatchQueueAttribute_serial);
    std::atomic<RynDispatchQueue *> ranOn{nullptr};
    auto start = Clock::now();
    std::atomic<Clock::time_point> ranAt{};
    RynDispatch_after(RynDispatch_time(RYN_DISPATCH_TIME_NOW, 30 * RYN_NSEC_PER_MSEC), q, [&] {
        ranAt = Clock::now();
        ranOn = RynDispatch_getCurrentQueue();
    });
    RynDispatch_release(q);  // the pending work keeps the queue alive
    ASSERT_TRUE(ryn::test::waitUntil([&] { return ranOn.load() != nullptr; }));
    // Checks against 25 ms rather than the 30 ms requested, leaving slack for where `start` was
    // taken.
    EXPECT_GE(ranAt.load() - start, milliseconds(25));
}

}  // namespace
