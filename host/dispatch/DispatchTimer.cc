/*
 * Implements timer sources and the single thread that fires them. Each timer's own mutex guards
 * its schedule and handler state. The TimerThread mutex guards a multimap of deadlines and every
 * timer's armed_ and position_, and it is taken before any timer's mutex. The thread takes due
 * entries off the map under its lock, then fires them unlocked: fire() queues runEventHandler on
 * the timer's queue, and when the handler returns, that job re-arms a resting repeating timer and
 * runs a pending cancel handler. Each map entry and each queued handler job holds one reference on
 * the timer.
 */
#include "DispatchTimer.h"

#include <thread>
#include <vector>

#include "DispatchQueue.h"
#include "DispatchTime.h"

RynDispatchTimer::RynDispatchTimer(RynDispatchQueue *queue, bool) : queue_(queue) {
    queue_->retain();
}

RynDispatchTimer::~RynDispatchTimer() {
    queue_->release();
}

void RynDispatchTimer::setTimer(RynDispatchTime start, uint64_t interval) {
    uint64_t deadline = ryn::toMonotonic(start);
    // An interval of 0 would be a divisor both in nextOnSchedule and in the timer thread's skip
    // step, so 1 ns is the shortest period.
    if (interval == 0) interval = 1;
    bool arm;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        startMonotonic_ = deadline;
        interval_ = interval;
        hasSchedule_ = true;
        resting_ = false;  // armed here: the handler's return has nothing to re-arm
        // Only a resumed timer that isn't cancelled goes on the timer thread now; otherwise
        // resume() arms it later from the stored schedule.
        arm = resumed_ && !canceled_;
    }
    // Called after the timer's lock is released, because the timer thread's mutex must never be
    // taken after a timer's own.
    if (arm) ryn::TimerThread::shared().arm(this, deadline, interval);
}

void RynDispatchTimer::setEventHandler(std::function<void()> handler) {
    // The handler is shared so runEventHandler can take a reference under the lock and call it
    // unlocked, even if a new handler replaces it meanwhile; an empty function is stored as null.
    auto shared = handler ? std::make_shared<std::function<void()>>(std::move(handler)) : nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    eventHandler_ = std::move(shared);
}

void RynDispatchTimer::setCancelHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelHandler_ = std::move(handler);
}

void RynDispatchTimer::resume() {
    uint64_t deadline, interval;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A second resume does nothing.
        if (resumed_) return;
        resumed_ = true;
        if (!hasSchedule_ || canceled_) return;
        deadline = startMonotonic_;
        interval = interval_;
    }
    ryn::TimerThread::shared().arm(this, deadline, interval);
}

void RynDispatchTimer::cancel() {
    bool submitCancelHandler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (canceled_) return;
        canceled_ = true;
        // With an event handler queued or running, that job runs the cancel handler when it is done.
        submitCancelHandler = !handlerQueued_;
        // Marked now, so runEventHandler's check won't run the cancel handler a second time.
        if (submitCancelHandler) cancelHandlerRan_ = true;
    }
    // Drops any armed entry. A firing the thread has already taken off the map then finds
    // canceled_ set in fire() and queues nothing.
    ryn::TimerThread::shared().disarm(this);
    if (submitCancelHandler) {
        // This reference belongs to the queued job; runCancelHandler releases it.
        retain();
        queue_->async({&RynDispatchTimer::runCancelHandler, this});
    }
}

bool RynDispatchTimer::isCanceled() {
    std::lock_guard<std::mutex> lock(mutex_);
    return canceled_;
}

bool RynDispatchTimer::fire() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (canceled_) return false;
        if (handlerQueued_) {
            // Merged into the queued handler; a repeating timer rests until that returns.
            resting_ = interval_ != UINT64_MAX;
            return false;
        }
        // Set before submitting, so firings that come until the handler returns merge into this
        // one.
        handlerQueued_ = true;
    }
    // This reference belongs to the queued job; it is released at the end of runEventHandler.
    retain();
    queue_->async({&RynDispatchTimer::runEventHandler, this});
    return true;
}

namespace {

/// The first deadline of the schedule (`start`, then every `interval`) after `now`.
uint64_t nextOnSchedule(uint64_t start, uint64_t interval, uint64_t now) {
    if (now < start) return start;
    // Example: start 100, interval 30, now 175 gives 100 + (75 / 30 + 1) * 30 = 190. When now
    // equals start, the result is start + interval.
    return start + ((now - start) / interval + 1) * interval;
}

}  // namespace

void RynDispatchTimer::runEventHandler(void *context) {
    auto *timer = static_cast<RynDispatchTimer *>(context);
    std::shared_ptr<std::function<void()>> handler;
    {
        std::lock_guard<std::mutex> lock(timer->mutex_);
        // After a cancel, the handler is skipped, but the bookkeeping below still runs.
        if (!timer->canceled_) handler = timer->eventHandler_;
    }
    if (handler) (*handler)();
    bool runCancel, rearm;
    uint64_t start, interval;
    {
        std::lock_guard<std::mutex> lock(timer->mutex_);
        timer->handlerQueued_ = false;
        // A cancel that came while this job was queued or running left the cancel handler to this
        // job.
        runCancel = timer->canceled_ && !timer->cancelHandlerRan_;
        if (runCancel) timer->cancelHandlerRan_ = true;
        rearm = timer->resting_ && !timer->canceled_;
        timer->resting_ = false;
        start = timer->startMonotonic_;
        interval = timer->interval_;
    }
    // armUnlessArmed, so that a setTimer made during the handler keeps its new schedule.
    if (rearm)
        ryn::TimerThread::shared().armUnlessArmed(timer, nextOnSchedule(start, interval, ryn::monotonicNow()),
                                                  interval);
    if (runCancel) {
        // Balances the release at the end of runCancelHandler; the release below drops this job's
        // own reference.
        timer->retain();
        runCancelHandler(timer);  // already on the timer's queue, right after the last event handler
    }
    timer->release();
}

