#include "RynThreadManager.h"

#include <algorithm>
#include <cstdlib>

#include "RynCompositionHash.h"
#include "RynLog.h"
#include "RynRuntimeLookUp.h"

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
    auto found = std::find_if(threadsClaimed.begin(), threadsClaimed.end(),
                              [&](const std::pair<uint64_t, int32_t> &claim) { return claim.first == workerKey; });
    if (found != threadsClaimed.end())
        found->second = claimed;  // replaces an earlier record under the key
    else
        threadsClaimed.emplace_back(workerKey, claimed);
    *threadsClaimedOut = claimed;
    return true;
}

void RynThreadManager::ThreadPool::returnThreads(uint64_t workerKey) {
    auto found = std::find_if(threadsClaimed.begin(), threadsClaimed.end(),
                              [&](const std::pair<uint64_t, int32_t> &claim) { return claim.first == workerKey; });
    if (found == threadsClaimed.end())
        fatalError(__LINE__, __func__, "Couldn't find worker in thread pool to return its threads.");
    threadsAvailable += found->second;
    if (chainCount > 0) {
        auto position = std::lower_bound(completedChains.begin(), completedChains.end(), workerKey);
        if (position == completedChains.end() || *position != workerKey) completedChains.insert(position, workerKey);
    }
    *found = threadsClaimed.back();
    threadsClaimed.pop_back();
}

int32_t RynThreadManager::ThreadPool::getThreadsClaimed(uint64_t workerKey) const {
    for (const std::pair<uint64_t, int32_t> &claim : threadsClaimed)
        if (claim.first == workerKey) return claim.second;
    fatalError(__LINE__, __func__, "Couldn't find worker in thread pool to get its claimed threads.");
}

bool RynThreadManager::ThreadPool::isChainCompleted(uint64_t chainIndex) const {
    return std::binary_search(completedChains.begin(), completedChains.end(), chainIndex);
}

// ---- WorkerQueue ----

RynThreadManager::WorkerQueue::~WorkerQueue() {
    while (oldest)
        dequeue(oldest);
}

void RynThreadManager::WorkerQueue::enqueue(Worker *worker, uint64_t arrival) {
    Node *node = new Node{worker, arrival, newest, nullptr};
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
    for (Node *node = newest; node; node = node->older)
        ++count;
    return count;
}

// ---- RynThreadManager ----

RynThreadManager::RynThreadManager() {
    workersThreadPool.setTotalThreads(processThreadCount);
    schedulingSemaphore = RynDispatchSemaphore_create(0);
    schedulingStoppedSemaphore = RynDispatchSemaphore_create(0);
}

RynThreadManager::~RynThreadManager() {
    // A loop still running would go on using this object after it is gone. Unlike a disable, this doesn't
    // wait for the waiting workers to be admitted: some may never be.
    bool loopRunning = false;
    {
        std::lock_guard<std::mutex> pass(passSync);
        std::lock_guard<std::mutex> lock(sync);
        mayScheduleWorkers = false;
        loopRunning = isSchedulingWorkers.exchange(false);
    }
    if (loopRunning) {
        RynDispatchSemaphore_signal(schedulingSemaphore);
        RynDispatchSemaphore_wait(schedulingStoppedSemaphore, RYN_DISPATCH_TIME_FOREVER);
    }
    for (WorkerQueue *queue : {&triggerWorkersWaiting, &otherWorkersWaiting}) {
        for (WorkerQueue::Node *node = queue->getOldest(); node; node = node->newer) {
            free(node->worker->upstreamChainIndices);
            delete node->worker;
        }
    }
    RynDispatch_release(schedulingSemaphore);
    RynDispatch_release(schedulingStoppedSemaphore);
}

void RynThreadManager::enableSchedulingWorkers() {
    bool startLoop = false;
    {
        std::lock_guard<std::mutex> pass(passSync);
        std::lock_guard<std::mutex> lock(sync);
        mayScheduleWorkers = true;
        // A loop that is still running goes on (it ends only while mayScheduleWorkers is clear).
        startLoop = !isSchedulingWorkers.load();
        isSchedulingWorkers.store(true);
    }
    if (startLoop) {
        RynDispatch_asyncF(RynDispatch_getGlobalQueue(RynDispatchQueuePriority_high), this, schedulingLoop);
        // Workers scheduled while scheduling was off are waiting.
        changeAndAdmit([] {});
    }
}

void RynThreadManager::disableSchedulingWorkers() {
    bool loopRunning = false;
    {
        std::lock_guard<std::mutex> lock(sync);
        mayScheduleWorkers = false;
        // Passes end the loop only while mayScheduleWorkers is clear, so a loop seen running here will signal
        // schedulingStoppedSemaphore when it ends.
        loopRunning = isSchedulingWorkers.load();
    }
    RynDispatchSemaphore_signal(schedulingSemaphore);
    if (loopRunning) RynDispatchSemaphore_wait(schedulingStoppedSemaphore, RYN_DISPATCH_TIME_FOREVER);
}

