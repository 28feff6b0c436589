#include "DispatchQueue.h"

#include <algorithm>
#include <string>
#include <vector>

#include "WorkerPool.h"

namespace ryn {

/// A sync caller waiting for a serial queue to reach its turn, or for the main thread to run its work.
struct SyncWaiter {
    // Guards `go`.
    std::mutex mutex;
    std::condition_variable cv;
    bool go = false;

    void signal() {
        std::lock_guard<std::mutex> lock(mutex);
        go = true;
        cv.notify_one();
    }
    void wait() {
        WorkerPool::willBlock();
        {
            std::unique_lock<std::mutex> lock(mutex);
            cv.wait(lock, [this] { return go; });
        }
        WorkerPool::didUnblock();
    }
};

namespace {

// The serial (or main) queues whose work this thread is running, innermost last.
thread_local std::vector<RynDispatchQueue *> heldQueues;

struct HeldScope {
    explicit HeldScope(RynDispatchQueue *queue) { heldQueues.push_back(queue); }
    ~HeldScope() { heldQueues.pop_back(); }
};

bool isHeldByThisThread(RynDispatchQueue *queue) {
    return std::find(heldQueues.begin(), heldQueues.end(), queue) != heldQueues.end();
}

[[noreturn]] void deadlockFatal(const std::string &label) {
    std::string message = "sync onto queue \"" + label + "\" from work running on it would deadlock";
    dispatchFatal(message.c_str());
}

struct MainSync {
    Job job;
    SyncWaiter waiter;
};

void runMainSync(void *context) {
    auto *sync = static_cast<MainSync *>(context);
    sync->job.run();
    sync->waiter.signal();
}

}  // namespace

RynDispatchQueue *currentHeldQueue() {
    return heldQueues.empty() ? nullptr : heldQueues.back();
}

}  // namespace ryn

using ryn::Job;
using ryn::WorkerPool;

void RynDispatchQueue::runHeld(const Job &job) {
    ryn::HeldScope scope(this);
    job.run();
}

void RynDispatchQueue::async(Job job) {
    switch (kind) {
        case Kind::global:
            WorkerPool::shared().submit(job, highPriority);
            return;
        case Kind::main: {
            std::lock_guard<std::mutex> lock(mutex_);
            items_.push_back({job, nullptr});
            mainWork_.notify_one();
            return;
        }
        case Kind::serial:
            break;
    }
    bool mustSchedule;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back({job, nullptr});
        // Invariant: a queue with items is owned, so whoever owns it will reach this one.
        mustSchedule = !owned_;
        owned_ = true;
    }
    if (mustSchedule) {
        retain();  // the drain job's reference
        WorkerPool::shared().submit({&RynDispatchQueue::drain, this}, highPriority);
    }
}

void RynDispatchQueue::drain(void *queue) {
    static_cast<RynDispatchQueue *>(queue)->drainSerial();
}

void RynDispatchQueue::drainSerial() {
    for (;;) {
        Item item;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (items_.empty()) {
                owned_ = false;
                break;
            }
            item = items_.front();
            items_.pop_front();
        }
        if (item.waiter) {
            // The sync caller takes the queue over, with this drain job's reference.
            item.waiter->signal();
            return;
        }
        runHeld(item.job);
    }
    release();
}

void RynDispatchQueue::sync(Job job) {
    switch (kind) {
        case Kind::global:
            // Concurrent queue: the caller's thread runs the work, as any pool thread would.
            job.run();
            return;
        case Kind::main: {
            if (ryn::isHeldByThisThread(this)) ryn::deadlockFatal(label);
            ryn::MainSync sync{job, {}};
            async({&ryn::runMainSync, &sync});
            sync.waiter.wait();
            return;
        }
        case Kind::serial:
            break;
    }
    if (ryn::isHeldByThisThread(this)) ryn::deadlockFatal(label);
    ryn::SyncWaiter waiter;
    bool mustWait;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        mustWait = owned_;
        if (mustWait)
            items_.push_back({Job{}, &waiter});
        else
            owned_ = true;
    }
    if (mustWait)
        waiter.wait();  // returns owning the queue and the drain job's reference
    else
        retain();
    runHeld(job);

    bool more;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        more = !items_.empty();
        if (!more) owned_ = false;
    }
    if (more)
        WorkerPool::shared().submit({&RynDispatchQueue::drain, this}, highPriority);  // the reference goes with it
    else
        release();
}

int RynDispatchQueue::drainMain() {
    size_t pending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending = items_.size();
    }
    int ran = 0;
    // Only what was queued on entry: work that queues more work must not keep this call from returning.
    for (; pending > 0; --pending) {
        Item item;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (items_.empty()) break;
            item = items_.front();
            items_.pop_front();
        }
        runHeld(item.job);
        ++ran;
    }
    return ran;
}

void RynDispatchQueue::waitForMainWork() {
    std::unique_lock<std::mutex> lock(mutex_);
    mainWork_.wait(lock, [this] { return !items_.empty() || wakeRequested_; });
    wakeRequested_ = false;
}

void RynDispatchQueue::wakeMain() {
    std::lock_guard<std::mutex> lock(mutex_);
    wakeRequested_ = true;
    mainWork_.notify_all();
}
