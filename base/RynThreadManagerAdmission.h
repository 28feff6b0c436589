// Private to the thread manager: the records of admission (waiting workers, the budgets of events, admitted
// workers not yet dispatched) and the admission pass over them. Records are reused, so the steady state of a
// running composition allocates nothing per event. Not thread-safe: the manager calls it under its lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <vector>

#include "RynSpinningMutex.h"
#include "RynThreadManager.h"

namespace ryn::admission {

struct Pool;
struct Event;

/// Inconsistent calls from the generated code (a chain returned twice, ...): reports `text` as coming from
/// `function` and ends the process, since no state can be trusted afterwards.
[[noreturn]] void fatalError(unsigned int line, const char *function, const char *text);

/// One worker waiting to be admitted, linked into the one list it waits in.
struct Worker {
    /// Upstream chain indices up to this many are kept in the record itself.
    static constexpr int inlineUpstreamCapacity = 6;

    RynDispatchQueue *queue;       ///< where `function` runs once admitted
    void *context;                 ///< the argument of `function`
    RynDispatchFunction function;  ///< the worker's code
    bool isTrigger;                ///< trigger worker, else chain worker
    int32_t minThreadsNeeded;
    int32_t maxThreadsNeeded;
    uint64_t eventId;
    uint64_t compositionHash;  ///< hash of the identifier of the (sub)composition that scheduled it
    int32_t chainCount;        ///< trigger workers: chains of the event; chain workers: -1
    /// Trigger workers: threads that chain 0, which the worker runs itself, claims as the worker is admitted;
    /// 0: none (the worker grants them itself).
    int32_t firstChainThreads;
    uint64_t chainIndex;                   ///< chain workers: the chain; trigger workers: all ones
    const uint64_t *upstreamChainIndices;  ///< inlineUpstream, ownedUpstream or null
    int32_t upstreamChainIndicesCount;
    uint64_t inlineUpstream[inlineUpstreamCapacity];
    uint64_t *ownedUpstream;   ///< a malloc'd array the record frees, for more indices than fit inline; else null
    uint64_t upstreamBelow64;  ///< bit i: chain i is upstream
    bool hasUpstreamFrom64;    ///< a chain from 64 up is upstream too

    uint64_t arrival;   ///< position among all workers scheduled on the manager
    Worker *older;      ///< the neighbour added before this one in its list
    Worker *newer;      ///< the neighbour added after this one in its list
    Pool *pool;         ///< chain workers: the budget they wait on
    Worker *nextSpare;  ///< while a spare: the next spare

    /// Makes the record a chain worker's, its upstream list left to the caller (upstreamChainIndices and the fields
    /// after it).
    void setChainWorker(RynDispatchQueue *workerQueue, void *workerContext, RynDispatchFunction workerFunction,
                        int32_t minThreads, int32_t maxThreads, uint64_t event, uint64_t hash, uint64_t chain) {
        queue = workerQueue;
        context = workerContext;
        function = workerFunction;
        isTrigger = false;
        minThreadsNeeded = minThreads;
        maxThreadsNeeded = maxThreads;
        eventId = event;
        compositionHash = hash;
        chainCount = -1;
        firstChainThreads = 0;
        chainIndex = chain;
    }

    /// Sets upstreamBelow64 and hasUpstreamFrom64 from the upstream list.
    void setUpstreamMask() {
        upstreamBelow64 = 0;
        hasUpstreamFrom64 = false;
        for (int32_t i = 0; i < upstreamChainIndicesCount; ++i) {
            if (upstreamChainIndices[i] < 64)
                upstreamBelow64 |= 1ull << upstreamChainIndices[i];
            else
                hasUpstreamFrom64 = true;
        }
    }

