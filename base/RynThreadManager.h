/**
 * The thread manager: admits the trigger and chain workers of a running composition against a counted
 * budget of threads. A process-wide pool of 60 threads is shared by the trigger workers; an admitted trigger
 * worker takes threads for its event, and that event's chains share them. A chain worker also waits until
 * every chain upstream of it has returned its threads.
 *
 * Workers wait in arrival order. Every schedule, grant, return and disable is followed by an admission pass,
 * which considers the waiting workers oldest first and dispatches the admitted ones to their own queues, in
 * arrival order. Trigger workers are admitted in arrival order (a refused one holds back every later one);
 * chain workers as soon as their upstream chains are complete and their event's budget allows.
 *
 * A chain's end (scheduleChainWorkersAndReturnThreads) admits what a pass after each of its changes would, with
 * fewer passes: one for the workers it schedules, none when they all wait for the ending chain.
 *
 * The thread that makes a change runs the pass itself, in the same hold of the lock. Admitted workers are
 * dispatched outside the lock by one thread at a time, oldest first: a thread that finds another one
 * dispatching leaves its admitted workers to it; at a chain's end, the last worker it dispatches may run on the
 * chain's own thread once the chain's job has returned. A pass only looks at what the change can have affected
 * (see RynThreadManagerAdmission.h), and every record is reused, so admission allocates nothing per event
 * once a composition runs.
 *
 * All public methods may be called from any thread, except that enable and disable must not run
 * concurrently with each other.
 */
#pragma once

#include <stdint.h>

#include "RynCompositionState.h"
#include "RynDispatch.h"
#include "RynSpinningMutex.h"

/// One chain worker of a batch that a chain schedules as it ends: the arguments of
/// rynScheduleChainWorkerCopyingUpstream that differ from worker to worker. The upstream list stays the caller's.
typedef struct RynChainWorkerToSchedule {
    RynDispatchQueue *queue;
    void *context;
    RynDispatchFunction function;
    int minThreadsNeeded;
    int maxThreadsNeeded;
    uint64_t chainIndex;
    const uint64_t *upstreamChainIndices;
    int upstreamChainIndicesCount;
} RynChainWorkerToSchedule;

