#include "RynThreadManagerAdmission.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <limits>

#include "RynLog.h"

namespace ryn::admission {

// ---- WorkerList ----

void WorkerList::pushNewest(Worker *worker) {
    worker->older = newest_;
    worker->newer = nullptr;
    if (newest_)
        newest_->newer = worker;
    else
        oldest_ = worker;
    newest_ = worker;
}

void WorkerList::remove(Worker *worker) {
    if (worker->older)
        worker->older->newer = worker->newer;
    else
        oldest_ = worker->newer;
    if (worker->newer)
        worker->newer->older = worker->older;
    else
        newest_ = worker->older;
    worker->older = worker->newer = nullptr;
}

// ---- EventIndex ----

void EventIndex::insert(Event *event) {
    if ((count + 1) * 2 > slots.size()) grow();
    size_t mask = slots.size() - 1;
    size_t slot = slotOf(event->eventId);
    while (slots[slot])
        slot = (slot + 1) & mask;
    slots[slot] = event;
    ++count;
}

void EventIndex::erase(uint64_t eventId) {
    if (slots.empty()) return;
    size_t mask = slots.size() - 1;
    size_t hole = slotOf(eventId);
    for (; slots[hole]; hole = (hole + 1) & mask)
        if (slots[hole]->eventId == eventId) break;
    if (!slots[hole]) return;
    slots[hole] = nullptr;
    --count;
    // Linear probing finds an entry only through an unbroken run from its home slot: move later entries of the
    // run back into the hole unless their home lies after the hole.
    for (size_t slot = (hole + 1) & mask; slots[slot]; slot = (slot + 1) & mask) {
        size_t home = slotOf(slots[slot]->eventId);
        bool homeAfterHole = hole <= slot ? (hole < home && home <= slot) : (hole < home || home <= slot);
        if (homeAfterHole) continue;
        slots[hole] = slots[slot];
        slots[slot] = nullptr;
        hole = slot;
    }
}

void EventIndex::grow() {
    std::vector<Event *> old;
    old.swap(slots);
    slots.assign(std::max<size_t>(16, old.size() * 2), nullptr);
    count = 0;
    for (Event *event : old)
        if (event) insert(event);
}

// ---- AdmittedQueue ----

void AdmittedQueue::push(const Admitted &admitted) {
    if (count == capacity) {
        uint32_t grownCapacity = std::max<uint32_t>(64, capacity * 2);
        std::unique_ptr<Admitted[]> grown(new Admitted[grownCapacity]);
        for (uint32_t i = 0; i < count; ++i)
            grown[i] = ring[(first + i) & (capacity - 1)];
        ring = std::move(grown);
        capacity = grownCapacity;
        first = 0;
    }
    ring[(first + count) & (capacity - 1)] = admitted;
    ++count;
    ++pushed;
}

size_t AdmittedQueue::take(Admitted *out, size_t most) {
    uint32_t taken = static_cast<uint32_t>(std::min<size_t>(most, count));
    for (uint32_t i = 0; i < taken; ++i)
        out[i] = ring[(first + i) & (capacity - 1)];
    if (taken) first = (first + taken) & (capacity - 1);
    count -= taken;
    return taken;
}

// The groups of fields that share a cache line in the admission block keep to their sizes.
static_assert(sizeof(AdmittedQueue) == 32 && sizeof(WorkerList) == 16 && sizeof(Spares<Worker>) == 16,
              "the spare workers, the admitted queue and a trigger list fill one cache line");

[[noreturn]] void fatalError(unsigned int line, const char *function, const char *text) {
    RynLog("RynThreadManager", line, function, "%s", text);
    RynLog_backtrace();
    abort();
}

namespace {

/// Claims the threads of chain 0 of an admitted trigger worker, as its own grant would.
void claimFirstChain(RynThreadManager::ThreadPool &budget, int32_t threads) {
    if (threads <= 0) return;
    int32_t claimed = 0;
    if (!budget.tryClaimThreads(threads, threads, 0, &claimed))
        fatalError(__LINE__, "grantThreadsToChain",
                   "Not enough threads available in the thread pool to execute the chain.");
}

}  // namespace

}  // namespace ryn::admission