    /// Whether the worker claims from the process-wide budget (and so waits in the trigger queue).
    bool claimsFromProcessBudget() const { return isTrigger && minThreadsNeeded >= 0 && maxThreadsNeeded >= 0; }
};

/// Workers in arrival order, linked through their records. Doesn't own them.
class WorkerList {
public:
    void pushNewest(Worker *worker);
    void remove(Worker *worker);
    Worker *oldest() const { return oldest_; }
    bool empty() const { return !oldest_; }

private:
    Worker *oldest_ = nullptr;
    Worker *newest_ = nullptr;
};

/// The budget of one event in one (sub)composition, and the chain workers waiting on it.
struct Pool {
    uint64_t eventId;
    uint64_t compositionHash;
    Event *event;  ///< the event it belongs to
    RynThreadManager::ThreadPool budget;
    WorkerList waiters;
    Pool *nextOfEvent;  ///< the event's other pools
    bool dirty;         ///< changed, or has new waiters, since its waiters were last walked
    /// When only new waiters came since the last walk, the oldest of them: the others would be refused again.
    /// Null: walk them all.
    Worker *walkFrom;
    Pool *nextDirty;        ///< the other dirty pools
    uint64_t walkedInPass;  ///< the pass that last walked its waiters
    /// Dropped while workers waited on it, and kept for them until the next pass: it no longer holds its
    /// event's threads.
    bool keptForWaiters;
    Pool *nextSpare;  ///< while a spare: the next spare
};

/// The pools of one event, and its trigger's claim on the process-wide budget.
struct Event {
    uint64_t eventId;
    Pool *pools;
    int32_t processThreads;    ///< the claim, while holdsProcessThreads
    bool holdsProcessThreads;  ///< its trigger worker was admitted on the process-wide budget and hasn't returned
    Event *nextSpare;          ///< while a spare: the next spare
};

/// Event id -> event, by open addressing. Grows with the most events ever held at once and never shrinks, so
/// that holding as many again allocates nothing.
class EventIndex {
public:
    Event *find(uint64_t eventId) const {
        if (slots.empty()) return nullptr;
        size_t mask = slots.size() - 1;
        for (size_t slot = slotOf(eventId); slots[slot]; slot = (slot + 1) & mask)
            if (slots[slot]->eventId == eventId) return slots[slot];
        return nullptr;
    }
    /// The event must not be indexed yet.
    void insert(Event *event);
    void erase(uint64_t eventId);
    size_t size() const { return count; }
    /// Calls `visit` with each event.
    template <typename Visit>
    void forEach(Visit visit) const {
        for (Event *event : slots)
            if (event) visit(event);
    }

private:
    size_t slotOf(uint64_t eventId) const {
        // Event ids are consecutive: multiplying spreads them over the table.
        uint64_t mixed = eventId * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(mixed ^ (mixed >> 32)) & (slots.size() - 1);
    }
    void grow();

    std::vector<Event *> slots;  ///< a power of two in size, at most half full
    size_t count = 0;
};

/// Spare records kept for reuse, up to a bound; beyond it they are freed. Owns the spares, which are linked
/// through their own `nextSpare`, so that taking and putting one touches no memory but the record and this list:
/// the record taken is the one put last, most likely still in the cache of the thread that put it.
template <typename Record>
class Spares {
public:
    static constexpr size_t maxSpares = 4096;
    Spares() = default;
    Spares(const Spares &) = delete;
    Spares &operator=(const Spares &) = delete;
    ~Spares() {
        while (Record *record = first) {
            first = record->nextSpare;
            delete record;
        }
    }
    /// Returns a record the caller gives back with put.
    Record *take() {
        Record *record = first;
        if (!record) return new Record();
        first = record->nextSpare;
        --count;
        return record;
    }
    void put(Record *record) {
        if (count == maxSpares) {
            delete record;
            return;
        }
        record->nextSpare = first;
        first = record;
        ++count;
    }

private:
    Record *first = nullptr;
    size_t count = 0;
};

/// An admitted worker to dispatch: its queue, its context and its function.
using Admitted = RynDispatchWork;

/// Admitted workers handed over per dispatch round.
constexpr size_t dispatchBatch = 16;
// The fields of the manager's dispatch word (RynThreadManager::Admission::dispatchState).
constexpr uint64_t dispatchingBit = 1;
constexpr uint64_t disableWaitingBit = 2;
constexpr uint64_t countUnit = 4;

/// Admitted workers in admission order: a ring that grows with the most ever held at once. Small (32 bytes), as
/// it shares a cache line with the spare workers and the other trigger workers.
class AdmittedQueue {
public:
    AdmittedQueue() = default;
    AdmittedQueue(const AdmittedQueue &) = delete;
    AdmittedQueue &operator=(const AdmittedQueue &) = delete;
    void push(const Admitted &admitted);
    /// Moves up to `most` of the oldest into `out`; returns how many.
    size_t take(Admitted *out, size_t most);
    bool empty() const { return count == 0; }
    /// Workers pushed since the queue was made, with those counted by countPushed.
    uint64_t pushedCount() const { return pushed; }
    /// Counts a worker admitted past the queue (straight into the batch of the thread that dispatches it).
    void countPushed() { ++pushed; }

private:
    uint64_t pushed = 0;
    std::unique_ptr<Admitted[]> ring;  ///< `capacity` entries, a power of two, or null
    uint32_t capacity = 0;
    uint32_t first = 0;
    uint32_t count = 0;
};

}  // namespace ryn::admission

