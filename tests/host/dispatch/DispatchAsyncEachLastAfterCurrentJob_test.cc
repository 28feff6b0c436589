// RynDispatch_asyncFEachLastAfterCurrentJob: a global job that hands over a run of jobs as it ends keeps the last
// to run on its thread once it has returned, and the others run on their queues; where nothing can be kept, every
// job of the run still runs once on its own queue.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "RynDispatch.h"

namespace {

RynDispatchQueue *defaultQueue() {
    return RynDispatch_getGlobalQueue(RynDispatchQueuePriority_default);
}

/// Waits for `semaphore` up to 20 seconds; true if it was signalled.
bool waitFor(RynDispatchSemaphore *semaphore) {
    return RynDispatchSemaphore_wait(
               semaphore, RynDispatch_time(RYN_DISPATCH_TIME_NOW, 20 * static_cast<int64_t>(RYN_NSEC_PER_SEC))) == 0;
}

struct HandedRun;

/// One job of the run.
struct Mark {
    HandedRun *run;
    int index;
    RynDispatchQueue *queue;
};

/// A run of jobs handed over by one caller, and what they saw.
struct HandedRun {
    std::vector<Mark> marks;
    std::thread::id callerThread;
    std::atomic<bool> callerReturned{false};
    RynDispatchSemaphore *done = RynDispatchSemaphore_create(0);
    RynDispatchSemaphore *callerDone = RynDispatchSemaphore_create(0);
    std::mutex mutex;  ///< guards the members below
    std::vector<int> ran;
    int onWrongQueue = 0;
    bool lastOnCallerThread = false;
    bool lastSawCallerReturned = false;

    HandedRun() = default;
    HandedRun(const HandedRun &) = delete;
    HandedRun &operator=(const HandedRun &) = delete;
    ~HandedRun() {
        RynDispatch_release(done);
        RynDispatch_release(callerDone);
    }

    static void job(void *context) {
        Mark *mark = static_cast<Mark *>(context);
        HandedRun *run = mark->run;
        {
            std::lock_guard<std::mutex> lock(run->mutex);
            run->ran.push_back(mark->index);
            if (RynDispatch_getCurrentQueue() != mark->queue) ++run->onWrongQueue;
            if (mark->index + 1 == static_cast<int>(run->marks.size())) {
                run->lastOnCallerThread = std::this_thread::get_id() == run->callerThread;
                run->lastSawCallerReturned = run->callerReturned.load();
            }
        }
        RynDispatchSemaphore_signal(run->done);
    }

    /// Hands the run over, then "returns"; touches nothing of the run after signalling callerDone.
    static void handOver(void *context) {
        HandedRun *run = static_cast<HandedRun *>(context);
        run->callerThread = std::this_thread::get_id();
        std::vector<RynDispatchWork> work;
        for (Mark &mark : run->marks)
            work.push_back({mark.queue, &mark, &HandedRun::job});
        RynDispatch_asyncFEachLastAfterCurrentJob(work.data(), static_cast<unsigned int>(work.size()));
        run->callerReturned = true;
        RynDispatchSemaphore_signal(run->callerDone);
    }

    void prepare(const std::vector<RynDispatchQueue *> &queues) {
        for (size_t i = 0; i < queues.size(); ++i)
            marks.push_back({this, static_cast<int>(i), queues[i]});
    }
    /// Whether the caller and every job of the run have run.
    bool allRan() {
        if (!waitFor(callerDone)) return false;
        for (size_t i = 0; i < marks.size(); ++i)
            if (!waitFor(done)) return false;
        return true;
    }
};

TEST(DispatchAsyncEachLastAfterCurrentJob, AGlobalJobKeepsTheLastForItsThreadAndQueuesTheOthers) {
    HandedRun run;
    run.prepare({defaultQueue(), defaultQueue(), defaultQueue()});
    RynDispatch_asyncF(defaultQueue(), &run, &HandedRun::handOver);
    ASSERT_TRUE(run.allRan());
    std::lock_guard<std::mutex> lock(run.mutex);
    EXPECT_EQ(run.ran.size(), 3u);
    EXPECT_EQ(run.onWrongQueue, 0);
    EXPECT_TRUE(run.lastOnCallerThread);
    EXPECT_TRUE(run.lastSawCallerReturned) << "the kept job runs only once its caller has returned";
}

TEST(DispatchAsyncEachLastAfterCurrentJob, WhereNothingCanBeKeptEveryJobRunsOnItsQueue) {
    RynDispatchQueue *serial = RynDispatchQueue_create("test.eachlast.serial", RynDispatchQueueAttribute_serial);
    RynDispatchQueue *high = RynDispatch_getGlobalQueue(RynDispatchQueuePriority_high);
    struct Case {
        const char *name;
        RynDispatchQueue *callerQueue;  ///< null: the test's own thread
        std::vector<RynDispatchQueue *> queues;
    };
    const Case cases[] = {
        {"a thread outside the pool", nullptr, {defaultQueue(), defaultQueue()}},
        {"an item of a serial queue", serial, {defaultQueue(), defaultQueue(), defaultQueue()}},
        {"the last for a serial queue", defaultQueue(), {defaultQueue(), serial}},
        {"the last for the other priority", defaultQueue(), {defaultQueue(), high}},
        {"one job", defaultQueue(), {serial}},
        {"none", defaultQueue(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HandedRun run;
        run.prepare(c.queues);
        if (c.callerQueue) {
            RynDispatch_asyncF(c.callerQueue, &run, &HandedRun::handOver);
        } else {
            HandedRun::handOver(&run);
        }
        ASSERT_TRUE(run.allRan());
        std::lock_guard<std::mutex> lock(run.mutex);
        EXPECT_EQ(run.ran.size(), c.queues.size());
        EXPECT_EQ(run.onWrongQueue, 0);
    }
    RynDispatch_release(serial);
}

}  // namespace