#ifdef __cplusplus
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class RynThreadManager {
public:
    /// A (sub)composition as the manager keys its records: the hash of its identifier (ryn::compositionHash).
    /// Made from the identifier (implicitly, so that every call may be given one), or taken as a composition state
    /// keeps it, which spares the calls of each event the hashing and its text comparison.
    struct Composition {
        Composition(const char *compositionIdentifier);  // NOLINT(google-explicit-constructor): identifiers convert
        /// The state's kept hash, or its identifier hashed if the state keeps none.
        static Composition of(const RynCompositionState *compositionState) {
            return compositionState->hasCompositionIdentifierHash
                       ? Composition(compositionState->compositionIdentifierHash)
                       : Composition(compositionState->compositionIdentifier);
        }
        uint64_t hash;

    private:
        explicit Composition(uint64_t hash) : hash(hash) {}
    };

    /// A budget of threads. Not thread-safe by itself. The claims of chains 0-15 and the completion of chains 0-63
    /// are kept in the object itself, so that a call's look-ups touch no other memory.
    class ThreadPool {
    public:
        int32_t totalThreads = 0;
        int32_t threadsAvailable = 0;
        int32_t chainCount = 0;  ///< chains whose completion ends the pool; 0: not tracked

        /// Sets both the total and the available count.
        void setTotalThreads(int32_t count);
        /// Empties the budget as a new one (no threads, no claims, no completed chains, chainCount 0); keeps what
        /// it has allocated.
        void reset();
        /// Claims between `minThreadsNeeded` and `maxThreadsNeeded` threads for `workerKey`; false (claiming
        /// nothing, `threadsClaimedOut` 0) when fewer than the minimum are available.
        bool tryClaimThreads(int32_t minThreadsNeeded, int32_t maxThreadsNeeded, uint64_t workerKey,
                             int32_t *threadsClaimedOut) {
            if (threadsAvailable < minThreadsNeeded) {
                *threadsClaimedOut = 0;
                return false;
            }
            int32_t claimed = maxThreadsNeeded < threadsAvailable ? maxThreadsNeeded : threadsAvailable;
            threadsAvailable -= claimed;
            // A claim under a key that holds one replaces it.
            if (workerKey < tableKeys) {
                threadsInTable[workerKey] = claimed;
                claimedInTable |= 1u << workerKey;
            } else {
                claimOther(workerKey, claimed);
            }
            *threadsClaimedOut = claimed;
            return true;
        }
        /// Gives back the threads of `workerKey`; a key without a claim is a fatal error.
        void returnThreads(uint64_t workerKey) {
            if (workerKey >= tableKeys || !(claimedInTable >> workerKey & 1)) return returnOther(workerKey);
            threadsAvailable += threadsInTable[workerKey];
            claimedInTable &= ~(1u << workerKey);
            uint64_t bit = 1ull << workerKey;
            if (chainCount > 0 && !(completedBelow64 & bit)) {
                completedBelow64 |= bit;
                ++completedCount;
            }
        }
        /// The threads `workerKey` holds; a key without a claim is a fatal error.
        int32_t getThreadsClaimed(uint64_t workerKey) const;
        bool isChainCompleted(uint64_t chainIndex) const {
            return chainIndex < 64 ? (completedBelow64 >> chainIndex & 1) != 0 : isCompletedFrom64(chainIndex);
        }
        /// Whether every chain below 64 whose bit is set in `chainsBelow64` is completed.
        bool areChainsCompleted(uint64_t chainsBelow64) const {
            return (completedBelow64 & chainsBelow64) == chainsBelow64;
        }
        /// Keys that returned their threads while chainCount > 0, each counted once.
        int32_t completedChainCount() const { return completedCount; }

    private:
        struct Claim {
            uint64_t workerKey;
            int32_t threads;
        };
        /// Claims of keys below this are kept in a table indexed by the key: a chain's claim and return find it in
        /// one step. Generated code numbers its chains from 0.
        static constexpr uint64_t tableKeys = 16;

        Claim *findOtherClaim(uint64_t workerKey);
        const Claim *findOtherClaim(uint64_t workerKey) const;
        /// tryClaimThreads's claim of a key from tableKeys up.
        void claimOther(uint64_t workerKey, int32_t threads);
        /// returnThreads of a key from tableKeys up, or of one without a claim.
        void returnOther(uint64_t workerKey);
        void markCompleted(uint64_t chainIndex);
        bool isCompletedFrom64(uint64_t chainIndex) const;

        int32_t completedCount = 0;
        uint32_t claimedInTable = 0;             ///< bit k: key k holds threadsInTable[k]
        int32_t threadsInTable[tableKeys] = {};  ///< the claims of keys below tableKeys
        std::vector<Claim> otherClaims;          ///< the claims of the other keys, in no order
        uint64_t completedBelow64 = 0;           ///< bit i: chain i is completed
        /// Completed chains from 64 up; ascending, each once.
        std::vector<uint64_t> completedFrom64;
    };

    /// The process-wide budget.
    static constexpr int32_t processThreadCount = 60;

    RynThreadManager();
    /// Doesn't wait for the waiting workers: they are deleted, their contexts are not touched. No other call may
    /// be in progress.
    ~RynThreadManager();
    RynThreadManager(const RynThreadManager &) = delete;
    RynThreadManager &operator=(const RynThreadManager &) = delete;

    void enableSchedulingWorkers();
    /// Returns once scheduling has ended, which is after every worker already scheduled has been admitted and
    /// dispatched. Returns at once if scheduling is off.
    void disableSchedulingWorkers();

    /// The manager takes no ownership of `context`.
    void scheduleTriggerWorker(RynDispatchQueue *queue, void *context, RynDispatchFunction function,
                               int minThreadsNeeded, int maxThreadsNeeded, uint64_t eventId, Composition composition,
                               int chainCount);
    /// As scheduleTriggerWorker, and chain 0 of the event (which the trigger worker runs itself) claims
    /// `firstChainThreads` of the event's threads as the worker is admitted, in the same pass: the worker needn't
    /// grant them itself (grantThreadsToChain with that many threads, for chain 0, first thing). Not enough
    /// threads for chain 0 is the fatal error that grant reports.
    void scheduleTriggerWorkerWithFirstChain(RynDispatchQueue *queue, void *context, RynDispatchFunction function,
                                             int minThreadsNeeded, int maxThreadsNeeded, uint64_t eventId,
                                             Composition composition, int chainCount, int firstChainThreads);
    /// The manager takes over `upstreamChainIndices` (a malloc'd array, or null when the count is 0), not
    /// `context`.
    void scheduleChainWorker(RynDispatchQueue *queue, void *context, RynDispatchFunction function, int minThreadsNeeded,
                             int maxThreadsNeeded, uint64_t eventId, Composition composition, uint64_t chainIndex,
                             uint64_t *upstreamChainIndices, int upstreamChainIndicesCount);
    /// As scheduleChainWorker, but the manager copies `upstreamChainIndices` (null when the count is 0), which
    /// stay the caller's: generated code passes its constant lists without allocating one per worker.
    void scheduleChainWorkerCopyingUpstream(RynDispatchQueue *queue, void *context, RynDispatchFunction function,
                                            int minThreadsNeeded, int maxThreadsNeeded, uint64_t eventId,
                                            Composition composition, uint64_t chainIndex,
                                            const uint64_t *upstreamChainIndices, int upstreamChainIndicesCount);
    /// Schedules `workers` in order as scheduleChainWorkerCopyingUpstream does, then returns the threads of
    /// `returningChainIndex` as returnThreadsForChainWorker does: the same changes, each followed by its pass, as
    /// those calls made one after another, in one hold of the lock (the same admissions; passes that can't differ
    /// are shared or skipped). How a chain ends: it schedules what follows it and gives back its threads. The
    /// manager takes no ownership of the contexts or the lists. The calling job is taken to return right after
    /// (little work may follow): the last worker the call admits may run on the calling thread once that job has
    /// returned, if it goes to the global queue the job runs on.
    void scheduleChainWorkersAndReturnThreads(uint64_t eventId, Composition composition,
                                              const RynChainWorkerToSchedule *workers, int workerCount,
                                              uint64_t returningChainIndex);
    void grantThreadsToChain(int minThreadsNeeded, int maxThreadsNeeded, uint64_t eventId, Composition composition,
                             uint64_t chainIndex);
    void grantThreadsToSubcomposition(uint64_t eventId, Composition composition, uint64_t chainIndex,
                                      const char *subcompositionIdentifier);
    void returnThreadsForTriggerWorker(uint64_t eventId);
    void returnThreadsForChainWorker(uint64_t eventId, Composition composition, uint64_t chainIndex);

    /// Diagnostics and tests: threads free in the process-wide pool.
    int32_t getThreadsAvailable();
    /// Diagnostics and tests: copies the pool of `eventId` for the composition into `pool`; false if absent.
    bool getTriggerThreadPool(uint64_t eventId, Composition composition, ThreadPool *pool);
    /// Diagnostics and tests: how many events hold a budget.
    size_t getTriggerThreadPoolEventCount();
    /// Diagnostics and tests: how many workers wait for admission.
    size_t getWorkersWaitingCount();

private:
    struct Admission;

    /// Makes `change` and runs a pass in one hold of `sync`, then dispatches what the pass admitted.
    template <typename Change>
    void changeAndAdmit(Change &&change);
    /// Runs a pass if passes run, and ends them if scheduling is disabled and nothing waits. sync held.
    void admitLocked();
    /// Dispatches the admitted workers, oldest first, unless another thread is doing so (which then dispatches
    /// these too). Takes `lock`, of sync, held and returns with it released: the manager may be gone by then if a
    /// disable was waiting. `batch` has room for ryn::admission::dispatchBatch workers; if it was attached (see
    /// Admission::attachBatch), it holds the oldest of them already. `callerEnds`: the calling job returns right
    /// after the call (a chain's end), so the last worker it dispatches may run on this thread once that job has
    /// returned, instead of on a thread woken for it (RynDispatch_asyncFAfterCurrentJob).
    void dispatchAdmitted(std::unique_lock<RynSpinningMutex> &lock, RynDispatchWork *batch, bool callerEnds = false);
    /// dispatchAdmitted once workers were admitted since the last one, or a disable waits.
    void publishAndDispatch(std::unique_lock<RynSpinningMutex> &lock, RynDispatchWork *batch, bool callerEnds);
    /// Signals a waiting disable if scheduling has ended and all is dispatched; releases `lock`, of sync.
    void finishChange(std::unique_lock<RynSpinningMutex> &lock);
    /// Scheduling has ended and everything admitted is dispatched. sync held.
    bool hasStopped() const;
    void enqueueChainWorker(RynDispatchQueue *queue, void *context, RynDispatchFunction function, int minThreadsNeeded,
                            int maxThreadsNeeded, uint64_t eventId, Composition composition, uint64_t chainIndex,
                            const uint64_t *upstreamChainIndices, int upstreamChainIndicesCount,
                            bool takesOverUpstream);
    /// Queues a chain worker. `ownedUpstream` is the list when it is too long for the worker record (the record
    /// takes it over), else null and the list is copied into the record. sync held.
    void enqueueChainWorkerLocked(RynDispatchQueue *queue, void *context, RynDispatchFunction function,
                                  int minThreadsNeeded, int maxThreadsNeeded, uint64_t eventId,
                                  uint64_t compositionHash, uint64_t chainIndex, const uint64_t *upstreamChainIndices,
                                  int32_t upstreamCount, uint64_t *ownedUpstream);
    /// scheduleChainWorkersAndReturnThreads where the chain's end can't go the direct way (see
    /// Admission::endChainDirectly): `lock` holds sync, `batch` is attached, nothing has changed yet.
    void endChainTheGeneralWay(std::unique_lock<RynSpinningMutex> &lock, RynDispatchWork *batch, uint64_t eventId,
                               Composition composition, const RynChainWorkerToSchedule *workers, int workerCount,
                               uint64_t returningChainIndex);
    /// Whether each of the workers, just queued, has `returningChainIndex` among its upstream chains, and that chain
    /// of the event's pool in the composition isn't complete: a pass now would refuse them all. sync held.
    bool allWaitForReturningChain(uint64_t eventId, uint64_t compositionHash, const RynChainWorkerToSchedule *workers,
                                  int workerCount, uint64_t returningChainIndex) const;
    /// Gives back the threads of a chain, and the event's process-wide threads once it was the last. sync held.
    void returnChainThreadsLocked(uint64_t eventId, uint64_t compositionHash, uint64_t chainIndex);

    /// The lock (`sync` in these comments), the dispatch word, the flags and the admission records, laid out so
    /// that a call touches few cache lines (see RynThreadManagerAdmission.h).
    const std::unique_ptr<Admission> admission;
    /// Signalled when scheduling has ended while a disable waits for it.
    RynDispatchSemaphore *schedulingStoppedSemaphore;
};

