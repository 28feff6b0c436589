#include "RynThreadManager.h"

#include <algorithm>
#include <cstdlib>

#include "RynCompositionHash.h"
#include "RynLog.h"
#include "RynRuntimeLookUp.h"
#include "RynRuntimePersistentState.h"
#include "RynRuntimeState.h"
#include "RynThreadManagerAdmission.h"

namespace {

const uint64_t noChainIndex = ~0ull;
using ryn::admission::fatalError;

}  // namespace

// ---- RynThreadManager ----

RynThreadManager::Composition::Composition(const char *compositionIdentifier)
    : hash(ryn::compositionHash(compositionIdentifier)) {}

namespace {

using ryn::admission::Admitted;
using ryn::admission::countUnit;
using ryn::admission::disableWaitingBit;
using ryn::admission::dispatchBatch;
using ryn::admission::dispatchingBit;

}  // namespace

RynThreadManager::RynThreadManager() : admission(new Admission) {
    schedulingStoppedSemaphore = RynDispatchSemaphore_create(0);
}

RynThreadManager::~RynThreadManager() {
    RynDispatch_release(schedulingStoppedSemaphore);
}

void RynThreadManager::enableSchedulingWorkers() {
    std::unique_lock<RynSpinningMutex> lock(admission->sync);
    admission->mayScheduleWorkers = true;
    admission->isSchedulingWorkers = true;
    // Workers scheduled while scheduling was off are waiting.
    Admitted batch[dispatchBatch];
    admission->attachBatch(batch);
    admitLocked();
    dispatchAdmitted(lock, batch);
}

void RynThreadManager::disableSchedulingWorkers() {
    Admission &a = *admission;
    std::unique_lock<RynSpinningMutex> lock(a.sync);
    a.mayScheduleWorkers = false;
    // What this pass admits goes to the queue: hasStopped looks there.
    admitLocked();
    if (hasStopped()) return;
    // Whoever, under sync, finds scheduling ended and everything dispatched signals: the pass that admits the
    // last waiting worker, or the thread that dispatches it. A dispatching thread that would end without sync
    // fails its compare-and-swap on this bit and takes sync to look.
    RynDispatchSemaphore *stopped = schedulingStoppedSemaphore;
    a.dispatchState.fetch_or(disableWaitingBit);
    Admitted batch[dispatchBatch];
    dispatchAdmitted(lock, batch);
    RynDispatchSemaphore_wait(stopped, RYN_DISPATCH_TIME_FOREVER);
}

bool RynThreadManager::hasStopped() const {
    const Admission &a = *admission;
    return !a.isSchedulingWorkers && !(a.dispatchState.load() & dispatchingBit) && a.admitted.empty();
}

void RynThreadManager::admitLocked() {
    Admission &a = *admission;
    if (!a.isSchedulingWorkers) return;
    a.admit();
    if (!a.mayScheduleWorkers && a.waitingCount == 0) a.isSchedulingWorkers = false;
}

template <typename Change>
void RynThreadManager::changeAndAdmit(Change &&change) {
    std::unique_lock<RynSpinningMutex> lock(admission->sync);
    Admitted batch[dispatchBatch];
    admission->attachBatch(batch);
    change();
    admitLocked();
    dispatchAdmitted(lock, batch);
}

inline void RynThreadManager::dispatchAdmitted(std::unique_lock<RynSpinningMutex> &lock, RynDispatchWork *batch,
                                               bool callerEnds) {
    const Admission &a = *admission;
    // Many calls admit nothing (a chain's return that its successor still waits on, a trigger behind a backlog):
    // then, unless a disable waits (its bit changes only under sync), releasing the lock is all. Workers admitted
    // into the batch are counted as pushed.
    if (a.admitted.pushedCount() != a.publishedCount ||
        (a.dispatchState.load(std::memory_order_relaxed) & disableWaitingBit))
        return publishAndDispatch(lock, batch, callerEnds);
    admission->detachBatch();
    lock.unlock();
}