void RynDispatchTimer::runCancelHandler(void *context) {
    auto *timer = static_cast<RynDispatchTimer *>(context);
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(timer->mutex_);
        // Swapping the handler out makes it run once and leaves the timer holding none.
        handler.swap(timer->cancelHandler_);
        timer->eventHandler_.reset();  // handlers often hold references that must go now
    }
    if (handler) handler();
    timer->release();
}

namespace ryn {

TimerThread &TimerThread::shared() {
    // Never destroyed: timers may be armed until the process exits.
    static TimerThread *thread = new TimerThread;
    return *thread;
}

TimerThread::TimerThread() {
    // The thread is detached and the object is never destroyed, so `this` stays valid for the
    // thread's life.
    std::thread([this] { run(); }).detach();
}

void TimerThread::insertLocked(uint64_t deadline, TimerEntry entry) {
    // Equal deadlines coexist in the multimap. The iterator stays valid until its entry is erased,
    // which lets arm and disarm remove it directly.
    auto position = entries_.emplace(deadline, entry);
    if (entry.timer) {
        entry.timer->armed_ = true;
        entry.timer->position_ = position;
    }
    // Only a new earliest entry can shorten the thread's sleep, so the thread is woken only then.
    if (position == entries_.begin()) changed_.notify_one();
}

void TimerThread::arm(RynDispatchTimer *timer, uint64_t deadline, uint64_t interval) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (timer->armed_)
        entries_.erase(timer->position_);  // its reference moves to the new entry
    else
        timer->retain();
    insertLocked(deadline, {timer, interval, nullptr, {}});
}

void TimerThread::armUnlessArmed(RynDispatchTimer *timer, uint64_t deadline, uint64_t interval) {
    std::lock_guard<std::mutex> lock(mutex_);
    // arm() ran meanwhile; its newer schedule wins.
    if (timer->armed_) return;
    {
        // A cancel after the firing mustn't be undone (the one place that takes a timer's lock inside this one).
        std::lock_guard<std::mutex> timerLock(timer->mutex_);
        if (timer->canceled_) return;
    }
    timer->retain();
    insertLocked(deadline, {timer, interval, nullptr, {}});
}

void TimerThread::disarm(RynDispatchTimer *timer) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!timer->armed_) return;
        entries_.erase(timer->position_);
        timer->armed_ = false;
    }
    // Drops the reference the armed entry held.
    timer->release();
}

void TimerThread::after(uint64_t deadline, RynDispatchQueue *queue, Job job) {
    // The entry's reference to the queue; run() releases it after submitting the job.
    queue->retain();
    std::lock_guard<std::mutex> lock(mutex_);
    insertLocked(deadline, {nullptr, UINT64_MAX, queue, job});
}

void TimerThread::run() {
    struct Due {
        TimerEntry entry;
        uint64_t next;  // a repeating timer's next deadline
    };
    std::vector<Due> due;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (entries_.empty()) {
            // Sleeps with no deadline until insertLocked adds the first entry.
            changed_.wait(lock);
            continue;
        }
        uint64_t now = monotonicNow();
        uint64_t earliest = entries_.begin()->first;
        if (earliest > now) {
            // Wakes at the earliest deadline, or sooner if insertLocked adds an earlier entry; the
            // loop rechecks either way, which also covers spurious wake-ups.
            changed_.wait_until(lock, toTimePoint(earliest));
            continue;
        }
        while (!entries_.empty() && entries_.begin()->first <= now) {
            uint64_t deadline = entries_.begin()->first;
            TimerEntry entry = entries_.begin()->second;
            entries_.erase(entries_.begin());
            uint64_t next = UINT64_MAX;
            if (entry.timer) {
                // Off the map, so no longer armed: a re-arm from the firing inserts a fresh entry.
                entry.timer->armed_ = false;
                if (entry.interval != UINT64_MAX) {
                    // Firings missed while the machine was busy are skipped, not bunched up.
                    next = deadline + entry.interval;
                    // Example: deadline 100, interval 30, now 175. Here 130 <= 175, so next = 175
                    // + 30 - 75 % 30 = 190, the first point on the schedule after now.
                    if (next <= now) next = now + entry.interval - (now - deadline) % entry.interval;
                }
            }
            due.push_back({entry, next});
        }
        // Firing happens unlocked: fire() and async take other locks, and armUnlessArmed takes
        // this one.
        lock.unlock();
        for (Due &item : due) {
            TimerEntry &entry = item.entry;
            if (entry.timer) {
                // Re-armed after the firing, not before: a timer whose handler is still busy rests instead.
                if (entry.timer->fire() && entry.interval != UINT64_MAX)
                    armUnlessArmed(entry.timer, item.next, entry.interval);
                // Drops the reference of the entry taken off the map; armUnlessArmed took its own
                // reference for any new entry.
                entry.timer->release();
            } else {
                entry.queue->async(entry.job);
                entry.queue->release();
            }
        }
        due.clear();
        lock.lock();
    }
}

}  // namespace ryn
