// Private to the thread manager: the records of admission (waiting workers, the budgets of events, admitted
// workers not yet dispatched) and the admission pass over them. Records are reused, so the steady state of a
// running composition allocates nothing per event. Not thread-safe: the manager calls it under its lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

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
    Event *find(uint64_t eventId) const;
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
    size_t slotOf(uint64_t eventId) const;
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

/// Admitted workers in admission order: a ring that grows with the most ever held at once.
class AdmittedQueue {
public:
    void push(const Admitted &admitted);
    /// Moves up to `capacity` of the oldest into `out`; returns how many.
    size_t take(Admitted *out, size_t capacity);
    bool empty() const { return count == 0; }
    /// Workers pushed since the queue was made.
    uint64_t pushedCount() const { return pushed; }

private:
    uint64_t pushed = 0;
    std::vector<Admitted> ring;  ///< a power of two in size
    size_t first = 0;
    size_t count = 0;
};

}  // namespace ryn::admission

/// The waiting workers, the budgets and the admitted workers of a thread manager.
///
/// A pass walks, as one queue in arrival order, the trigger workers that claim from the process-wide budget
/// (up to the first refusal), the other trigger workers (each admitted), and the waiting chain workers of the
/// pools changed since the last pass. A chain worker's admission depends on its own pool only, and a pool
/// that hasn't changed since its waiters were refused would refuse them again, so walking the changed pools
/// admits what a walk of every waiting worker would.
struct RynThreadManager::Admission {
    using Worker = ryn::admission::Worker;
    using Pool = ryn::admission::Pool;
    using Event = ryn::admission::Event;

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

    // What every change and pass looks at comes first, in as few cache lines as can be: the threads that take
    // turns with the lock hand them to each other.
    /// Workers waiting to be admitted.
    size_t waitingCount = 0;
    uint64_t nextArrival = 0;
    uint64_t passNumber = 0;
    ryn::admission::Pool *dirtyPools = nullptr;  ///< the pools changed since the last pass, linked by nextDirty
    /// The pool found or made last: the calls of one worker (its schedule, its return) look up the same one.
    ryn::admission::Pool *lastPool = nullptr;
    /// The oldest trigger worker on the process-wide budget may go: threads came back, or it is new. The
    /// trigger queue is left alone otherwise, as it would refuse it again.
    bool processTriggersMayGo = false;
    ryn::admission::WorkerList otherTriggers;  ///< trigger workers on a budget granted elsewhere
    ryn::admission::EventIndex events;
    ryn::admission::AdmittedQueue admitted;
    ryn::admission::WorkerList processTriggers;  ///< trigger workers on the process-wide budget, arrival order
    /// Threads of the process-wide budget that no event holds; each event keeps its own claim.
    int32_t processThreadsAvailable = RynThreadManager::processThreadCount;

private:
    struct Cursor {
        Worker *next;
        Pool *pool;  ///< null for the trigger lists
        bool processTriggers;
    };
    void retire(Worker *worker);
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

    std::vector<Cursor> cursors;  ///< of the running pass; kept for its capacity
    ryn::admission::Spares<Worker> workerSpares;
    ryn::admission::Spares<Pool> poolSpares;
    ryn::admission::Spares<Event> eventSpares;
};