void RynThreadManager::schedulingLoop(void *threadManager) {
    RynThreadManager *manager = static_cast<RynThreadManager *>(threadManager);
    for (;;) {
        RynDispatchSemaphore_wait(manager->schedulingSemaphore, RYN_DISPATCH_TIME_FOREVER);
        // Every signal comes after its change is made, so the next pass sees the changes of all the signals
        // already given; taking them all now saves passes that would find nothing new.
        while (RynDispatchSemaphore_wait(manager->schedulingSemaphore, RYN_DISPATCH_TIME_NOW) == 0) {
        }
        std::lock_guard<std::mutex> pass(manager->passSync);
        if (!manager->isSchedulingWorkers.load()) break;
        bool ended;
        {
            std::lock_guard<std::mutex> lock(manager->sync);
            ended = manager->dequeueWorkers();
        }
        manager->dispatchWorkers(ended);
        if (ended) break;
    }
    // The waiting disable may destroy the manager, and with it the semaphore, as soon as it is signalled; the
    // pass lock is released before that (the guard above ends with the loop body).
    RynDispatchSemaphore *stopped = manager->schedulingStoppedSemaphore;
    RynDispatch_retain(stopped);
    RynDispatchSemaphore_signal(stopped);
    RynDispatch_release(stopped);
}

template <typename Change>
void RynThreadManager::changeAndAdmit(Change &&change) {
    // Passes run one at a time, so that workers are dispatched in the order they were admitted.
    std::unique_lock<std::mutex> pass(passSync, std::try_to_lock);
    bool runPass = pass.owns_lock() && isSchedulingWorkers.load();
    bool ended = false;
    {
        std::lock_guard<std::mutex> lock(sync);
        change();
        if (runPass) ended = dequeueWorkers();
    }
    if (runPass) {
        dispatchWorkers(ended);
        return;
    }
    // A pass is running (it may have missed this change) or scheduling is off: the loop runs one later.
    if (pass.owns_lock()) pass.unlock();
    RynDispatchSemaphore_signal(schedulingSemaphore);
}

bool RynThreadManager::dequeueWorkers() {
    nodesToDequeue.clear();
    admitWorkers();
    workersToSchedule.clear();
    for (WorkerQueue::Node *node : nodesToDequeue) {
        Worker *worker = node->worker;
        workersToSchedule.push_back(worker);
        (claimsFromProcessBudget(worker) ? triggerWorkersWaiting : otherWorkersWaiting).dequeue(node);
    }
    nodesToDequeue.clear();
    bool ended = !mayScheduleWorkers && !triggerWorkersWaiting.getOldest() && !otherWorkersWaiting.getOldest();
    if (ended) isSchedulingWorkers.store(false);
    return ended;
}

void RynThreadManager::dispatchWorkers(bool ended) {
    // Inside the pass, so that a disable can't return before the workers it waited for are dispatched, and
    // workers for one serial queue reach it in the order they were admitted.
    for (Worker *worker : workersToSchedule) {
        RynDispatch_asyncF(worker->queue, worker->context, worker->function);
        delete worker;
    }
    workersToSchedule.clear();
    // A pass run outside the loop wakes it, so that it sees the end and signals the waiting disable.
    if (ended) RynDispatchSemaphore_signal(schedulingSemaphore);
}

bool RynThreadManager::claimsFromProcessBudget(const Worker *worker) {
    return worker->isTrigger && worker->minThreadsNeeded >= 0 && worker->maxThreadsNeeded >= 0;
}

void RynThreadManager::admitWorkers() {
    WorkerQueue::Node *trigger = triggerWorkersWaiting.getOldest();
    WorkerQueue::Node *other = otherWorkersWaiting.getOldest();
    // Both queues are walked together, oldest first, as one queue in arrival order. Once a trigger worker is
    // refused, no later trigger worker may overtake it in this pass, so the trigger queue is done.
    while (trigger || other) {
        if (trigger && (!other || trigger->arrival < other->arrival)) {
            Worker *worker = trigger->worker;
            int32_t claimed = 0;
            if (!workersThreadPool.tryClaimThreads(worker->minThreadsNeeded, worker->maxThreadsNeeded, worker->eventId,
                                                   &claimed)) {
                trigger = nullptr;
                continue;
            }
            ThreadPool &pool = triggerThreadPools[worker->eventId][worker->compositionHash];
            pool.setTotalThreads(claimed);
            pool.chainCount = worker->chainCount;
            nodesToDequeue.push_back(trigger);
            trigger = trigger->newer;
            continue;
        }

        Worker *worker = other->worker;
        WorkerQueue::Node *node = other;
        other = other->newer;
        if (worker->isTrigger) {
            // Runs on a budget granted to its (sub)composition elsewhere.
            triggerThreadPools[worker->eventId][worker->compositionHash].chainCount = worker->chainCount;
            nodesToDequeue.push_back(node);
            continue;
        }
        ThreadPool &pool = triggerThreadPools[worker->eventId][worker->compositionHash];
        bool upstreamComplete = true;
        for (int32_t i = 0; i < worker->upstreamChainIndicesCount; ++i) {
            if (!pool.isChainCompleted(worker->upstreamChainIndices[i])) {
                upstreamComplete = false;
                break;
            }
        }
        if (!upstreamComplete) continue;
        int32_t claimed = 0;
        if (!pool.tryClaimThreads(worker->minThreadsNeeded, worker->maxThreadsNeeded, worker->chainIndex, &claimed))
            continue;
        free(worker->upstreamChainIndices);
        worker->upstreamChainIndices = nullptr;
        nodesToDequeue.push_back(node);
    }
}

