// RynDispatch_asyncFEach: each job runs once on its own queue, a serial queue's jobs in the order given, whatever
// mix of queues the array holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "RynDispatch.h"

namespace {

/// One job's record: which job it is and the queue it should run on.
struct Mark {
    // Position of the job in the array handed to RynDispatch_asyncFEach; the sorted record must
    // read 0, 1, 2 and so on, each number once.
    int index;
    RynDispatchQueue *expectedQueue;
    // Shared by every job of one case; each record call writes into it under its mutex.
    struct Seen *seen;
};

/// What the jobs saw; guarded by `mutex`.
struct Seen {
    std::mutex mutex;
    std::vector<int> order;
    int onWrongQueue = 0;
    // Counts finished jobs: each record call signals once, and the test waits once per job.
    RynDispatchSemaphore *done = RynDispatchSemaphore_create(0);
    ~Seen() { RynDispatch_release(done); }
};

// The queue check runs before the lock is taken, so the job reports the queue it was actually
// running on, not one seen while waiting for the lock.
void record(void *context) {
    Mark *mark = static_cast<Mark *>(context);
    bool right = RynDispatch_getCurrentQueue() == mark->expectedQueue;
    {
        std::lock_guard<std::mutex> lock(mark->seen->mutex);
        mark->seen->order.push_back(mark->index);
        if (!right) ++mark->seen->onWrongQueue;
    }
    RynDispatchSemaphore_signal(mark->seen->done);
}

TEST(DispatchAsyncEach, EveryJobRunsOnceOnItsQueueAndASerialQueuesInOrder) {
    RynDispatchQueue *serial = RynDispatchQueue_create("test.each.serial", RynDispatchQueueAttribute_serial);
    RynDispatchQueue *normal = RynDispatch_getGlobalQueue(RynDispatchQueuePriority_default);
    RynDispatchQueue *high = RynDispatch_getGlobalQueue(RynDispatchQueuePriority_high);
    struct Case {
        const char *name;
        std::vector<RynDispatchQueue *> queues;
    };
    // "none" hands over a count of zero and waits for nothing; "serial among global" puts the
    // serial queue at indices 0, 2, 5 and 7.
    const Case cases[] = {
        {"none", {}},
        {"one global job", {normal}},
        {"a run on one global queue", {normal, normal, normal, normal, normal}},
        {"global queues mixed", {normal, high, high, normal, high}},
        {"serial among global", {serial, normal, serial, normal, normal, serial, high, serial}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        std::vector<Mark> marks;
        for (size_t i = 0; i < c.queues.size(); ++i)
            marks.push_back({static_cast<int>(i), c.queues[i], &seen});
        // Built only after marks is complete: a push_back into marks after taking &mark could
        // reallocate it and leave work pointing at freed records.
        std::vector<RynDispatchWork> work;
        for (Mark &mark : marks)
            work.push_back({mark.expectedQueue, &mark, &record});
        RynDispatch_asyncFEach(work.data(), static_cast<unsigned int>(work.size()));
        // One wait per job, each with a 20 s deadline; a zero return means a signal was taken.
        for (size_t i = 0; i < work.size(); ++i)
            ASSERT_EQ(
                RynDispatchSemaphore_wait(
                    seen.done, RynDispatch_time(RYN_DISPATCH_TIME_NOW, 20 * static_cast<int64_t>(RYN_NSEC_PER_SEC))),
                0);
        std::lock_guard<std::mutex> lock(seen.mutex);
        EXPECT_EQ(seen.onWrongQueue, 0);
        // Sorting then comparing with 0..n-1 proves each job ran exactly once: a seen order of {2,
        // 0, 1} sorts to {0, 1, 2} and passes, while {0, 0, 2} fails at the second entry.
        std::vector<int> sorted = seen.order;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 0; i < sorted.size(); ++i)
            EXPECT_EQ(sorted[i], static_cast<int>(i));
        EXPECT_EQ(sorted.size(), work.size());
        // Keeps only the serial queue's jobs in the order they ran; for the last case that must
        // come out as 0, 2, 5, 7.
        std::vector<int> serialOrder;
        for (int index : seen.order)
            if (c.queues[index] == serial) serialOrder.push_back(index);
        EXPECT_TRUE(std::is_sorted(serialOrder.begin(), serialOrder.end()));
    }
    RynDispatch_release(serial);
}

}  // namespace
