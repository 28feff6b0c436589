// Private to host/dispatch: the elastic thread pool that runs the work of every queue but the main one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "DispatchObject.h"
#include "DispatchRing.h"

namespace ryn {

/// Runs jobs on a pool that grows when every thread is busy or blocked and work waits, and shrinks
/// when threads stay idle. High-priority jobs are taken before default ones. A thread that runs out of work
/// watches the queue a few microseconds before it sleeps: work that comes meanwhile (the next step of the same
/// flow, most often) needs no wake-up call. Thread-safe.
class WorkerPool {
public:
    static WorkerPool &shared();

    void submit(Job job, bool highPriority);
    /// Submits the `count` jobs of `work` in order, as submit does each, in one hold of the lock. Their queues are
    /// not looked at. The array stays the caller's.
    void submitEach(const RynDispatchWork *work, size_t count, bool highPriority);

    /// Called by this layer's blocking primitives around a wait, so that a pool thread that blocks lets
    /// another thread take its place at once. No-ops on threads outside the pool.
    static void willBlock();
    static void didUnblock();
    /// On a pool thread running a job of `highPriority`'s priority that holds no job for later yet: keeps `job` to
    /// run on this thread right after the running job returns, and returns true. False (keeping nothing) on any
    /// other thread, or after maxRunsAfterInARow such jobs in a row, so that the queue's other jobs get their turn.
    /// A kept job goes to the queue if the running job blocks first (willBlock).
    static bool runAfterCurrentJob(Job job, bool highPriority);
    static constexpr int maxRunsAfterInARow = 8;
    /// On a pool thread running a job: 1 for high priority, 0 for default; -1 elsewhere.
    static int currentPriority();

    /// How many threads the pool keeps running at once.
    size_t getTargetActive() const { return targetActive_; }
    /// The target that the setting (the text of RYN_DISPATCH_THREADS, or null when it isn't set) asks for: a whole
    /// number from 1 to maxThreads; anything else gives `processors` (at least 2), and a text that isn't such a
    /// number is reported on standard error.
    static size_t targetFromSetting(const char *setting, unsigned int processors);
    /// Upper bound on pool threads; far above the runtime's own budget of 60.
    static constexpr size_t maxThreads = 512;

private:
    WorkerPool();
    void workerMain();
    void supervisorMain();
    void spawnLocked();
    /// With more jobs queued than threads on their way to them: wake an idle thread, or start one (beyond
    /// the target of running threads only when asked). Returns false if work waits for want of a thread.
    bool provideThreadLocked(bool evenBeyondTarget);
    /// provideThreadLocked within the target; work left waiting wakes the supervisor to watch it. Returns the same.
    bool provideThreadOrWatchLocked();
    size_t queuedLocked() const { return high_.size() + normal_.size(); }
    /// Records the queue's length for threads watching it without the lock. mutex_ held.
    void publishQueuedLocked() { queuedForWatchers_.store(queuedLocked(), std::memory_order_relaxed); }
    /// Watches the queue for some microseconds with mutex_ released, until work comes or the time is up.
    void watchForWork();
    /// Runs the jobs the running job kept for after it (runAfterCurrentJob), if any; returns how many. On a pool
    /// thread, mutex_ released.
    static size_t runJobsKeptForAfter();

    // Guards every member below.
    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable supervisorWake_;
    DispatchRing<Job> high_, normal_;
    size_t threads_ = 0;           // live pool threads
    size_t idle_ = 0;              // threads waiting for work
    size_t pendingWakes_ = 0;      // idle threads already notified but not yet awake
    size_t starting_ = 0;          // threads spawned that haven't looked at the queue yet
    size_t active_ = 0;            // threads running a job and not blocked in a dispatch primitive
    size_t watching_ = 0;          // threads out of work that watch the queue before they sleep; each takes a job
    bool supervisorIdle_ = false;  // the supervisor sleeps until work is queued
    uint64_t taken_ = 0;           // jobs taken so far: the supervisor's progress mark
    const size_t targetActive_;
    // The queue's length as of the last change, for watching threads; a hint only: the queue itself is taken
    // under mutex_.
    std::atomic<size_t> queuedForWatchers_{0};
};

}  // namespace ryn