void RynThreadManager::publishAndDispatch(std::unique_lock<RynSpinningMutex> &lock, RynDispatchWork *batch,
                                          bool callerEnds) {
    Admission &a = *admission;
    // The workers admitted into the caller's batch are older than any in the queue, and only a caller that
    // dispatches next has them: no thread dispatches (see attachBatch).
    size_t inBatch = a.detachBatch();
    uint64_t admitted = a.admitted.pushedCount() - a.publishedCount;
    if (admitted == 0) return finishChange(lock);
    a.publishedCount += admitted;
    // One thread dispatches at a time, so that workers reach their queues in the order they were admitted. A
    // thread that is dispatching now will see the count change and dispatch these too.
    // Only the dispatching thread writes the word without sync, and no thread starts dispatching without it: with
    // none dispatching, plain stores do. Each locked instruction saved is one wait less for every store of the
    // change to reach the cache, which is what most of a call's time waits for.
    uint64_t state = a.dispatchState.load(std::memory_order_relaxed);
    if (!(state & dispatchingBit)) {
        a.dispatchState.store((state + admitted * countUnit) | dispatchingBit, std::memory_order_release);
    } else {
        while (!a.dispatchState.compare_exchange_weak(state, (state + admitted * countUnit) | dispatchingBit)) {
        }
        if (state & dispatchingBit) {
            // A batch is attached only while no thread dispatches, and only under sync does one start.
            RynAssert(inBatch == 0);
            return finishChange(lock);
        }
    }
    for (;;) {
        size_t count = inBatch ? inBatch : a.admitted.take(batch, dispatchBatch);
        inBatch = 0;
        if (count == 0) {
            // This thread dispatches and holds sync: no other thread writes the word.
            a.dispatchState.store(a.dispatchState.load(std::memory_order_relaxed) & ~dispatchingBit,
                                  std::memory_order_release);
            return finishChange(lock);
        }
        bool drained = a.admitted.empty();
        // The state if nothing is admitted and no disable starts waiting while the lock is released.
        uint64_t unchanged = a.publishedCount * countUnit | dispatchingBit;
        lock.unlock();
        // They reach the pool in one step, in admission order. At a chain's end, the last of them may run on this
        // thread once the chain's job returns, if no others are left: it needn't wait for a thread to be woken, and
        // finds its event's records in this core's cache.
        if (callerEnds && drained)
            RynDispatch_asyncFEachLastAfterCurrentJob(batch, static_cast<unsigned int>(count));
        else
            RynDispatch_asyncFEach(batch, static_cast<unsigned int>(count));
        // Ends without the lock when nothing changed; the manager may be gone right after, so nothing of it is
        // touched then.
        if (drained && a.dispatchState.compare_exchange_strong(unchanged, unchanged & ~dispatchingBit)) return;
        lock.lock();
    }
}

void RynThreadManager::finishChange(std::unique_lock<RynSpinningMutex> &lock) {
    if (!(admission->dispatchState.load() & disableWaitingBit) || !hasStopped()) return lock.unlock();
    admission->dispatchState.fetch_and(~disableWaitingBit);
    // The waiting disable may destroy the manager, and with it the semaphore, as soon as it is signalled.
    RynDispatchSemaphore *stopped = schedulingStoppedSemaphore;
    RynDispatch_retain(stopped);
    lock.unlock();
    RynDispatchSemaphore_signal(stopped);
    RynDispatch_release(stopped);
}

void RynThreadManager::scheduleTriggerWorker(RynDispatchQueue *queue, void *context, RynDispatchFunction function,
                                             int minThreadsNeeded, int maxThreadsNeeded, uint64_t eventId,
                                             Composition composition, int chainCount) {
    scheduleTriggerWorkerWithFirstChain(queue, context, function, minThreadsNeeded, maxThreadsNeeded, eventId,
                                        composition, chainCount, 0);
}

void RynThreadManager::scheduleTriggerWorkerWithFirstChain(RynDispatchQueue *queue, void *context,
                                                           RynDispatchFunction function, int minThreadsNeeded,
                                                           int maxThreadsNeeded, uint64_t eventId,
                                                           Composition composition, int chainCount,
                                                           int firstChainThreads) {
    if (processThreadCount < minThreadsNeeded) {
        RynLog("RynThreadManager", __LINE__, "scheduleTriggerWorker",
               "Warning: Couldn't allocate as many threads to a trigger worker as it requires.");
        minThreadsNeeded = processThreadCount;
    }
    uint64_t hash = composition.hash;
    changeAndAdmit([&] {
        ryn::admission::Worker *worker = admission->newWorker();
        worker->queue = queue;
        worker->context = context;
        worker->function = function;
        worker->isTrigger = true;
        worker->minThreadsNeeded = minThreadsNeeded;
        worker->maxThreadsNeeded = maxThreadsNeeded;
        worker->eventId = eventId;
        worker->compositionHash = hash;
        worker->chainCount = chainCount;
        worker->firstChainThreads = firstChainThreads;
        worker->chainIndex = noChainIndex;
        worker->upstreamChainIndices = nullptr;
        worker->upstreamChainIndicesCount = 0;
        worker->ownedUpstream = nullptr;
        worker->setUpstreamMask();
        admission->enqueue(worker);
    });
}

