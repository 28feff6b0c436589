#include "RynThreadManager.h"

#include <cstdlib>

#include "RynCompositionHash.h"
#include "RynLog.h"
#include "RynRuntimePersistentState.h"
#include "RynRuntimeQueues.h"

namespace {

const uint64_t noChainIndex = ~0ull;

/// Inconsistent calls from the generated code (a chain returned twice, ...): report and end the process,
/// since no state can be trusted afterwards.
[[noreturn]] void fatalError(unsigned int line, const char *function, const char *text) {
    RynLog("RynThreadManager", line, function, "%s", text);
    RynLog_backtrace();
    abort();
}

}  // namespace

// ---- ThreadPool ----

void RynThreadManager::ThreadPool::setTotalThreads(int32_t count) {
    totalThreads = count;
    threadsAvailable = count;
}

bool RynThreadManager::ThreadPool::tryClaimThreads(int32_t minThreadsNeeded, int32_t maxThreadsNeeded,
                                                   uint64_t workerKey, int32_t *threadsClaimedOut) {
    if (threadsAvailable < minThreadsNeeded) {
        *threadsClaimedOut = 0;
        return false;
    }
    int32_t claimed = maxThreadsNeeded < threadsAvailable ? maxThreadsNeeded : threadsAvailable;
    threadsAvailable -= claimed;
    threadsClaimed[workerKey] = claimed;
    *threadsClaimedOut = claimed;
    return true;
}

void RynThreadManager::ThreadPool::returnThreads(uint64_t workerKey) {
    auto found = threadsClaimed.find(workerKey);
    if (found == threadsClaimed.end())
        fatalError(__LINE__, __func__, "Couldn't find worker in thread pool to return its threads.");
    threadsAvailable += found->second;
    if (chainCount > 0) completedChains.insert(workerKey);
    threadsClaimed.erase(found);
}

int32_t RynThreadManager::ThreadPool::getThreadsClaimed(uint64_t workerKey) const {
    auto found = threadsClaimed.find(workerKey);
    if (found == threadsClaimed.end())
        fatalError(__LINE__, __func__, "Couldn't find worker in thread pool to get its claimed threads.");
    return found->second;
}

// ---- WorkerQueue ----

RynThreadManager::WorkerQueue::~WorkerQueue() {
    while (oldest) dequeue(oldest);
}

void RynThreadManager::WorkerQueue::enqueue(Worker *worker) {
    Node *node = new Node{worker, newest, nullptr};
    if (newest)
        newest->newer = node;
    else
        oldest = node;
    newest = node;
}

void RynThreadManager::WorkerQueue::dequeue(Node *node) {
    if (node->older)
        node->older->newer = node->newer;
    else
        oldest = node->newer;
    if (node->newer)
        node->newer->older = node->older;
    else
        newest = node->older;
    delete node;
}

size_t RynThreadManager::WorkerQueue::size() const {
    size_t count = 0;
    for (Node *node = newest; node; node = node->older) ++count;
    return count;
}

// ---- RynThreadManager ----

RynThreadManager::RynThreadManager() {
    workersThreadPool.setTotalThreads(processThreadCount);
    workersWaitingSync =
        RynDispatchQueue_create(RYN_RUNTIME_QUEUE_LABEL("runtime.workersWaiting"), ryn::runtimeQueueAttribute());
    threadPoolSync =
        RynDispatchQueue_create(RYN_RUNTIME_QUEUE_LABEL("runtime.threadPool"), ryn::runtimeQueueAttribute());
    schedulingSemaphore = RynDispatchSemaphore_create(0);
    schedulingStoppedSemaphore = RynDispatchSemaphore_create(0);
}

RynThreadManager::~RynThreadManager() {
    // A loop still running would go on using this object after it is gone.
    disableSchedulingWorkers();
    for (WorkerQueue::Node *node = workersWaiting.getOldest(); node; node = node->newer) {
        free(node->worker->upstreamChainIndices);
        delete node->worker;
    }
    RynDispatch_release(workersWaitingSync);
    RynDispatch_release(threadPoolSync);
    RynDispatch_release(schedulingSemaphore);
    RynDispatch_release(schedulingStoppedSemaphore);
}

void RynThreadManager::enableSchedulingWorkers() {
    bool startLoop = false;
    ryn::syncOn(workersWaitingSync, [&] {
        mayScheduleWorkers = true;
        // A loop that is still running goes on (it ends only while mayScheduleWorkers is clear); a second
        // loop would share its queue walk.
        startLoop = !isSchedulingWorkers.load();
        isSchedulingWorkers.store(true);
    });
    if (startLoop)
        RynDispatch_asyncF(RynDispatch_getGlobalQueue(RynDispatchQueuePriority_high), this, schedulingLoop);
}