// ---- ThreadPool ----
// Here rather than beside the manager, so that the pass, which calls it most, can have it inlined; the private
// helpers are used in this file only.

void RynThreadManager::ThreadPool::setTotalThreads(int32_t count) {
    totalThreads = count;
    threadsAvailable = count;
}

void RynThreadManager::ThreadPool::reset() {
    setTotalThreads(0);
    chainCount = 0;
    claimedInTable = 0;
    completedCount = 0;
    otherClaims.clear();
    completedBelow64 = 0;
    completedFrom64.clear();
}

inline RynThreadManager::ThreadPool::Claim *RynThreadManager::ThreadPool::findOtherClaim(uint64_t workerKey) {
    for (Claim &claim : otherClaims)
        if (claim.workerKey == workerKey) return &claim;
    return nullptr;
}

inline const RynThreadManager::ThreadPool::Claim *RynThreadManager::ThreadPool::findOtherClaim(
    uint64_t workerKey) const {
    return const_cast<ThreadPool *>(this)->findOtherClaim(workerKey);
}

inline void RynThreadManager::ThreadPool::markCompleted(uint64_t chainIndex) {
    if (chainIndex < 64) {
        uint64_t bit = 1ull << chainIndex;
        if (completedBelow64 & bit) return;
        completedBelow64 |= bit;
    } else {
        auto position = std::lower_bound(completedFrom64.begin(), completedFrom64.end(), chainIndex);
        if (position != completedFrom64.end() && *position == chainIndex) return;
        completedFrom64.insert(position, chainIndex);
    }
    ++completedCount;
}

void RynThreadManager::ThreadPool::claimOther(uint64_t workerKey, int32_t threads) {
    if (Claim *earlier = findOtherClaim(workerKey))
        earlier->threads = threads;
    else
        otherClaims.push_back({workerKey, threads});
}

void RynThreadManager::ThreadPool::returnOther(uint64_t workerKey) {
    Claim *claim = workerKey < tableKeys ? nullptr : findOtherClaim(workerKey);
    if (!claim)
        ryn::admission::fatalError(__LINE__, "returnThreads",
                                   "Couldn't find worker in thread pool to return its threads.");
    threadsAvailable += claim->threads;
    *claim = otherClaims.back();
    otherClaims.pop_back();
    if (chainCount > 0) markCompleted(workerKey);
}

int32_t RynThreadManager::ThreadPool::getThreadsClaimed(uint64_t workerKey) const {
    if (workerKey < tableKeys) {
        if (claimedInTable >> workerKey & 1) return threadsInTable[workerKey];
    } else if (const Claim *claim = findOtherClaim(workerKey)) {
        return claim->threads;
    }
    ryn::admission::fatalError(__LINE__, __func__, "Couldn't find worker in thread pool to get its claimed threads.");
}

bool RynThreadManager::ThreadPool::isCompletedFrom64(uint64_t chainIndex) const {
    return std::binary_search(completedFrom64.begin(), completedFrom64.end(), chainIndex);
}

using ryn::admission::Event;
using ryn::admission::Pool;
using ryn::admission::Worker;
using ryn::admission::WorkerList;

RynThreadManager::Admission::~Admission() {
    // The groups of fields keep to their cache lines: all that every call touches in the first (a field of a
    // later line there costs each call one more line from the core that held the lock last).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(Admission, attachedBatch) + sizeof(attachedBatch) <= 64 &&
                      offsetof(Admission, workerSpares) == 64 && offsetof(Admission, events) == 128 &&
                      offsetof(Admission, waitingCount) + sizeof(waitingCount) <= 192,
                  "the admission block's first three cache lines hold their groups");