void RynThreadManager::scheduleChainWorker(RynDispatchQueue *queue, void *context, RynDispatchFunction function,
                                           int minThreadsNeeded, int maxThreadsNeeded, uint64_t eventId,
                                           Composition composition, uint64_t chainIndex, uint64_t *upstreamChainIndices,
                                           int upstreamChainIndicesCount) {
    enqueueChainWorker(queue, context, function, minThreadsNeeded, maxThreadsNeeded, eventId, composition, chainIndex,
                       upstreamChainIndices, upstreamChainIndicesCount, true);
}

void RynThreadManager::scheduleChainWorkerCopyingUpstream(RynDispatchQueue *queue, void *context,
                                                          RynDispatchFunction function, int minThreadsNeeded,
                                                          int maxThreadsNeeded, uint64_t eventId,
                                                          Composition composition, uint64_t chainIndex,
                                                          const uint64_t *upstreamChainIndices,
                                                          int upstreamChainIndicesCount) {
    enqueueChainWorker(queue, context, function, minThreadsNeeded, maxThreadsNeeded, eventId, composition, chainIndex,
                       upstreamChainIndices, upstreamChainIndicesCount, false);
}

namespace {

/// A list too long for the worker record, as the record will own it: taken over, or copied when it stays the
/// caller's. Null when the list fits in the record.
uint64_t *ownedUpstreamOf(const uint64_t *upstreamChainIndices, int32_t count, bool takesOverUpstream) {
    if (count <= ryn::admission::Worker::inlineUpstreamCapacity) return nullptr;
    if (takesOverUpstream) return const_cast<uint64_t *>(upstreamChainIndices);
    uint64_t *owned = static_cast<uint64_t *>(malloc(count * sizeof(uint64_t)));
    RynAssert(owned);
    std::copy(upstreamChainIndices, upstreamChainIndices + count, owned);
    return owned;
}

}  // namespace

void RynThreadManager::enqueueChainWorker(RynDispatchQueue *queue, void *context, RynDispatchFunction function,
                                          int minThreadsNeeded, int maxThreadsNeeded, uint64_t eventId,
                                          Composition composition, uint64_t chainIndex,
                                          const uint64_t *upstreamChainIndices, int upstreamChainIndicesCount,
                                          bool takesOverUpstream) {
    uint64_t hash = composition.hash;
    int32_t count = upstreamChainIndicesCount > 0 ? upstreamChainIndicesCount : 0;
    // Allocated (if at all) before the lock is taken.
    uint64_t *owned = ownedUpstreamOf(upstreamChainIndices, count, takesOverUpstream);
    changeAndAdmit([&] {
        enqueueChainWorkerLocked(queue, context, function, minThreadsNeeded, maxThreadsNeeded, eventId, hash,
                                 chainIndex, upstreamChainIndices, count, owned);
    });
    if (takesOverUpstream && !owned) free(const_cast<uint64_t *>(upstreamChainIndices));
}

void RynThreadManager::enqueueChainWorkerLocked(RynDispatchQueue *queue, void *context, RynDispatchFunction function,
                                                int minThreadsNeeded, int maxThreadsNeeded, uint64_t eventId,
                                                uint64_t compositionHash, uint64_t chainIndex,
                                                const uint64_t *upstreamChainIndices, int32_t upstreamCount,
                                                uint64_t *ownedUpstream) {
    ryn::admission::Worker *worker = admission->newWorker();
    worker->setChainWorker(queue, context, function, minThreadsNeeded, maxThreadsNeeded, eventId, compositionHash,
                           chainIndex);
    worker->ownedUpstream = ownedUpstream;
    if (ownedUpstream) {
        worker->upstreamChainIndices = ownedUpstream;
    } else {
        std::copy(upstreamChainIndices, upstreamChainIndices + upstreamCount, worker->inlineUpstream);
        worker->upstreamChainIndices = worker->inlineUpstream;
    }
    worker->upstreamChainIndicesCount = upstreamCount;
    worker->setUpstreamMask();
    admission->enqueue(worker);
}

