#include "WorkerPool.h"

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "RynCpuRelax.h"

namespace ryn {

namespace {

// A thread idle this long retires.
constexpr auto idleRetirement = std::chrono::seconds(5);
// With work waiting and no job taken for this long, every thread is taken to be stuck in a call this
// layer can't see (a socket poll, a sleep), and another thread starts.
constexpr auto stallCheckInterval = std::chrono::milliseconds(1);
// How long a thread out of work watches the queue before it sleeps, in pauses of the processor: a few microseconds
// (a pause takes 10 to 140 cycles, by processor), enough for the next step of the same flow, which most often comes
// at once. Longer watches took processor time from the software GL's rasterizer threads: with 1000 pauses a 320x240
// render took 13% longer, while the admission benchmark gained nothing measurable from them.
constexpr int watchPauses = 100;
/// What a pool thread keeps of its own. One record, so that a function looks it up once: in this
/// position-independent library each look-up of a thread-local variable is a call.
struct PoolThreadState {
    bool isPoolThread = false;
    int runningPriority = -1;
    // A job that the running job keeps for after it (runAfterCurrentJob), and how many ran so in a row.
    Job keptForAfter;
    bool hasKeptForAfter = false;
    int runsAfterInARow = 0;
};
thread_local PoolThreadState poolThreadState;

}  // namespace

WorkerPool &WorkerPool::shared() {
    // Never destroyed: detached pool threads may still run while the process exits.
    static WorkerPool *pool = new WorkerPool;
    return *pool;
}

size_t WorkerPool::targetFromSetting(const char *setting, unsigned int processors) {
    const size_t fallback = std::max(2u, processors);
    if (!setting) return fallback;
    char *end = nullptr;
    errno = 0;
    unsigned long long count = std::strtoull(setting, &end, 10);
    bool whole = end != setting && *end == '\0' && errno == 0 && setting[0] >= '0' && setting[0] <= '9';
    if (!whole || count < 1 || count > maxThreads) {
        fprintf(stderr, "RynDispatch: RYN_DISPATCH_THREADS=\"%s\" is not a whole number from 1 to %zu; using %zu\n",
                setting, maxThreads, fallback);
        return fallback;
    }
    return static_cast<size_t>(count);
}

WorkerPool::WorkerPool()
    : targetActive_(targetFromSetting(std::getenv("RYN_DISPATCH_THREADS"), std::thread::hardware_concurrency())) {
    std::thread([this] { supervisorMain(); }).detach();
}

void WorkerPool::submit(Job job, bool highPriority) {
    std::lock_guard<std::mutex> lock(mutex_);
    (highPriority ? high_ : normal_).push_back(job);
    publishQueuedLocked();
    provideThreadOrWatchLocked();
}

void WorkerPool::submitEach(const RynDispatchWork *work, size_t count, bool highPriority) {
    std::lock_guard<std::mutex> lock(mutex_);
    DispatchRing<Job> &to = highPriority ? high_ : normal_;
    for (size_t i = 0; i < count; ++i)
        to.push_back({work[i].function, work[i].context});
    publishQueuedLocked();
    // A thread for each job, as far as the target allows, as submitting them one by one would provide.
    for (size_t i = 0; i < count; ++i) {
        if (!provideThreadOrWatchLocked()) return;
    }
}

bool WorkerPool::provideThreadLocked(bool evenBeyondTarget) {
    // Threads already woken, starting or watching will each take a job.
    if (queuedLocked() <= pendingWakes_ + starting_ + watching_) return true;
    // Beyond the target, more running threads only contend for the same cores.
    if (!evenBeyondTarget && active_ + pendingWakes_ + starting_ >= targetActive_) return false;
    if (idle_ > pendingWakes_) {
        ++pendingWakes_;
        workAvailable_.notify_one();
    } else {
        spawnLocked();
    }
    return true;
}

bool WorkerPool::provideThreadOrWatchLocked() {
    if (provideThreadLocked(false)) return true;
    // Work left waiting at the target is the supervisor's to watch: its threads may be stuck.
    if (supervisorIdle_) supervisorWake_.notify_one();
    return false;
}

void WorkerPool::spawnLocked() {
    if (threads_ >= maxThreads) return;
    try {
        std::thread([this] { workerMain(); }).detach();
    } catch (const std::system_error &error) {
        // Out of threads: the work waits for a thread that is already there; the supervisor tries again.
        fprintf(stderr, "RynDispatch: couldn't start a worker thread (%s)\n", error.what());
        return;
    }
    ++threads_;
    ++starting_;
}

bool WorkerPool::runAfterCurrentJob(Job job, bool highPriority) {
    PoolThreadState &self = poolThreadState;
    if (!self.isPoolThread || self.runningPriority != (highPriority ? 1 : 0) || self.hasKeptForAfter ||
        self.runsAfterInARow >= maxRunsAfterInARow)
        return false;
    self.keptForAfter = job;
    self.hasKeptForAfter = true;
    return true;
}

size_t WorkerPool::runJobsKeptForAfter() {
    size_t ran = 0;
    for (;;) {
        // Looked up again after each job, which may have kept the next.
        PoolThreadState &self = poolThreadState;
        if (!self.hasKeptForAfter) {
            self.runsAfterInARow = 0;
            return ran;
        }
        Job next = self.keptForAfter;
        self.hasKeptForAfter = false;
        ++self.runsAfterInARow;
        next.run();
        ++ran;
    }
}

void WorkerPool::willBlock() {
    PoolThreadState &self = poolThreadState;
    if (!self.isPoolThread) return;
    WorkerPool &pool = shared();
    std::lock_guard<std::mutex> lock(pool.mutex_);
    if (self.hasKeptForAfter) {
        // The running job may wait for the kept one: it goes to the queue, where another thread takes it.
        self.hasKeptForAfter = false;
        (self.runningPriority > 0 ? pool.high_ : pool.normal_).push_back(self.keptForAfter);
        pool.publishQueuedLocked();
    }
    --pool.active_;
    pool.provideThreadOrWatchLocked();
}

int WorkerPool::currentPriority() {
    return poolThreadState.runningPriority;
}

void WorkerPool::didUnblock() {
    if (!poolThreadState.isPoolThread) return;
    WorkerPool &pool = shared();
    std::lock_guard<std::mutex> lock(pool.mutex_);
    ++pool.active_;
}

void WorkerPool::workerMain() {
    poolThreadState.isPoolThread = true;
    std::unique_lock<std::mutex> lock(mutex_);
    --starting_;
    for (;;) {
        if (queuedLocked() > 0) {
            bool high = !high_.empty();
            DispatchRing<Job> &from = high ? high_ : normal_;
            Job job = from.front();
            from.pop_front();
            publishQueuedLocked();
            ++taken_;
            ++active_;
            lock.unlock();
            poolThreadState.runningPriority = high ? 1 : 0;
            job.run();
            size_t ranAfter = runJobsKeptForAfter();
            poolThreadState.runningPriority = -1;
            lock.lock();
            --active_;
            // Jobs run after it count as taken: the supervisor mustn't take a thread busy with them for a stuck one.
            taken_ += ranAfter;
            continue;
        }
        ++watching_;
        lock.unlock();
        watchForWork();
        lock.lock();
        --watching_;
        // Whether work came or not, the queue under the lock decides; a submitter that counted on this thread
        // finds it here.
        if (queuedLocked() > 0) continue;
        ++idle_;
        bool woken = workAvailable_.wait_for(lock, idleRetirement, [this] { return pendingWakes_ > 0; });
        --idle_;
        if (woken) {
            --pendingWakes_;
        } else if (queuedLocked() == 0) {
            --threads_;
            return;
        }
    }
}

void WorkerPool::watchForWork() {
    for (int i = 0; i < watchPauses && queuedForWatchers_.load(std::memory_order_relaxed) == 0; ++i)
        ryn::relaxCpu();
}

void WorkerPool::supervisorMain() {
    std::unique_lock<std::mutex> lock(mutex_);
    uint64_t lastTaken = taken_;
    for (;;) {
        if (queuedLocked() == 0) {
            supervisorIdle_ = true;
            supervisorWake_.wait(lock, [this] { return queuedLocked() > 0; });
            supervisorIdle_ = false;
            lastTaken = taken_;
        }
        // Sleep the whole interval: early wake-ups must not make a busy pool look stalled.
        auto deadline = std::chrono::steady_clock::now() + stallCheckInterval;
        while (std::chrono::steady_clock::now() < deadline)
            supervisorWake_.wait_until(lock, deadline);
        if (taken_ == lastTaken) provideThreadLocked(true);
        lastTaken = taken_;
    }
}

}  // namespace ryn