#pragma GCC diagnostic pop
    auto freeWaiting = [](WorkerList &list) {
        while (Worker *worker = list.oldest()) {
            list.remove(worker);
            free(worker->ownedUpstream);
            delete worker;
        }
    };
    freeWaiting(processTriggers);
    freeWaiting(otherTriggers);
    events.forEach([&](Event *event) {
        for (Pool *pool = event->pools, *next; pool; pool = next) {
            next = pool->nextOfEvent;
            freeWaiting(pool->waiters);
            delete pool;
        }
        delete event;
    });
}

void RynThreadManager::Admission::enqueue(Worker *worker) {
    worker->arrival = nextArrival++;
    worker->pool = nullptr;
    ++waitingCount;
    if (worker->claimsFromProcessBudget()) {
        if (processTriggers.empty()) processTriggersMayGo = true;
        processTriggers.pushNewest(worker);
    } else if (worker->isTrigger) {
        otherTriggers.pushNewest(worker);
    } else {
        Pool &waitedOn = pool(worker->eventId, worker->compositionHash);
        worker->pool = &waitedOn;
        waitedOn.waiters.pushNewest(worker);
        if (!waitedOn.dirty) {
            markChanged(waitedOn);
            waitedOn.walkFrom = worker;
        }
    }
}

Pool *RynThreadManager::Admission::findPool(uint64_t eventId, uint64_t compositionHash) const {
    if (lastPool && lastPool->eventId == eventId && lastPool->compositionHash == compositionHash) return lastPool;
    Event *event = events.find(eventId);
    if (!event) return nullptr;
    for (Pool *pool = event->pools; pool; pool = pool->nextOfEvent) {
        if (pool->compositionHash == compositionHash) {
            lastPool = pool;
            return pool;
        }
    }
    return nullptr;
}

Pool &RynThreadManager::Admission::pool(uint64_t eventId, uint64_t compositionHash) {
    if (lastPool && lastPool->eventId == eventId && lastPool->compositionHash == compositionHash) return *lastPool;
    Event *event = events.find(eventId);
    if (!event) {
        event = eventSpares.take();
        event->eventId = eventId;
        event->pools = nullptr;
        event->processThreads = 0;
        event->holdsProcessThreads = false;
        events.insert(event);
    }
    for (Pool *pool = event->pools; pool; pool = pool->nextOfEvent) {
        if (pool->compositionHash == compositionHash) {
            lastPool = pool;
            return *pool;
        }
    }
    Pool *pool = poolSpares.take();
    pool->eventId = eventId;
    pool->compositionHash = compositionHash;
    pool->event = event;
    pool->budget.reset();
    pool->nextOfEvent = event->pools;
    pool->dirty = false;
    pool->walkFrom = nullptr;
    pool->nextDirty = nullptr;
    pool->walkedInPass = 0;
    pool->keptForWaiters = false;
    event->pools = pool;
    lastPool = pool;
    return *pool;
}

void RynThreadManager::Admission::markChanged(Pool &pool) {
    pool.walkFrom = nullptr;
    if (pool.dirty || pool.waiters.empty()) return;
    pool.dirty = true;
    pool.nextDirty = dirtyPools;
    dirtyPools = &pool;
}

void RynThreadManager::Admission::releasePool(Pool *pool) {
    if (pool->dirty) {
        Pool **link = &dirtyPools;
        while (*link != pool)
            link = &(*link)->nextDirty;
        *link = pool->nextDirty;
    }
    if (lastPool == pool) lastPool = nullptr;
    poolSpares.put(pool);
}

void RynThreadManager::Admission::erasePool(Pool &pool) {
    Event *event = pool.event;
    if (!pool.waiters.empty()) {
        // Its waiters wait on a new, empty pool.
        pool.budget.reset();
        pool.keptForWaiters = true;
        markChanged(pool);
    } else {
        for (Pool **link = &event->pools; *link; link = &(*link)->nextOfEvent) {
            if (*link == &pool) {
                *link = pool.nextOfEvent;
                break;
            }
        }
        releasePool(&pool);
    }
    for (Pool *other = event->pools; other; other = other->nextOfEvent)
        if (!other->keptForWaiters) return;
    returnProcessThreads(*event);
    if (!event->pools) {
        events.erase(event->eventId);
        eventSpares.put(event);
    }
}