void RynThreadManager::scheduleChainWorkersAndReturnThreads(uint64_t eventId, Composition composition,
                                                            const RynChainWorkerToSchedule *workers, int workerCount,
                                                            uint64_t returningChainIndex) {
    uint64_t hash = composition.hash;
    Admission &a = *admission;
    std::unique_lock<RynSpinningMutex> lock(a.sync);
    Admitted batch[dispatchBatch];
    a.attachBatch(batch);
    // Most chain ends: nothing but the ending chain's pool for the pass to look at. (A long upstream list never
    // ends so; it has changed nothing then.)
    if (a.endChainDirectly(eventId, hash, workers, workerCount, returningChainIndex))
        return dispatchAdmitted(lock, batch, true);
    endChainTheGeneralWay(lock, batch, eventId, composition, workers, workerCount, returningChainIndex);
}

void RynThreadManager::endChainTheGeneralWay(std::unique_lock<RynSpinningMutex> &lock, RynDispatchWork *batch,
                                             uint64_t eventId, Composition composition,
                                             const RynChainWorkerToSchedule *workers, int workerCount,
                                             uint64_t returningChainIndex) {
    uint64_t hash = composition.hash;
    Admission &a = *admission;
    for (int i = 0; i < workerCount; ++i) {
        if (workers[i].upstreamChainIndicesCount > ryn::admission::Worker::inlineUpstreamCapacity) {
            // A list to copy onto the heap, which isn't done under the lock: the calls one by one.
            a.detachBatch();
            lock.unlock();
            for (int j = 0; j < workerCount; ++j) {
                const RynChainWorkerToSchedule &w = workers[j];
                scheduleChainWorkerCopyingUpstream(w.queue, w.context, w.function, w.minThreadsNeeded,
                                                   w.maxThreadsNeeded, eventId, composition, w.chainIndex,
                                                   w.upstreamChainIndices, w.upstreamChainIndicesCount);
            }
            return returnThreadsForChainWorker(eventId, composition, returningChainIndex);
        }
    }
    // The same admissions as a pass after each change, as the calls one by one would make, so that which worker
    // gets scarce threads stays the same; but while scheduling runs, one pass after the last worker admits just
    // that. Every pass ends with no pool changed and no trigger free to go, so the changes before it are these
    // workers alone; it walks them in arrival order, each seeing its pool as the earlier ones left it, as its own
    // pass would; and claiming threads admits no worker that waited before. While a disable waits, a pass that
    // finds nothing waiting ends scheduling, and the workers after it wait: a pass after each, as the calls make.
    // The threads come back after the pass, as the return's own call would bring them. What the passes admit is
    // dispatched once, in admission order.
    // When every one of them waits for the returning chain, which can't be complete before it returns, that pass
    // would refuse them all: the return marks their pool changed, so the pass after it walks them anyway.
    bool passAfterEach = !a.mayScheduleWorkers;
    for (int i = 0; i < workerCount; ++i) {
        const RynChainWorkerToSchedule &w = workers[i];
        enqueueChainWorkerLocked(w.queue, w.context, w.function, w.minThreadsNeeded, w.maxThreadsNeeded, eventId, hash,
                                 w.chainIndex, w.upstreamChainIndices,
                                 w.upstreamChainIndicesCount > 0 ? w.upstreamChainIndicesCount : 0, nullptr);
        if (passAfterEach) admitLocked();
    }
    if (!passAfterEach && workerCount > 0 &&
        !allWaitForReturningChain(eventId, hash, workers, workerCount, returningChainIndex))
        admitLocked();
    returnChainThreadsLocked(eventId, hash, returningChainIndex);
    admitLocked();
    dispatchAdmitted(lock, batch, true);
}