/// The waiting workers, the budgets and the admitted workers of a thread manager.
///
/// A pass walks, as one queue in arrival order, the trigger workers that claim from the process-wide budget
/// (up to the first refusal), the other trigger workers (each admitted), and the waiting chain workers of the
/// pools changed since the last pass. A chain worker's admission depends on its own pool only, and a pool
/// that hasn't changed since its waiters were refused would refuse them again, so walking the changed pools
/// admits what a walk of every waiting worker would.
struct alignas(64) RynThreadManager::Admission {
    using Worker = ryn::admission::Worker;
    using Pool = ryn::admission::Pool;
    using Event = ryn::admission::Event;
    using Admitted = ryn::admission::Admitted;

    Admission() = default;
    /// Frees the waiting workers (not their contexts) and every record.
    ~Admission();
    Admission(const Admission &) = delete;
    Admission &operator=(const Admission &) = delete;

    /// A record for a new worker, with every field but the links to fill in.
    Worker *newWorker() { return workerSpares.take(); }
    /// Queues the filled-in worker behind every worker scheduled before.
    void enqueue(Worker *worker);

    /// The event's pool in the composition, created empty if absent.
    Pool &pool(uint64_t eventId, uint64_t compositionHash);
    /// The event's pool in the composition, or null.
    Pool *findPool(uint64_t eventId, uint64_t compositionHash) const;
    /// Marks the pool for the next pass to walk its waiters.
    void markChanged(Pool &pool);
    /// Drops the pool, or, while workers wait on it, empties it as a new one; once the event is left without
    /// pools, gives back its process-wide threads (a fatal error if it holds none).
    void erasePool(Pool &pool);
    /// Gives back the process-wide threads of the event's trigger worker (a fatal error if it holds none), then
    /// drops every pool of the event.
    void returnTriggerThreads(uint64_t eventId);

    /// One admission pass: moves the admitted workers to `admitted`.
    void admit();

    /// Ends chain `returningChainIndex` of the event's pool in the composition, with `workers` scheduled just before
    /// its return, in fewer steps than the general way and without records for the workers that the return admits.
    /// When the manager is settled (passes run, nothing is left for a pass but what this call changes), the pass
    /// after the return walks only the pool's waiters: with no workers, those from before; with workers, when
    /// nothing waits on the pool and every worker waits for the returning chain, just these, in order (the pass
    /// before the return would refuse them all). Those it admits go to the admitted workers, the others wait on
    /// records as they would. Returns false, changing nothing, when the manager isn't in that state or the return
    /// would end the pool.
    bool endChainDirectly(uint64_t eventId, uint64_t compositionHash, const RynChainWorkerToSchedule *workers,
                          int workerCount, uint64_t returningChainIndex);
    /// Chain ends that schedule more workers take the general way.
    static constexpr int maxWorkersEndingDirectly = 16;

    /// Makes the passes of this call put what they admit in `batch` (ryn::admission::dispatchBatch entries, on the
    /// caller's stack) rather than in the admitted queue, when the caller will dispatch it next: no thread dispatches,
    /// and nothing admitted before waits to be. The batch holds them until detachBatch. sync held.
    void attachBatch(Admitted *batch) {
        attachedCount = 0;
        bool dispatching = dispatchState.load(std::memory_order_relaxed) & ryn::admission::dispatchingBit;
        attachedBatch = admitted.empty() && !dispatching ? batch : nullptr;
    }
    /// Ends attachBatch; returns how many admitted workers are in the batch, older than any in the queue.
    size_t detachBatch() {
        attachedBatch = nullptr;
        return attachedCount;
    }