void RynThreadManager::enqueue(Worker *worker) {
    changeAndAdmit([&] {
        (claimsFromProcessBudget(worker) ? triggerWorkersWaiting : otherWorkersWaiting).enqueue(worker, nextArrival++);
    });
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
    enqueue(new Worker{queue, context, function, true, minThreadsNeeded, maxThreadsNeeded, eventId,
                       ryn::compositionHash(compositionIdentifier), chainCount, noChainIndex, nullptr, 0});
}

void RynThreadManager::scheduleChainWorker(RynDispatchQueue *queue, void *context, RynDispatchFunction function,
                                           int minThreadsNeeded, int maxThreadsNeeded, uint64_t eventId,
                                           const char *compositionIdentifier, uint64_t chainIndex,
                                           uint64_t *upstreamChainIndices, int upstreamChainIndicesCount) {
    enqueue(new Worker{queue, context, function, false, minThreadsNeeded, maxThreadsNeeded, eventId,
                       ryn::compositionHash(compositionIdentifier), -1, chainIndex, upstreamChainIndices,
                       upstreamChainIndicesCount});
}

void RynThreadManager::grantThreadsToChain(int minThreadsNeeded, int maxThreadsNeeded, uint64_t eventId,
                                           const char *compositionIdentifier, uint64_t chainIndex) {
    uint64_t hash = ryn::compositionHash(compositionIdentifier);
    changeAndAdmit([&] {
        int32_t claimed = 0;
        if (!triggerThreadPools[eventId][hash].tryClaimThreads(minThreadsNeeded, maxThreadsNeeded, chainIndex,
                                                               &claimed))
            fatalError(__LINE__, "grantThreadsToChain",
                       "Not enough threads available in the thread pool to execute the chain.");
    });
}

void RynThreadManager::grantThreadsToSubcomposition(uint64_t eventId, const char *compositionIdentifier,
                                                    uint64_t chainIndex, const char *subcompositionIdentifier) {
    uint64_t hash = ryn::compositionHash(compositionIdentifier);
    uint64_t subcompositionHash = ryn::compositionHash(subcompositionIdentifier);
    std::lock_guard<std::mutex> lock(sync);
    std::map<uint64_t, ThreadPool> &eventPools = triggerThreadPools[eventId];
    int32_t threads = eventPools[hash].getThreadsClaimed(chainIndex);
    // Created if absent; its chainCount stays as it is.
    eventPools[subcompositionHash].setTotalThreads(threads);
}

void RynThreadManager::returnThreadsForTriggerWorker(uint64_t eventId) {
    changeAndAdmit([&] {
        triggerThreadPools.erase(eventId);
        workersThreadPool.returnThreads(eventId);
    });
}

void RynThreadManager::returnThreadsForChainWorker(uint64_t eventId, const char *compositionIdentifier,
                                                   uint64_t chainIndex) {
    uint64_t hash = ryn::compositionHash(compositionIdentifier);
    changeAndAdmit([&] {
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
}

int32_t RynThreadManager::getThreadsAvailable() {
    std::lock_guard<std::mutex> lock(sync);
    return workersThreadPool.threadsAvailable;
}

bool RynThreadManager::getTriggerThreadPool(uint64_t eventId, const char *compositionIdentifier, ThreadPool *pool) {
    uint64_t hash = ryn::compositionHash(compositionIdentifier);
    std::lock_guard<std::mutex> lock(sync);
    auto event = triggerThreadPools.find(eventId);
    if (event == triggerThreadPools.end()) return false;
    auto composition = event->second.find(hash);
    if (composition == event->second.end()) return false;
    *pool = composition->second;
    return true;
}

size_t RynThreadManager::getTriggerThreadPoolEventCount() {
    std::lock_guard<std::mutex> lock(sync);
    return triggerThreadPools.size();
}

size_t RynThreadManager::getWorkersWaitingCount() {
    std::lock_guard<std::mutex> lock(sync);
    return triggerWorkersWaiting.size() + otherWorkersWaiting.size();
}

// ---- C entry points: find the manager through the composition state and forward. ----

namespace {

RynThreadManager *threadManagerFor(RynCompositionState *compositionState) {
    RynThreadManager *manager = ryn::getThreadManager(compositionState);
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
                            RynDispatchFunction function, int minThreadsNeeded, int maxThreadsNeeded, uint64_t eventId,
                            uint64_t chainIndex, uint64_t *upstreamChainIndices, int upstreamChainIndicesCount) {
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