bool RynThreadManager::allWaitForReturningChain(uint64_t eventId, uint64_t compositionHash,
                                                const RynChainWorkerToSchedule *workers, int workerCount,
                                                uint64_t returningChainIndex) const {
    const ryn::admission::Pool *pool = admission->findPool(eventId, compositionHash);
    if (!pool || pool->budget.isChainCompleted(returningChainIndex)) return false;
    for (int i = 0; i < workerCount; ++i) {
        const uint64_t *upstream = workers[i].upstreamChainIndices;
        int count = workers[i].upstreamChainIndicesCount;
        if (count <= 0 || std::find(upstream, upstream + count, returningChainIndex) == upstream + count) return false;
    }
    return true;
}

void RynThreadManager::grantThreadsToChain(int minThreadsNeeded, int maxThreadsNeeded, uint64_t eventId,
                                           Composition composition, uint64_t chainIndex) {
    uint64_t hash = composition.hash;
    changeAndAdmit([&] {
        // Fewer threads admit no waiting worker: the pool's waiters need no new look.
        int32_t claimed = 0;
        if (!admission->pool(eventId, hash)
                 .budget.tryClaimThreads(minThreadsNeeded, maxThreadsNeeded, chainIndex, &claimed))
            fatalError(__LINE__, "grantThreadsToChain",
                       "Not enough threads available in the thread pool to execute the chain.");
    });
}

void RynThreadManager::grantThreadsToSubcomposition(uint64_t eventId, Composition composition, uint64_t chainIndex,
                                                    const char *subcompositionIdentifier) {
    uint64_t hash = composition.hash;
    uint64_t subcompositionHash = Composition(subcompositionIdentifier).hash;
    std::lock_guard<RynSpinningMutex> lock(admission->sync);
    int32_t threads = admission->pool(eventId, hash).budget.getThreadsClaimed(chainIndex);
    // Created if absent; its chainCount stays as it is. Its waiters are looked at by the next pass.
    ryn::admission::Pool &subcomposition = admission->pool(eventId, subcompositionHash);
    subcomposition.budget.setTotalThreads(threads);
    admission->markChanged(subcomposition);
}

void RynThreadManager::returnThreadsForTriggerWorker(uint64_t eventId) {
    changeAndAdmit([&] { admission->returnTriggerThreads(eventId); });
}

void RynThreadManager::returnThreadsForChainWorker(uint64_t eventId, Composition composition, uint64_t chainIndex) {
    uint64_t hash = composition.hash;
    Admission &a = *admission;
    std::unique_lock<RynSpinningMutex> lock(a.sync);
    Admitted batch[dispatchBatch];
    a.attachBatch(batch);
    if (!a.endChainDirectly(eventId, hash, nullptr, 0, chainIndex)) {
        returnChainThreadsLocked(eventId, hash, chainIndex);
        admitLocked();
    }
    dispatchAdmitted(lock, batch);
}

void RynThreadManager::returnChainThreadsLocked(uint64_t eventId, uint64_t compositionHash, uint64_t chainIndex) {
    ryn::admission::Pool &pool = admission->pool(eventId, compositionHash);
    pool.budget.returnThreads(chainIndex);
    admission->markChanged(pool);
    if (pool.budget.completedChainCount() == pool.budget.chainCount) admission->erasePool(pool);
}

int32_t RynThreadManager::getThreadsAvailable() {
    std::lock_guard<RynSpinningMutex> lock(admission->sync);
    return admission->processThreadsAvailable;
}

bool RynThreadManager::getTriggerThreadPool(uint64_t eventId, Composition composition, ThreadPool *pool) {
    uint64_t hash = composition.hash;
    std::lock_guard<RynSpinningMutex> lock(admission->sync);
    ryn::admission::Pool *found = admission->findPool(eventId, hash);
    if (!found) return false;
    *pool = found->budget;
    return true;
}

size_t RynThreadManager::getTriggerThreadPoolEventCount() {
    std::lock_guard<RynSpinningMutex> lock(admission->sync);
    return admission->events.size();
}

size_t RynThreadManager::getWorkersWaitingCount() {
    std::lock_guard<RynSpinningMutex> lock(admission->sync);
    return admission->waitingCount;
}

// ---- C entry points: find the manager through the composition state and forward. ----

namespace {

/// The manager of the state's runtime. Several calls an event come through here: one call to find the runtime, and
/// the rest inline.
RynThreadManager *threadManagerFor(RynCompositionState *compositionState) {
    RynRuntimeState *runtimeState = ryn::findRuntimeState(compositionState);
    RynAssert(runtimeState);
    RynRuntimePersistentState *persistentState = runtimeState->getPersistentState();
    RynAssert(persistentState);
    RynThreadManager *manager = persistentState->getThreadManager();
    RynAssert(manager);
    return manager;
}

}  // namespace

