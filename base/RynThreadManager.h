/**
 * The thread manager: admits the trigger and chain workers of a running composition against a counted
 * budget of threads. A process-wide pool of 60 threads is shared by the trigger workers; an admitted trigger
 * worker takes threads for its event, and that event's chains share them. A chain worker also waits until
 * every chain upstream of it has returned its threads.
 *
 * Workers are kept in a waiting queue in arrival order. A scheduling loop on the high-priority global queue
 * wakes on `schedulingSemaphore` (signalled by every schedule, grant, return and disable), walks the queue
 * once per signal, and dispatches the admitted workers to their own queues. Trigger workers are admitted
 * in arrival order; chain workers as soon as their upstream chains are complete and their event's budget
 * allows.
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
#include <set>
#include <unordered_map>
#include <vector>

class RynThreadManager {
public:
    /// One worker waiting to be admitted.
    struct Worker {
        RynDispatchQueue *queue;         ///< where `function` runs once admitted
        void *context;                   ///< the argument of `function`
        RynDispatchFunction function;    ///< the worker's code
        bool isTrigger;                  ///< trigger worker, else chain worker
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
            Node *older;  ///< the neighbour added before this one
            Node *newer;  ///< the neighbour added after this one
        };
        WorkerQueue() = default;
        ~WorkerQueue();
        WorkerQueue(const WorkerQueue &) = delete;
        WorkerQueue &operator=(const WorkerQueue &) = delete;

        /// Links a new node holding `worker` at the newest end. The queue does not own the worker.
        void enqueue(Worker *worker);
        /// Unlinks `node` from wherever it is and frees the node (not its worker).
        void dequeue(Node *node);
        Node *getOldest() const { return oldest; }
        Node *getNewest() const { return newest; }
        /// Null when `node` is `last`, else the node's newer neighbour: walks towards the newest end and stops
        /// at a node fixed in advance, without reading links that a concurrent enqueue may change.
        Node *getNextOldest(Node *last, Node *node) const { return node == last ? nullptr : node->newer; }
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
        std::map<uint64_t, int32_t> threadsClaimed;  ///< worker key (event id, or chain index) -> threads it holds
        int32_t chainCount = 0;                      ///< chains whose completion ends the pool; 0: not tracked
        std::set<uint64_t> completedChains;          ///< keys that returned their threads, when chainCount > 0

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
    };

    /// The process-wide budget.
    static constexpr int32_t processThreadCount = 60;

    RynThreadManager();
    /// Stops the scheduling loop first if it still runs. Workers still waiting are deleted, their contexts
    /// are not touched.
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
    void scheduleChainWorker(RynDispatchQueue *queue, void *context, RynDispatchFunction function,
                             int minThreadsNeeded, int maxThreadsNeeded, uint64_t eventId,
                             const char *compositionIdentifier, uint64_t chainIndex, uint64_t *upstreamChainIndices,
                             int upstreamChainIndicesCount);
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
    /// Per scheduling loop: the workers admitted in the current pass and their queue nodes.
    struct Scratch {
        std::vector<Worker *> workersToSchedule;
        std::vector<WorkerQueue::Node *> nodesToDequeue;
    };

    static void schedulingLoop(void *threadManager);
    /// Admission passes until one admits a worker or the loop is to end; returns the admitted workers.
    const std::vector<Worker *> &dequeueWorkers(Scratch &scratch);
    /// One walk over the waiting workers noted at its start (threadPoolSync held).
    void admitWorkers(WorkerQueue::Node *oldest, WorkerQueue::Node *newest, Scratch &scratch);

    WorkerQueue workersWaiting;  ///< guarded by workersWaitingSync; only the loop dequeues
    ThreadPool workersThreadPool;  ///< guarded by threadPoolSync
    /// Event id -> composition hash -> the event's budget in that (sub)composition. Guarded by threadPoolSync.
    std::unordered_map<uint64_t, std::map<uint64_t, ThreadPool>> triggerThreadPools;
    RynDispatchQueue *workersWaitingSync;  ///< guards workersWaiting and mayScheduleWorkers
    RynDispatchQueue *threadPoolSync;      ///< guards workersThreadPool and triggerThreadPools
    RynDispatchSemaphore *schedulingSemaphore;         ///< one signal per change that may admit a worker
    RynDispatchSemaphore *schedulingStoppedSemaphore;  ///< signalled when a scheduling loop ends
    bool mayScheduleWorkers = false;                 ///< guarded by workersWaitingSync
    std::atomic<bool> isSchedulingWorkers{false};   ///< the loop runs while set; written under workersWaitingSync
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
                            RynDispatchFunction function, int minThreadsNeeded, int maxThreadsNeeded,
                            uint64_t eventId, uint64_t chainIndex, uint64_t *upstreamChainIndices,
                            int upstreamChainIndicesCount);
void rynGrantThreadsToChain(RynCompositionState *compositionState, int minThreadsNeeded, int maxThreadsNeeded,
                            uint64_t eventId, uint64_t chainIndex);
void rynGrantThreadsToSubcomposition(RynCompositionState *compositionState, uint64_t eventId, uint64_t chainIndex,
                                     const char *subcompositionIdentifier);
void rynReturnThreadsForTriggerWorker(RynCompositionState *compositionState, uint64_t eventId);
void rynReturnThreadsForChainWorker(RynCompositionState *compositionState, uint64_t eventId, uint64_t chainIndex);

#ifdef __cplusplus
}
#endif