void RynThreadManager::Admission::returnTriggerThreads(uint64_t eventId) {
    Event *event = events.find(eventId);
    if (!event)
        ryn::admission::fatalError(__LINE__, "returnThreads",
                                   "Couldn't find worker in thread pool to return its threads.");
    returnProcessThreads(*event);
    erasePools(*event);
}

void RynThreadManager::Admission::erasePools(Event &event) {
    Pool **link = &event.pools;
    while (Pool *pool = *link) {
        if (!pool->waiters.empty()) {
            pool->budget.reset();
            pool->keptForWaiters = true;
            markChanged(*pool);
            link = &pool->nextOfEvent;
            continue;
        }
        *link = pool->nextOfEvent;
        releasePool(pool);
    }
    if (!event.pools) {
        events.erase(event.eventId);
        eventSpares.put(&event);
    }
}

void RynThreadManager::Admission::returnProcessThreads(Event &event) {
    if (!event.holdsProcessThreads)
        ryn::admission::fatalError(__LINE__, "returnThreads",
                                   "Couldn't find worker in thread pool to return its threads.");
    processThreadsAvailable += event.processThreads;
    event.holdsProcessThreads = false;
    processTriggersMayGo = true;
}

bool RynThreadManager::Admission::endChainDirectly(uint64_t eventId, uint64_t compositionHash,
                                                   const RynChainWorkerToSchedule *workers, int workerCount,
                                                   uint64_t returningChainIndex) {
    // Settled: every pass so far has run, and left no pool changed and no trigger free to go.
    if (!isSchedulingWorkers || !mayScheduleWorkers || dirtyPools || processTriggersMayGo || !otherTriggers.empty() ||
        static_cast<unsigned int>(workerCount) > static_cast<unsigned int>(maxWorkersEndingDirectly))
        return false;
    Pool *pool = findPool(eventId, compositionHash);
    // Workers scheduled behind others would be walked after them.
    if (!pool || pool->keptForWaiters || (workerCount > 0 && !pool->waiters.empty())) return false;
    RynThreadManager::ThreadPool &budget = pool->budget;
    // The return must leave the pool in place: it ends the pool once every chain of the event has returned.
    if (budget.chainCount <= 0 || budget.completedChainCount() + 1 >= budget.chainCount ||
        budget.isChainCompleted(returningChainIndex))
        return false;
    // Each worker's upstream chains as a mask; each must wait for the returning chain. Chains from 64 up (which
    // generated code doesn't number) take the general way.
    uint64_t below64[maxWorkersEndingDirectly];
    for (int i = 0; i < workerCount; ++i) {
        const uint64_t *upstream = workers[i].upstreamChainIndices;
        int count = workers[i].upstreamChainIndicesCount;
        if (count > Worker::inlineUpstreamCapacity) return false;
        uint64_t mask = 0;
        for (int j = 0; j < count; ++j) {
            if (upstream[j] >= 64) return false;
            mask |= 1ull << upstream[j];
        }
        if (returningChainIndex >= 64 || !(mask >> returningChainIndex & 1)) return false;
        below64[i] = mask;
    }
    // As the general way: each worker arrives, the pass after the last is skipped (it would refuse them all, as
    // each waits for the returning chain), the chain returns, and the pass after it walks the pool's waiters, which
    // are these, oldest first.
    budget.returnThreads(returningChainIndex);
    pool->walkedInPass = ++passNumber;
    if (workerCount == 0) {
        // The return alone: the pass walks the workers that waited on the pool before, oldest first.
        for (Worker *worker = pool->waiters.oldest(), *newer; worker; worker = newer) {
            newer = worker->newer;
            if (admitChain(worker)) {
                pool->waiters.remove(worker);
                retire(worker);
            }
        }
        return true;
    }
    uint64_t arrival = nextArrival;
    nextArrival += static_cast<uint64_t>(workerCount);
    for (int i = 0; i < workerCount; ++i, ++arrival) {
        const RynChainWorkerToSchedule &w = workers[i];
        int32_t claimed = 0;
        if (budget.areChainsCompleted(below64[i]) &&
            budget.tryClaimThreads(w.minThreadsNeeded, w.maxThreadsNeeded, w.chainIndex, &claimed)) {
            pushAdmitted({w.queue, w.context, w.function});
            continue;
        }
        Worker *worker = workerSpares.take();
        worker->setChainWorker(w.queue, w.context, w.function, w.minThreadsNeeded, w.maxThreadsNeeded, eventId,
                               compositionHash, w.chainIndex);
        worker->ownedUpstream = nullptr;
        std::copy(w.upstreamChainIndices, w.upstreamChainIndices + w.upstreamChainIndicesCount, worker->inlineUpstream);
        worker->upstreamChainIndices = worker->inlineUpstream;
        worker->upstreamChainIndicesCount = w.upstreamChainIndicesCount;
        worker->upstreamBelow64 = below64[i];
        worker->hasUpstreamFrom64 = false;
        worker->arrival = arrival;
        worker->pool = pool;
        pool->waiters.pushNewest(worker);
        ++waitingCount;
    }
    return true;
}