extern "C" {
#endif

/// Enqueues a trigger worker of the state's composition; `function(context)` runs on `queue` once admitted.
/// The manager takes no ownership of `context`.
void rynScheduleTriggerWorker(RynCompositionState *compositionState, RynDispatchQueue *queue, void *context,
                              RynDispatchFunction function, int minThreadsNeeded, int maxThreadsNeeded,
                              uint64_t eventId, int chainCount);
/// As rynScheduleTriggerWorker, and chain 0 of the event, which the worker runs itself, holds `firstChainThreads`
/// threads of the event from the worker's admission on: the worker doesn't call rynGrantThreadsToChain for it.
void rynScheduleTriggerWorkerWithFirstChain(RynCompositionState *compositionState, RynDispatchQueue *queue,
                                            void *context, RynDispatchFunction function, int minThreadsNeeded,
                                            int maxThreadsNeeded, uint64_t eventId, int chainCount,
                                            int firstChainThreads);
/// Enqueues a chain worker; the manager takes over `upstreamChainIndices` (malloc'd), not `context`.
void rynScheduleChainWorker(RynCompositionState *compositionState, RynDispatchQueue *queue, void *context,
                            RynDispatchFunction function, int minThreadsNeeded, int maxThreadsNeeded, uint64_t eventId,
                            uint64_t chainIndex, uint64_t *upstreamChainIndices, int upstreamChainIndicesCount);
/// Enqueues a chain worker; the manager copies `upstreamChainIndices`, which stay the caller's, and takes no
/// ownership of `context`.
void rynScheduleChainWorkerCopyingUpstream(RynCompositionState *compositionState, RynDispatchQueue *queue,
                                           void *context, RynDispatchFunction function, int minThreadsNeeded,
                                           int maxThreadsNeeded, uint64_t eventId, uint64_t chainIndex,
                                           const uint64_t *upstreamChainIndices, int upstreamChainIndicesCount);
/// Schedules the chain workers, in order, then returns the threads of chain `returningChainIndex` of the event:
/// the same as rynScheduleChainWorkerCopyingUpstream for each and then rynReturnThreadsForChainWorker, in one call.
/// The manager takes no ownership of the contexts or the upstream lists. Call it as the chain's job ends: a worker
/// it admits may run on this thread once the job has returned.
void rynScheduleChainWorkersAndReturnThreads(RynCompositionState *compositionState, uint64_t eventId,
                                             const RynChainWorkerToSchedule *workers, int workerCount,
                                             uint64_t returningChainIndex);
void rynGrantThreadsToChain(RynCompositionState *compositionState, int minThreadsNeeded, int maxThreadsNeeded,
                            uint64_t eventId, uint64_t chainIndex);
void rynGrantThreadsToSubcomposition(RynCompositionState *compositionState, uint64_t eventId, uint64_t chainIndex,
                                     const char *subcompositionIdentifier);
void rynReturnThreadsForTriggerWorker(RynCompositionState *compositionState, uint64_t eventId);
void rynReturnThreadsForChainWorker(RynCompositionState *compositionState, uint64_t eventId, uint64_t chainIndex);

#ifdef __cplusplus
}
#endif