    // A call takes the lock's cache line from the core that held it last, and with it every other line it
    // touches, while it holds the lock. So what every call reads or writes shares the lock's line, and the rest
    // is grouped by the calls that touch it (checked below the class).

    // ---- Line 1: every call.
    /// Guards everything below and the records. Held for a change and its pass, never while dispatching.
    RynSpinningMutex sync;
    bool mayScheduleWorkers = false;   ///< guarded by sync
    bool isSchedulingWorkers = false;  ///< passes run; guarded by sync
    /// The oldest trigger worker on the process-wide budget may go: threads came back, or it is new. The
    /// trigger queue is left alone otherwise, as it would refuse it again.
    bool processTriggersMayGo = false;
    /// Admitted workers in attachedBatch (at most ryn::admission::dispatchBatch). With attachedBatch, private to
    /// attachBatch, detachBatch and pushAdmitted: here because every call attaches a batch.
    uint8_t attachedCount = 0;
    /// dispatchingBit: a thread dispatches the admitted workers; disableWaitingBit: a disable waits on the
    /// manager's semaphore; the bits above count the admitted workers (publishedCount, shifted). Changed under
    /// sync, except that the dispatching thread clears dispatchingBit without it, by a compare-and-swap that
    /// fails if anything else changed since it last held sync.
    std::atomic<uint64_t> dispatchState{0};
    /// Admitted workers counted into dispatchState so far.
    uint64_t publishedCount = 0;
    uint64_t nextArrival = 0;
    uint64_t passNumber = 0;
    ryn::admission::Pool *dirtyPools = nullptr;  ///< the pools changed since the last pass, linked by nextDirty
    /// The pool found or made last: the calls of one worker (its schedule, its return) look up the same one.
    /// Kept by the look-ups that change nothing else too.
    mutable ryn::admission::Pool *lastPool = nullptr;
    Admitted *attachedBatch = nullptr;  ///< see attachBatch; null when none is attached

    // ---- Line 2: calls that schedule or admit workers, and every pass.
    ryn::admission::Spares<Worker> workerSpares;
    ryn::admission::AdmittedQueue admitted;
    ryn::admission::WorkerList otherTriggers;  ///< trigger workers on a budget granted elsewhere

    // ---- Line 3: looking an event up, and the triggers on the process-wide budget.
    ryn::admission::EventIndex events;
    ryn::admission::WorkerList processTriggers;  ///< trigger workers on the process-wide budget, arrival order
    /// Threads of the process-wide budget that no event holds; each event keeps its own claim.
    int32_t processThreadsAvailable = RynThreadManager::processThreadCount;
    /// Workers waiting to be admitted.
    size_t waitingCount = 0;

private:
    struct Cursor {
        Worker *next;
        Pool *pool;  ///< null for the trigger lists
        bool processTriggers;
    };
    void retire(Worker *worker);
    /// Adds an admitted worker to the attached batch, or to the admitted queue.
    void pushAdmitted(const Admitted &work);
    /// Gives back the event's process-wide threads; a fatal error if it holds none.
    void returnProcessThreads(Event &event);
    /// Drops every pool of the event, or, while workers wait on it, empties it as a new one.
    void erasePools(Event &event);
    void releasePool(Pool *pool);
    /// Whether the chain worker may go now; claims its threads if so.
    static bool admitChain(Worker *worker);
    /// Admits the trigger on the process budget; false if refused. Adds its pool's waiters to the walk.
    bool admitProcessTrigger(Worker *worker);
    void admitOtherTrigger(Worker *worker);

    /// Takes the pool off the dirty list for this pass; returns the first of its waiters to look at, or null.
    Worker *startWalk(Pool *pool);
    /// Walks the waiters of the one changed pool, when no trigger worker can go.
    void admitFromOnePool(Pool *pool);
    /// Walks the lists of `cursors` together, oldest first, admitting what may go.
    void walkCursors();

    // ---- Line 4 on: passes over several lists, an event's start and end.
    std::vector<Cursor> cursors;  ///< of the running pass; kept for its capacity
    ryn::admission::Spares<Pool> poolSpares;
    ryn::admission::Spares<Event> eventSpares;
};