inline void RynThreadManager::Admission::pushAdmitted(const Admitted &work) {
    // Once the batch is full the rest go to the queue, behind it.
    if (attachedBatch && attachedCount < ryn::admission::dispatchBatch) {
        attachedBatch[attachedCount++] = work;
        admitted.countPushed();
    } else {
        admitted.push(work);
    }
}

void RynThreadManager::Admission::retire(Worker *worker) {
    pushAdmitted({worker->queue, worker->context, worker->function});
    --waitingCount;
    if (worker->ownedUpstream) {
        free(worker->ownedUpstream);
        worker->ownedUpstream = nullptr;
    }
    workerSpares.put(worker);
}

bool RynThreadManager::Admission::admitChain(Worker *worker) {
    RynThreadManager::ThreadPool &budget = worker->pool->budget;
    if (!budget.areChainsCompleted(worker->upstreamBelow64)) return false;
    if (worker->hasUpstreamFrom64) {
        for (int32_t i = 0; i < worker->upstreamChainIndicesCount; ++i)
            if (!budget.isChainCompleted(worker->upstreamChainIndices[i])) return false;
    }
    int32_t claimed = 0;
    return budget.tryClaimThreads(worker->minThreadsNeeded, worker->maxThreadsNeeded, worker->chainIndex, &claimed);
}

bool RynThreadManager::Admission::admitProcessTrigger(Worker *worker) {
    if (processThreadsAvailable < worker->minThreadsNeeded) return false;
    int32_t claimed = std::min(worker->maxThreadsNeeded, processThreadsAvailable);
    processThreadsAvailable -= claimed;
    processTriggers.remove(worker);
    Pool &budgetPool = pool(worker->eventId, worker->compositionHash);
    // A claim of the same event from before is replaced, as a budget replaces a worker's earlier claim.
    budgetPool.event->processThreads = claimed;
    budgetPool.event->holdsProcessThreads = true;
    budgetPool.budget.setTotalThreads(claimed);
    budgetPool.budget.chainCount = worker->chainCount;
    ryn::admission::claimFirstChain(budgetPool.budget, worker->firstChainThreads);
    uint64_t arrival = worker->arrival;
    retire(worker);
    if (budgetPool.waiters.empty()) return true;
    // Workers waiting on the pool from before saw it as it was, as a walk of every worker would have; the next
    // pass sees them with the new budget.
    markChanged(budgetPool);
    if (budgetPool.walkedInPass != passNumber) {
        // This pass walks its waiters that came after the trigger.
        budgetPool.walkedInPass = passNumber;
        Worker *newer = budgetPool.waiters.oldest();
        while (newer && newer->arrival < arrival)
            newer = newer->newer;
        if (newer) cursors.push_back({newer, &budgetPool, false});
    }
    return true;
}