void RynThreadManager::disableSchedulingWorkers() {
    bool loopRunning = false;
    ryn::syncOn(workersWaitingSync, [&] {
        mayScheduleWorkers = false;
        // The loop clears isSchedulingWorkers only under this queue and only while mayScheduleWorkers is
        // clear, so a loop seen running here will signal schedulingStoppedSemaphore when it ends.
        loopRunning = isSchedulingWorkers.load();
    });
    RynDispatchSemaphore_signal(schedulingSemaphore);
    if (loopRunning) RynDispatchSemaphore_wait(schedulingStoppedSemaphore, RYN_DISPATCH_TIME_FOREVER);
}

void RynThreadManager::schedulingLoop(void *threadManager) {
    RynThreadManager *manager = static_cast<RynThreadManager *>(threadManager);
    Scratch scratch;
    while (manager->isSchedulingWorkers.load()) {
        for (Worker *worker : manager->dequeueWorkers(scratch)) {
            RynDispatch_asyncF(worker->queue, worker->context, worker->function);
            delete worker;
        }
    }
    // The waiting disable may destroy the manager, and with it the semaphore, as soon as it is signalled.
    RynDispatchSemaphore *stopped = manager->schedulingStoppedSemaphore;
    RynDispatch_retain(stopped);
    RynDispatchSemaphore_signal(stopped);
    RynDispatch_release(stopped);
}

const std::vector<RynThreadManager::Worker *> &RynThreadManager::dequeueWorkers(Scratch &scratch) {
    scratch.workersToSchedule.clear();
    scratch.nodesToDequeue.clear();
    while (isSchedulingWorkers.load()) {
        RynDispatchSemaphore_wait(schedulingSemaphore, RYN_DISPATCH_TIME_FOREVER);

        WorkerQueue::Node *oldest = nullptr;
        WorkerQueue::Node *newest = nullptr;
        ryn::syncOn(workersWaitingSync, [&] {
            oldest = workersWaiting.getOldest();
            newest = workersWaiting.getNewest();
        });

        // Outside workersWaitingSync: only this loop removes nodes, and new nodes are linked after `newest`,
        // which the walk never passes.
        ryn::syncOn(threadPoolSync, [&] { admitWorkers(oldest, newest, scratch); });

        ryn::syncOn(workersWaitingSync, [&] {
            for (WorkerQueue::Node *node : scratch.nodesToDequeue) {
                scratch.workersToSchedule.push_back(node->worker);
                workersWaiting.dequeue(node);
            }
            scratch.nodesToDequeue.clear();
            if (!mayScheduleWorkers && !workersWaiting.getOldest()) isSchedulingWorkers.store(false);
        });

        if (!scratch.workersToSchedule.empty()) break;
    }
    return scratch.workersToSchedule;
}

void RynThreadManager::admitWorkers(WorkerQueue::Node *oldest, WorkerQueue::Node *newest, Scratch &scratch) {
    if (!oldest) return;
    // Set once a trigger worker is refused: later trigger workers must not overtake it. Chain workers are
    // never held back by it.
    bool refused = false;
    for (WorkerQueue::Node *node = oldest; node; node = workersWaiting.getNextOldest(newest, node)) {
        Worker *worker = node->worker;
        if (worker->isTrigger) {
            if (worker->minThreadsNeeded < 0 || worker->maxThreadsNeeded < 0) {
                // Runs on a budget granted to its (sub)composition elsewhere.
                triggerThreadPools[worker->eventId][worker->compositionHash].chainCount = worker->chainCount;
                scratch.nodesToDequeue.push_back(node);
                continue;
            }
            if (refused) continue;
            int32_t claimed = 0;
            if (!workersThreadPool.tryClaimThreads(worker->minThreadsNeeded, worker->maxThreadsNeeded,
                                                   worker->eventId, &claimed)) {
                refused = true;
                continue;
            }
            ThreadPool &pool = triggerThreadPools[worker->eventId][worker->compositionHash];
            pool.setTotalThreads(claimed);
            pool.chainCount = worker->chainCount;
            scratch.nodesToDequeue.push_back(node);
        } else {
            ThreadPool &pool = triggerThreadPools[worker->eventId][worker->compositionHash];
            bool upstreamComplete = true;
            for (int32_t i = 0; i < worker->upstreamChainIndicesCount; ++i) {
                if (!pool.completedChains.count(worker->upstreamChainIndices[i])) {
                    upstreamComplete = false;
                    break;
                }
            }
            if (!upstreamComplete) continue;
            int32_t claimed = 0;
            if (!pool.tryClaimThreads(worker->minThreadsNeeded, worker->maxThreadsNeeded, worker->chainIndex,
                                      &claimed))
                continue;
            free(worker->upstreamChainIndices);
            worker->upstreamChainIndices = nullptr;
            scratch.nodesToDequeue.push_back(node);
        }
    }
}

