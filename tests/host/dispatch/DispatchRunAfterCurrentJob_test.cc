// RynDispatch_asyncFAfterCurrentJob: a job that a global job hands over as it ends runs on that job's thread once
// it has returned; everywhere else it is queued as RynDispatch_asyncF queues it, and a job kept for later never
// waits for a caller that blocks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "RynDispatch.h"

namespace {

constexpr auto deadline = std::chrono::seconds(20);

RynDispatchQueue *defaultQueue() {
    return RynDispatch_getGlobalQueue(RynDispatchQueuePriority_default);
}

RynDispatchQueue *highQueue() {
    return RynDispatch_getGlobalQueue(RynDispatchQueuePriority_high);
}

/// Waits for `semaphore` up to the deadline; true if it was signalled.
bool waitFor(RynDispatchSemaphore *semaphore) {
    return RynDispatchSemaphore_wait(
               semaphore, RynDispatch_time(RYN_DISPATCH_TIME_NOW, 20 * static_cast<int64_t>(RYN_NSEC_PER_SEC))) == 0;
}

/// What the handed-over job saw.
struct Handover {
    RynDispatchQueue *target = nullptr;
    RynDispatchSemaphore *ran = RynDispatchSemaphore_create(0);
    std::atomic<bool> callerReturned{false};
    std::thread::id callerThread;
    std::thread::id runThread;
    bool sawCallerReturned = false;
    RynDispatchQueue *runQueue = nullptr;
    std::atomic<bool> hasRun{false};  ///< for a thread that may not wait on `ran`
    /// Signalled as handOver's last step: a job queued elsewhere may run, and the test go on, before handOver is done
    /// with this record.
    RynDispatchSemaphore *returned = RynDispatchSemaphore_create(0);

    Handover() = default;
    Handover(const Handover &) = delete;
    Handover &operator=(const Handover &) = delete;
    ~Handover() {
        RynDispatch_release(ran);
        RynDispatch_release(returned);
    }

    static void run(void *context) {
        Handover *handover = static_cast<Handover *>(context);
        handover->runThread = std::this_thread::get_id();
        handover->sawCallerReturned = handover->callerReturned.load();
        handover->runQueue = RynDispatch_getCurrentQueue();
        handover->hasRun = true;
        RynDispatchSemaphore_signal(handover->ran);
    }
    /// Hands the job over, then "returns": whatever runs later sees callerReturned.
    static void handOver(void *context) {
        Handover *handover = static_cast<Handover *>(context);
        handover->callerThread = std::this_thread::get_id();
        RynDispatch_asyncFAfterCurrentJob(handover->target, handover, &Handover::run);
        handover->callerReturned = true;
        RynDispatchSemaphore_signal(handover->returned);
    }
};

TEST(DispatchRunAfterCurrentJob, AGlobalJobsHandoverRunsOnItsThreadOnceItHasReturned) {
    for (RynDispatchQueue *queue : {defaultQueue(), highQueue()}) {
        Handover handover;
        handover.target = queue;
        RynDispatch_asyncF(queue, &handover, &Handover::handOver);
        ASSERT_TRUE(waitFor(handover.ran));
        EXPECT_EQ(handover.runThread, handover.callerThread);
        EXPECT_TRUE(handover.sawCallerReturned);
        EXPECT_EQ(handover.runQueue, queue);
    }
}

TEST(DispatchRunAfterCurrentJob, ElsewhereTheJobIsQueuedAsAnAsyncCallQueuesIt) {
    RynDispatchQueue *serial = RynDispatchQueue_create("test.handover.serial", RynDispatchQueueAttribute_serial);
    struct Case {
        const char *caller;
        RynDispatchQueue *callerQueue;  ///< null: the test's own thread
        RynDispatchQueue *target;
    };
    const Case cases[] = {
        {"a thread outside the pool", nullptr, defaultQueue()},
        {"a global job, to a serial queue", defaultQueue(), serial},
        {"a global job, to the other priority", defaultQueue(), highQueue()},
        {"an item of a serial queue", serial, defaultQueue()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caller);
        Handover handover;
        handover.target = c.target;
        if (c.callerQueue)
            RynDispatch_asyncF(c.callerQueue, &handover, &Handover::handOver);
        else
            Handover::handOver(&handover);
        ASSERT_TRUE(waitFor(handover.ran));
        ASSERT_TRUE(waitFor(handover.returned));
        EXPECT_EQ(handover.runQueue, c.target);
    }
    RynDispatch_release(serial);
}

TEST(DispatchRunAfterCurrentJob, AnItemOfASerialQueueDoesntKeepItForTheEndOfTheDrain) {
    // The next item of the queue waits, without any primitive of this layer, for the job handed over by the item
    // before it: kept for after the drain, the job would never run.
    RynDispatchQueue *serial = RynDispatchQueue_create("test.handover.drain", RynDispatchQueueAttribute_serial);
    Handover handover;
    handover.target = defaultQueue();
    std::atomic<bool> sawIt{false};
    RynDispatchSemaphore *nextDone = RynDispatchSemaphore_create(0);
    struct Next {
        Handover *handover;
        std::atomic<bool> *sawIt;
        RynDispatchSemaphore *done;
    } next{&handover, &sawIt, nextDone};
    RynDispatch_asyncF(serial, &handover, &Handover::handOver);
    RynDispatch_asyncF(serial, &next, [](void *context) {
        Next *n = static_cast<Next *>(context);
        auto giveUp = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < giveUp && !n->handover->hasRun)
            std::this_thread::yield();
        *n->sawIt = n->handover->hasRun.load();
        RynDispatchSemaphore_signal(n->done);
    });
    ASSERT_TRUE(waitFor(nextDone));
    EXPECT_TRUE(sawIt.load());
    ASSERT_TRUE(waitFor(handover.ran));
    RynDispatch_release(nextDone);
    RynDispatch_release(serial);
}