void RynThreadManager::Admission::admitOtherTrigger(Worker *worker) {
    otherTriggers.remove(worker);
    Pool &budgetPool = pool(worker->eventId, worker->compositionHash);
    budgetPool.budget.chainCount = worker->chainCount;
    ryn::admission::claimFirstChain(budgetPool.budget, worker->firstChainThreads);
    retire(worker);
}

Worker *RynThreadManager::Admission::startWalk(Pool *pool) {
    Worker *first = pool->walkFrom ? pool->walkFrom : pool->waiters.oldest();
    pool->dirty = false;
    pool->walkFrom = nullptr;
    pool->nextDirty = nullptr;
    pool->keptForWaiters = false;  // a walk of every worker would have made it anew by now
    pool->walkedInPass = passNumber;
    return first;
}

void RynThreadManager::Admission::admitFromOnePool(Pool *pool) {
    for (Worker *worker = startWalk(pool), *newer; worker; worker = newer) {
        newer = worker->newer;
        if (admitChain(worker)) {
            pool->waiters.remove(worker);
            retire(worker);
        }
    }
}

void RynThreadManager::Admission::admit() {
    bool triggersMayGo = processTriggersMayGo && !processTriggers.empty();
    // The walk below ends with the oldest trigger refused, or none left.
    processTriggersMayGo = false;
    ++passNumber;
    if (!triggersMayGo && otherTriggers.empty()) {
        // Most passes: one changed pool or none.
        if (!dirtyPools) return;
        if (!dirtyPools->nextDirty) {
            Pool *pool = dirtyPools;
            dirtyPools = nullptr;
            return admitFromOnePool(pool);
        }
    }
    cursors.clear();
    if (triggersMayGo && otherTriggers.empty() && !dirtyPools) {
        // Only the trigger queue: walked on its own until a refusal, unless an admitted trigger's pool has
        // waiters to walk with it.
        for (Worker *worker = processTriggers.oldest(); worker;) {
            Worker *newer = worker->newer;
            if (!admitProcessTrigger(worker)) return;
            worker = newer;
            if (!cursors.empty()) {
                if (worker) cursors.push_back({worker, nullptr, true});
                return walkCursors();
            }
        }
        return;
    }
    if (triggersMayGo) cursors.push_back({processTriggers.oldest(), nullptr, true});
    if (!otherTriggers.empty()) cursors.push_back({otherTriggers.oldest(), nullptr, false});
    Pool *changed = dirtyPools;
    dirtyPools = nullptr;
    while (changed) {
        Pool *pool = changed;
        changed = pool->nextDirty;
        if (Worker *first = startWalk(pool)) cursors.push_back({first, pool, false});
    }
    walkCursors();
}

void RynThreadManager::Admission::walkCursors() {
    // The lists are walked together, oldest first, as one queue in arrival order.
    for (;;) {
        size_t oldest = cursors.size();
        uint64_t oldestArrival = std::numeric_limits<uint64_t>::max();
        for (size_t i = 0; i < cursors.size(); ++i) {
            if (cursors[i].next && cursors[i].next->arrival < oldestArrival) {
                oldest = i;
                oldestArrival = cursors[i].next->arrival;
            }
        }
        if (oldest == cursors.size()) break;
        // Admitting a trigger may add a cursor, so the entry is looked up by index each time.
        Worker *worker = cursors[oldest].next;
        Worker *newer = worker->newer;
        if (Pool *pool = cursors[oldest].pool) {
            cursors[oldest].next = newer;
            if (admitChain(worker)) {
                pool->waiters.remove(worker);
                retire(worker);
            }
        } else if (cursors[oldest].processTriggers) {
            // Once a trigger worker is refused, no later one may overtake it in this pass.
            bool admittedTrigger = admitProcessTrigger(worker);
            cursors[oldest].next = admittedTrigger ? newer : nullptr;
        } else {
            cursors[oldest].next = newer;
            admitOtherTrigger(worker);
        }
    }
}
