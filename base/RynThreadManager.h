/**
 * The thread manager: admits the trigger and chain workers of a running composition against a counted
 * budget of threads. A process-wide pool of 60 threads is shared by the trigger workers; an admitted trigger
 * worker takes threads for its event, and that event's chains share them. A chain worker also waits until
 * every chain upstream of it has returned its threads.
 *
 * Workers wait in arrival order. Every schedule, grant, return and disable is followed by an admission pass,
 * which walks the waiting workers oldest first and dispatches the admitted ones to their own queues, in
 * arrival order. Trigger workers are admitted in arrival order (a refused one holds back every later one);
 * chain workers as soon as their upstream chains are complete and their event's budget allows.
 *
 * Passes run one at a time. The thread that made the change runs the pass itself when no other pass is
 * running, which saves handing every admission to another thread; otherwise it signals `schedulingSemaphore`
 * and the scheduling loop, a long-running block on the high-priority global queue, runs the pass.
 *
 * The waiting workers are kept in two queues, merged by arrival number during the walk: trigger workers
 * that claim from the process-wide budget, and the others (chain workers, and trigger workers that run on a
 * budget granted elsewhere), which no refusal holds back. The walk thus stops looking at triggers at the
 * first refusal, and a backlog of waiting triggers costs nothing per pass.
 *
 * One lock (`sync`) guards the queues and the budgets together, so that a change and the pass that follows
 * it take it once.
 *
 * All public methods may be called from any thread, except that enable and disable must not run
 * concurrently with each other.
 */
#pragma once

#include <stdint.h>

#include "RynCompositionState.h"
#include "RynDispatch.h"

#ifdef __cplusplus
#include <atomic>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

class RynThreadManager {
public:
    /// One worker waiting to be admitted.
    struct Worker {
        RynDispatchQueue *queue;       ///< where `function` runs once admitted
        void *context;                 ///< the argument of `function`
        RynDispatchFunction function;  ///< the worker's code
        bool isTrigger;                ///< trigger worker, else chain worker
        int32_t minThreadsNeeded;
        int32_t maxThreadsNeeded;
        uint64_t eventId;
        uint64_t compositionHash;        ///< hash of the identifier of the (sub)composition that scheduled it
        int32_t chainCount;              ///< trigger workers: chains of the event; chain workers: -1
        uint64_t chainIndex;             ///< chain workers: the chain; trigger workers: all ones
        uint64_t *upstreamChainIndices;  ///< chain workers: malloc'd array owned by the worker; else null
        int32_t upstreamChainIndicesCount;
    };

    /// The waiting workers: a doubly linked list in arrival order. Not thread-safe by itself.
    class WorkerQueue {
    public:
        struct Node {
            Worker *worker;
            uint64_t arrival;  ///< position among all workers scheduled on the manager
            Node *older;       ///< the neighbour added before this one
            Node *newer;       ///< the neighbour added after this one
        };
        WorkerQueue() = default;
        ~WorkerQueue();
        WorkerQueue(const WorkerQueue &) = delete;
        WorkerQueue &operator=(const WorkerQueue &) = delete;

        /// Links a new node holding `worker` at the newest end. The queue does not own the worker.
        void enqueue(Worker *worker, uint64_t arrival);
        /// Unlinks `node` from wherever it is and frees the node (not its worker).
        void dequeue(Node *node);
        Node *getOldest() const { return oldest; }
        /// Counted from the newest end.
        size_t size() const;

    private:
        Node *newest = nullptr;
        Node *oldest = nullptr;
    };

    /// A budget of threads. Not thread-safe by itself.
    class ThreadPool {
    public:
        int32_t totalThreads = 0;
        int32_t threadsAvailable = 0;
        /// Worker key (event id, or chain index) -> threads it holds. A short list searched linearly: a handful
        /// of chains per event, at most one entry per thread of the process-wide budget.
        std::vector<std::pair<uint64_t, int32_t>> threadsClaimed;
        int32_t chainCount = 0;  ///< chains whose completion ends the pool; 0: not tracked
        /// Keys that returned their threads, when chainCount > 0; ascending, each once.
        std::vector<uint64_t> completedChains;

        /// Sets both the total and the available count.
        void setTotalThreads(int32_t count);
        /// Claims between `minThreadsNeeded` and `maxThreadsNeeded` threads for `workerKey`; false (claiming
        /// nothing, `threadsClaimedOut` 0) when fewer than the minimum are available.
        bool tryClaimThreads(int32_t minThreadsNeeded, int32_t maxThreadsNeeded, uint64_t workerKey,
                             int32_t *threadsClaimedOut);
        /// Gives back the threads of `workerKey`; a key without a claim is a fatal error.
        void returnThreads(uint64_t workerKey);
        /// The threads `workerKey` holds; a key without a claim is a fatal error.
        int32_t getThreadsClaimed(uint64_t workerKey) const;
        bool isChainCompleted(uint64_t chainIndex) const;
    };

    /// The process-wide budget.
    static constexpr int32_t processThreadCount = 60;

    RynThreadManager();
    /// Ends the scheduling loop first if it still runs, without waiting for the waiting workers. Workers
    /// still waiting are deleted, their contexts are not touched. No other call may be in progress.
    ~RynThreadManager();
    RynThreadManager(const RynThreadManager &) = delete;
    RynThreadManager &operator=(const RynThreadManager &) = delete;

    void enableSchedulingWorkers();
    /// Returns once the scheduling loop has ended, which is after every worker already scheduled has been
    /// admitted and dispatched. Returns at once if the loop doesn't run.
    void disableSchedulingWorkers();