void RynThreadManager::scheduleTriggerWorker(RynDispatchQueue *queue, void *context, RynDispatchFunction function,
                                             int minThreadsNeeded, int maxThreadsNeeded, uint64_t eventId,
                                             const char *compositionIdentifier, int chainCount) {
    // totalThreads of the process-wide pool never changes after construction.
    if (workersThreadPool.totalThreads < minThreadsNeeded) {
        RynLog("RynThreadManager", __LINE__, __func__,
               "Warning: Couldn't allocate as many threads to a trigger worker as it requires.");
        minThreadsNeeded = workersThreadPool.totalThreads;
    }
    Worker *worker = new Worker{queue,
                                context,
                                function,
                                true,
                                minThreadsNeeded,
                                maxThreadsNeeded,
                                eventId,
                                ryn::compositionHash(compositionIdentifier ? compositionIdentifier : ""),
                                chainCount,
                                noChainIndex,
                                nullptr,
                                0};
    ryn::syncOn(workersWaitingSync, [&] { workersWaiting.enqueue(worker); });
    RynDispatchSemaphore_signal(schedulingSemaphore);
}

void RynThreadManager::scheduleChainWorker(RynDispatchQueue *queue, void *context, RynDispatchFunction function,
                                           int minThreadsNeeded, int maxThreadsNeeded, uint64_t eventId,
                                           const char *compositionIdentifier, uint64_t chainIndex,
                                           uint64_t *upstreamChainIndices, int upstreamChainIndicesCount) {
    Worker *worker = new Worker{queue,
                                context,
                                function,
                                false,
                                minThreadsNeeded,
                                maxThreadsNeeded,
                                eventId,
                                ryn::compositionHash(compositionIdentifier ? compositionIdentifier : ""),
                                -1,
                                chainIndex,
                                upstreamChainIndices,
                                upstreamChainIndicesCount};
    ryn::syncOn(workersWaitingSync, [&] { workersWaiting.enqueue(worker); });
    RynDispatchSemaphore_signal(schedulingSemaphore);
}

void RynThreadManager::grantThreadsToChain(int minThreadsNeeded, int maxThreadsNeeded, uint64_t eventId,
                                           const char *compositionIdentifier, uint64_t chainIndex) {
    uint64_t hash = ryn::compositionHash(compositionIdentifier ? compositionIdentifier : "");
    ryn::syncOn(threadPoolSync, [&] {
        int32_t claimed = 0;
        if (!triggerThreadPools[eventId][hash].tryClaimThreads(minThreadsNeeded, maxThreadsNeeded, chainIndex,
                                                               &claimed))
            fatalError(__LINE__, "grantThreadsToChain",
                       "Not enough threads available in the thread pool to execute the chain.");
    });
    RynDispatchSemaphore_signal(schedulingSemaphore);
}

void RynThreadManager::grantThreadsToSubcomposition(uint64_t eventId, const char *compositionIdentifier,
                                                    uint64_t chainIndex, const char *subcompositionIdentifier) {
    uint64_t hash = ryn::compositionHash(compositionIdentifier ? compositionIdentifier : "");
    uint64_t subcompositionHash = ryn::compositionHash(subcompositionIdentifier ? subcompositionIdentifier : "");
    ryn::syncOn(threadPoolSync, [&] {
        std::map<uint64_t, ThreadPool> &eventPools = triggerThreadPools[eventId];
        int32_t threads = eventPools[hash].getThreadsClaimed(chainIndex);
        eventPools[subcompositionHash].setTotalThreads(threads);
    });
}

void RynThreadManager::returnThreadsForTriggerWorker(uint64_t eventId) {
    ryn::syncOn(threadPoolSync, [&] {
        triggerThreadPools.erase(eventId);
        workersThreadPool.returnThreads(eventId);
    });
    RynDispatchSemaphore_signal(schedulingSemaphore);
}

