/*
 * Keeps a member count under a mutex. The leave that brings it to zero wakes every waiter and
 * hands the queued notifications to their queues. Each pending notification holds a retain on its
 * queue until it is submitted or the group is destroyed.
 */
#include "DispatchGroup.h"

#include "DispatchQueue.h"
#include "DispatchTime.h"
#include "WorkerPool.h"

RynDispatchGroup::~RynDispatchGroup() {
    for (Notification &n : notifications_)
        n.queue->release();
}

void RynDispatchGroup::enter() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++members_;
}

void RynDispatchGroup::leave() {
    std::vector<Notification> due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (members_ <= 0) ryn::dispatchFatal("group left more often than entered");
        // Only the leave that reaches zero collects the notifications. They are submitted after
        // unlocking, so queue locks are never taken while mutex_ is held.
        if (--members_ > 0) return;
        due.swap(notifications_);
        empty_.notify_all();
    }
    for (Notification &n : due) {
        n.queue->async(n.job);
        n.queue->release();
    }
}

long RynDispatchGroup::wait(RynDispatchTime timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (members_ == 0) return 0;
    // A zero timeout only polls; 1 means members remain.
    if (timeout == RYN_DISPATCH_TIME_NOW) return 1;
    ryn::WorkerPool::willBlock();
    bool emptied;
    if (timeout == RYN_DISPATCH_TIME_FOREVER) {
        empty_.wait(lock, [this] { return members_ == 0; });
        emptied = true;
    } else {
        emptied =
            empty_.wait_until(lock, ryn::toTimePoint(ryn::toMonotonic(timeout)), [this] { return members_ == 0; });
    }
    lock.unlock();
    ryn::WorkerPool::didUnblock();
    return emptied ? 0 : 1;
}

void RynDispatchGroup::notify(RynDispatchQueue *queue, ryn::Job job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // While members remain, the job waits in notifications_; otherwise it is submitted at
        // once, outside the lock.
        if (members_ > 0) {
            queue->retain();
            notifications_.push_back({queue, job});
            return;
        }
    }
    queue->async(job);
}