    /// The manager takes no ownership of `context`.
    void scheduleTriggerWorker(RynDispatchQueue *queue, void *context, RynDispatchFunction function,
                               int minThreadsNeeded, int maxThreadsNeeded, uint64_t eventId,
                               const char *compositionIdentifier, int chainCount);
    /// The manager takes over `upstreamChainIndices` (a malloc'd array, or null when the count is 0), not
    /// `context`.
    void scheduleChainWorker(RynDispatchQueue *queue, void *context, RynDispatchFunction function, int minThreadsNeeded,
                             int maxThreadsNeeded, uint64_t eventId, const char *compositionIdentifier,
                             uint64_t chainIndex, uint64_t *upstreamChainIndices, int upstreamChainIndicesCount);
    void grantThreadsToChain(int minThreadsNeeded, int maxThreadsNeeded, uint64_t eventId,
                             const char *compositionIdentifier, uint64_t chainIndex);
    void grantThreadsToSubcomposition(uint64_t eventId, const char *compositionIdentifier, uint64_t chainIndex,
                                      const char *subcompositionIdentifier);
    void returnThreadsForTriggerWorker(uint64_t eventId);
    void returnThreadsForChainWorker(uint64_t eventId, const char *compositionIdentifier, uint64_t chainIndex);

    /// Diagnostics and tests: threads free in the process-wide pool.
    int32_t getThreadsAvailable();
    /// Diagnostics and tests: copies the pool of `eventId` for the composition into `pool`; false if absent.
    bool getTriggerThreadPool(uint64_t eventId, const char *compositionIdentifier, ThreadPool *pool);
    /// Diagnostics and tests: how many events hold a budget.
    size_t getTriggerThreadPoolEventCount();
    /// Diagnostics and tests: how many workers wait for admission.
    size_t getWorkersWaitingCount();

private:
    static void schedulingLoop(void *threadManager);
    /// Makes `change` under `sync`, then admits what can be admitted: in the same hold of `sync` when no
    /// other pass is running (the pass then sees the change), else by signalling the loop to run a pass after
    /// the running one.
    template <typename Change>
    void changeAndAdmit(Change &&change);
    /// One admission pass: walks the waiting workers, dequeues the admitted ones into workersToSchedule and
    /// ends scheduling if nothing waits and scheduling is disabled (returns true then). passSync and sync held.
    bool dequeueWorkers();
    /// Dispatches the workers of the pass in admission order; wakes the loop if the pass ended scheduling.
    /// passSync held.
    void dispatchWorkers(bool ended);
    /// The walk of a pass (sync held); fills nodesToDequeue.
    void admitWorkers();
    /// Whether the worker waits in triggerWorkersWaiting (it claims from the process-wide budget).
    static bool claimsFromProcessBudget(const Worker *worker);
    void enqueue(Worker *worker);

    /// Trigger workers that claim from workersThreadPool, in arrival order. Guarded by sync.
    WorkerQueue triggerWorkersWaiting;
    /// Every other waiting worker, in arrival order. Guarded by sync.
    WorkerQueue otherWorkersWaiting;
    uint64_t nextArrival = 0;      ///< guarded by sync
    ThreadPool workersThreadPool;  ///< guarded by sync
    /// Event id -> composition hash -> the event's budget in that (sub)composition. Guarded by sync.
    std::unordered_map<uint64_t, std::map<uint64_t, ThreadPool>> triggerThreadPools;
    /// Makes admission passes one at a time, from the walk to the last dispatch, so that workers are
    /// dispatched in admission order. Taken before sync, never while holding it. Guards workersToSchedule.
    std::mutex passSync;
    /// Guards the waiting queues, nextArrival, the pools, mayScheduleWorkers and nodesToDequeue. Held briefly:
    /// a change and the walk of a pass, never a dispatch.
    std::mutex sync;
    RynDispatchSemaphore *schedulingSemaphore;         ///< signalled when a change may admit a worker
    RynDispatchSemaphore *schedulingStoppedSemaphore;  ///< signalled when a scheduling loop ends
    bool mayScheduleWorkers = false;                   ///< guarded by sync
    /// Passes run while set; written under passSync and sync.
    std::atomic<bool> isSchedulingWorkers{false};
    std::vector<Worker *> workersToSchedule;          ///< admitted in the current pass; guarded by passSync
    std::vector<WorkerQueue::Node *> nodesToDequeue;  ///< their queue nodes; guarded by sync
};

extern "C" {
#endif

/// Enqueues a trigger worker of the state's composition; `function(context)` runs on `queue` once admitted.
/// The manager takes no ownership of `context`.
void rynScheduleTriggerWorker(RynCompositionState *compositionState, RynDispatchQueue *queue, void *context,
                              RynDispatchFunction function, int minThreadsNeeded, int maxThreadsNeeded,
                              uint64_t eventId, int chainCount);
/// Enqueues a chain worker; the manager takes over `upstreamChainIndices` (malloc'd), not `context`.
void rynScheduleChainWorker(RynCompositionState *compositionState, RynDispatchQueue *queue, void *context,
                            RynDispatchFunction function, int minThreadsNeeded, int maxThreadsNeeded, uint64_t eventId,
                            uint64_t chainIndex, uint64_t *upstreamChainIndices, int upstreamChainIndicesCount);
void rynGrantThreadsToChain(RynCompositionState *compositionState, int minThreadsNeeded, int maxThreadsNeeded,
                            uint64_t eventId, uint64_t chainIndex);
void rynGrantThreadsToSubcomposition(RynCompositionState *compositionState, uint64_t eventId, uint64_t chainIndex,
                                     const char *subcompositionIdentifier);
void rynReturnThreadsForTriggerWorker(RynCompositionState *compositionState, uint64_t eventId);
void rynReturnThreadsForChainWorker(RynCompositionState *compositionState, uint64_t eventId, uint64_t chainIndex);

#ifdef __cplusplus
}
#endif