void rynScheduleTriggerWorker(RynCompositionState *compositionState, RynDispatchQueue *queue, void *context,
                              RynDispatchFunction function, int minThreadsNeeded, int maxThreadsNeeded,
                              uint64_t eventId, int chainCount) {
    threadManagerFor(compositionState)
        ->scheduleTriggerWorker(queue, context, function, minThreadsNeeded, maxThreadsNeeded, eventId,
                                RynThreadManager::Composition::of(compositionState), chainCount);
}

void rynScheduleTriggerWorkerWithFirstChain(RynCompositionState *compositionState, RynDispatchQueue *queue,
                                            void *context, RynDispatchFunction function, int minThreadsNeeded,
                                            int maxThreadsNeeded, uint64_t eventId, int chainCount,
                                            int firstChainThreads) {
    threadManagerFor(compositionState)
        ->scheduleTriggerWorkerWithFirstChain(queue, context, function, minThreadsNeeded, maxThreadsNeeded, eventId,
                                              RynThreadManager::Composition::of(compositionState), chainCount,
                                              firstChainThreads);
}

void rynScheduleChainWorker(RynCompositionState *compositionState, RynDispatchQueue *queue, void *context,
                            RynDispatchFunction function, int minThreadsNeeded, int maxThreadsNeeded, uint64_t eventId,
                            uint64_t chainIndex, uint64_t *upstreamChainIndices, int upstreamChainIndicesCount) {
    threadManagerFor(compositionState)
        ->scheduleChainWorker(queue, context, function, minThreadsNeeded, maxThreadsNeeded, eventId,
                              RynThreadManager::Composition::of(compositionState), chainIndex, upstreamChainIndices,
                              upstreamChainIndicesCount);
}

void rynScheduleChainWorkerCopyingUpstream(RynCompositionState *compositionState, RynDispatchQueue *queue,
                                           void *context, RynDispatchFunction function, int minThreadsNeeded,
                                           int maxThreadsNeeded, uint64_t eventId, uint64_t chainIndex,
                                           const uint64_t *upstreamChainIndices, int upstreamChainIndicesCount) {
    threadManagerFor(compositionState)
        ->scheduleChainWorkerCopyingUpstream(queue, context, function, minThreadsNeeded, maxThreadsNeeded, eventId,
                                             RynThreadManager::Composition::of(compositionState), chainIndex,
                                             upstreamChainIndices, upstreamChainIndicesCount);
}

void rynScheduleChainWorkersAndReturnThreads(RynCompositionState *compositionState, uint64_t eventId,
                                             const RynChainWorkerToSchedule *workers, int workerCount,
                                             uint64_t returningChainIndex) {
    threadManagerFor(compositionState)
        ->scheduleChainWorkersAndReturnThreads(eventId, RynThreadManager::Composition::of(compositionState), workers,
                                               workerCount, returningChainIndex);
}

void rynGrantThreadsToChain(RynCompositionState *compositionState, int minThreadsNeeded, int maxThreadsNeeded,
                            uint64_t eventId, uint64_t chainIndex) {
    threadManagerFor(compositionState)
        ->grantThreadsToChain(minThreadsNeeded, maxThreadsNeeded, eventId,
                              RynThreadManager::Composition::of(compositionState), chainIndex);
}

void rynGrantThreadsToSubcomposition(RynCompositionState *compositionState, uint64_t eventId, uint64_t chainIndex,
                                     const char *subcompositionIdentifier) {
    threadManagerFor(compositionState)
        ->grantThreadsToSubcomposition(eventId, RynThreadManager::Composition::of(compositionState), chainIndex,
                                       subcompositionIdentifier);
}

void rynReturnThreadsForTriggerWorker(RynCompositionState *compositionState, uint64_t eventId) {
    threadManagerFor(compositionState)->returnThreadsForTriggerWorker(eventId);
}

void rynReturnThreadsForChainWorker(RynCompositionState *compositionState, uint64_t eventId, uint64_t chainIndex) {
    threadManagerFor(compositionState)
        ->returnThreadsForChainWorker(eventId, RynThreadManager::Composition::of(compositionState), chainIndex);
}