TEST(DispatchRunAfterCurrentJob, AKeptJobGoesToTheQueueWhenItsCallerBlocks) {
    // The caller waits for the job it handed over: kept for after the caller, it would never run.
    struct Waiting {
        RynDispatchSemaphore *handedOverRan = RynDispatchSemaphore_create(0);
        RynDispatchSemaphore *callerDone = RynDispatchSemaphore_create(0);
        bool callerSawIt = false;
    } waiting;
    RynDispatch_asyncF(defaultQueue(), &waiting, [](void *context) {
        Waiting *w = static_cast<Waiting *>(context);
        RynDispatch_asyncFAfterCurrentJob(defaultQueue(), w->handedOverRan, [](void *semaphore) {
            RynDispatchSemaphore_signal(static_cast<RynDispatchSemaphore *>(semaphore));
        });
        w->callerSawIt = waitFor(w->handedOverRan);
        RynDispatchSemaphore_signal(w->callerDone);
    });
    ASSERT_TRUE(waitFor(waiting.callerDone));
    EXPECT_TRUE(waiting.callerSawIt);
    RynDispatch_release(waiting.handedOverRan);
    RynDispatch_release(waiting.callerDone);
}

TEST(DispatchRunAfterCurrentJob, ALongRunOfHandoversAllRun) {
    // Each job hands over the next: past the few that run in a row on one thread, they go to the queue.
    struct Run {
        std::atomic<int> left{40};
        RynDispatchSemaphore *done = RynDispatchSemaphore_create(0);
        static void step(void *context) {
            Run *run = static_cast<Run *>(context);
            if (--run->left == 0)
                RynDispatchSemaphore_signal(run->done);
            else
                RynDispatch_asyncFAfterCurrentJob(defaultQueue(), run, &Run::step);
        }
    } run;
    RynDispatch_asyncF(defaultQueue(), &run, &Run::step);
    ASSERT_TRUE(waitFor(run.done));
    EXPECT_EQ(run.left.load(), 0);
    RynDispatch_release(run.done);
}

}  // namespace