void RynThreadManager::returnThreadsForChainWorker(uint64_t eventId, const char *compositionIdentifier,
                                                   uint64_t chainIndex) {
    uint64_t hash = ryn::compositionHash(compositionIdentifier ? compositionIdentifier : "");
    ryn::syncOn(threadPoolSync, [&] {
        std::map<uint64_t, ThreadPool> &eventPools = triggerThreadPools[eventId];
        ThreadPool &pool = eventPools[hash];
        pool.returnThreads(chainIndex);
        if (static_cast<int32_t>(pool.completedChains.size()) == pool.chainCount) {
            eventPools.erase(hash);
            if (eventPools.empty()) {
                triggerThreadPools.erase(eventId);
                workersThreadPool.returnThreads(eventId);
            }
        }
    });
    RynDispatchSemaphore_signal(schedulingSemaphore);
}

int32_t RynThreadManager::getThreadsAvailable() {
    int32_t available = 0;
    ryn::syncOn(threadPoolSync, [&] { available = workersThreadPool.threadsAvailable; });
    return available;
}

bool RynThreadManager::getTriggerThreadPool(uint64_t eventId, const char *compositionIdentifier, ThreadPool *pool) {
    uint64_t hash = ryn::compositionHash(compositionIdentifier ? compositionIdentifier : "");
    bool found = false;
    ryn::syncOn(threadPoolSync, [&] {
        auto event = triggerThreadPools.find(eventId);
        if (event == triggerThreadPools.end()) return;
        auto composition = event->second.find(hash);
        if (composition == event->second.end()) return;
        *pool = composition->second;
        found = true;
    });
    return found;
}

size_t RynThreadManager::getTriggerThreadPoolEventCount() {
    size_t count = 0;
    ryn::syncOn(threadPoolSync, [&] { count = triggerThreadPools.size(); });
    return count;
}

size_t RynThreadManager::getWorkersWaitingCount() {
    size_t count = 0;
    ryn::syncOn(workersWaitingSync, [&] { count = workersWaiting.size(); });
    return count;
}

// ---- C entry points: find the manager through the composition state and forward. ----

namespace {

RynThreadManager *threadManagerFor(RynCompositionState *compositionState) {
    RynThreadManager *manager = ryn::getPersistentState(compositionState)->getThreadManager();
    RynAssert(manager);
    return manager;
}

}  // namespace

void rynScheduleTriggerWorker(RynCompositionState *compositionState, RynDispatchQueue *queue, void *context,
                              RynDispatchFunction function, int minThreadsNeeded, int maxThreadsNeeded,
                              uint64_t eventId, int chainCount) {
    threadManagerFor(compositionState)
        ->scheduleTriggerWorker(queue, context, function, minThreadsNeeded, maxThreadsNeeded, eventId,
                                compositionState->compositionIdentifier, chainCount);
}

void rynScheduleChainWorker(RynCompositionState *compositionState, RynDispatchQueue *queue, void *context,
                            RynDispatchFunction function, int minThreadsNeeded, int maxThreadsNeeded,
                            uint64_t eventId, uint64_t chainIndex, uint64_t *upstreamChainIndices,
                            int upstreamChainIndicesCount) {
    threadManagerFor(compositionState)
        ->scheduleChainWorker(queue, context, function, minThreadsNeeded, maxThreadsNeeded, eventId,
                              compositionState->compositionIdentifier, chainIndex, upstreamChainIndices,
                              upstreamChainIndicesCount);
}

void rynGrantThreadsToChain(RynCompositionState *compositionState, int minThreadsNeeded, int maxThreadsNeeded,
                            uint64_t eventId, uint64_t chainIndex) {
    threadManagerFor(compositionState)
        ->grantThreadsToChain(minThreadsNeeded, maxThreadsNeeded, eventId, compositionState->compositionIdentifier,
                              chainIndex);
}

void rynGrantThreadsToSubcomposition(RynCompositionState *compositionState, uint64_t eventId, uint64_t chainIndex,
                                     const char *subcompositionIdentifier) {
    threadManagerFor(compositionState)
        ->grantThreadsToSubcomposition(eventId, compositionState->compositionIdentifier, chainIndex,
                                       subcompositionIdentifier);
}

void rynReturnThreadsForTriggerWorker(RynCompositionState *compositionState, uint64_t eventId) {
    threadManagerFor(compositionState)->returnThreadsForTriggerWorker(eventId);
}

void rynReturnThreadsForChainWorker(RynCompositionState *compositionState, uint64_t eventId, uint64_t chainIndex) {
    threadManagerFor(compositionState)
        ->returnThreadsForChainWorker(eventId, compositionState->compositionIdentifier, chainIndex);
}
