/**
 * Queues, semaphores, groups, timers and once-tokens: the dispatch layer every part of Ryn schedules
 * and locks with.
 *
 * - Serial queues run their work one item at a time, in submission order, on threads of the shared
 *   elastic pool. Global queues (default and high priority) run their work concurrently.
 * - The pool grows when every thread is busy or blocked and work is waiting, so work that blocks for a
 *   long time (semaphore waits, endless loops) never starves other work; idle threads retire. How many
 *   threads it keeps running at once is the environment variable RYN_DISPATCH_THREADS (a whole number
 *   from 1 to 512, read when the pool starts), else the number of processors (at least 2).
 * - The main queue is drained by the main thread's event loop (RynEventLoop_processEvent).
 * - Objects are reference counted: a create returns one reference that the caller releases with
 *   RynDispatch_release. Work that is pending on a queue keeps the queue alive.
 * - `sync` onto the serial queue the calling thread is running on would deadlock; it aborts instead.
 *
 * All functions may be called from any thread.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
#include <functional>
extern "C" {
#endif

typedef struct RynDispatchObject RynDispatchObject;
typedef struct RynDispatchQueue RynDispatchQueue;
typedef struct RynDispatchSemaphore RynDispatchSemaphore;
typedef struct RynDispatchGroup RynDispatchGroup;
typedef struct RynDispatchTimer RynDispatchTimer;

typedef void (*RynDispatchFunction)(void *context);

/// A point in time: RYN_DISPATCH_TIME_NOW, RYN_DISPATCH_TIME_FOREVER, or a value made by
/// RynDispatch_time (monotonic clock) or RynDispatch_walltime (wall clock).
typedef uint64_t RynDispatchTime;
#define RYN_DISPATCH_TIME_NOW ((RynDispatchTime)0)
#define RYN_DISPATCH_TIME_FOREVER (~(RynDispatchTime)0)
#define RYN_NSEC_PER_SEC 1000000000ull
#define RYN_NSEC_PER_MSEC 1000000ull
#define RYN_NSEC_PER_USEC 1000ull

/// `when` (NOW or a monotonic/wall time) plus `deltaNanoseconds`, keeping the clock of `when`.
RynDispatchTime RynDispatch_time(RynDispatchTime when, int64_t deltaNanoseconds);
/// The wall clock now plus `deltaNanoseconds`.
RynDispatchTime RynDispatch_walltime(int64_t deltaNanoseconds);

/// Queue attribute; only a hint of how user-facing the work is.
typedef enum {
    RynDispatchQueueAttribute_serial = 0,
    RynDispatchQueueAttribute_serialInteractive = 1,
} RynDispatchQueueAttribute;

typedef enum {
    RynDispatchQueuePriority_default = 0,
    RynDispatchQueuePriority_high = 2,
} RynDispatchQueuePriority;

/// Returns a new serial queue; the caller releases it. The label is copied.
RynDispatchQueue *RynDispatchQueue_create(const char *label, RynDispatchQueueAttribute attribute);
/// The label given at creation ("" for none); owned by the queue.
const char *RynDispatchQueue_getLabel(RynDispatchQueue *queue);
/// The process-wide concurrent queue of the given priority; never released.
RynDispatchQueue *RynDispatch_getGlobalQueue(RynDispatchQueuePriority priority);
/// The queue that the main thread's event loop drains; never released.
RynDispatchQueue *RynDispatch_getMainQueue(void);
/// The queue whose work the calling thread is running, or null.
RynDispatchQueue *RynDispatch_getCurrentQueue(void);

void RynDispatch_asyncF(RynDispatchQueue *queue, void *context, RynDispatchFunction function);
/// A job for RynDispatch_asyncFEach: `function(context)` on `queue`.
typedef struct RynDispatchWork {
    RynDispatchQueue *queue;
    void *context;
    RynDispatchFunction function;
} RynDispatchWork;
/// RynDispatch_asyncF for each of the `count` jobs of `work`, in order; consecutive jobs for one global queue reach
/// the pool together, in one hold of its lock. The array stays the caller's.
void RynDispatch_asyncFEach(const RynDispatchWork *work, unsigned int count);
/// As RynDispatch_asyncF, for a caller whose job is about to return: when the caller is a pool thread running a job
/// of a global queue (not an item of a serial queue) and `queue` is the global queue of that priority, `function`
/// runs on this thread as soon as the caller's job has returned, with no hand-over to another thread; otherwise, or
/// when this thread holds such a job already (or has run a few in a row), it is queued as RynDispatch_asyncF
/// queues it. The job waits for the caller's job to end, so the caller should do little after the call; if the
/// caller blocks in this layer first (a semaphore, a group, a sync call), the job is queued then.
void RynDispatch_asyncFAfterCurrentJob(RynDispatchQueue *queue, void *context, RynDispatchFunction function);
/// RynDispatch_asyncFEach for the `count` jobs of `work`, for a caller whose job is about to return: the last job
/// is handed over as RynDispatch_asyncFAfterCurrentJob would hand it over (to run on this thread once the caller's
/// job has returned) when it can be, and otherwise reaches its queue with the others, in the same hold of the pool's
/// lock where they share a global queue. The array stays the caller's.
void RynDispatch_asyncFEachLastAfterCurrentJob(const RynDispatchWork *work, unsigned int count);
/// Runs `function` on `queue` and returns after it has returned.
void RynDispatch_syncF(RynDispatchQueue *queue, void *context, RynDispatchFunction function);
/// Runs `function` on `queue` once `when` has come.
void RynDispatch_afterF(RynDispatchTime when, RynDispatchQueue *queue, void *context, RynDispatchFunction function);

/// Returns a new semaphore with the given count (>= 0); the caller releases it.
RynDispatchSemaphore *RynDispatchSemaphore_create(long value);
/// Returns 0 once the count could be decremented, non-zero if `timeout` passed first.
long RynDispatchSemaphore_wait(RynDispatchSemaphore *semaphore, RynDispatchTime timeout);
/// Increments the count; returns non-zero if a waiting thread was woken.
long RynDispatchSemaphore_signal(RynDispatchSemaphore *semaphore);

/// Returns a new group with no members; the caller releases it.
RynDispatchGroup *RynDispatchGroup_create(void);
void RynDispatchGroup_enter(RynDispatchGroup *group);
/// Leaving more often than entering is a broken invariant and aborts.
void RynDispatchGroup_leave(RynDispatchGroup *group);
/// Returns 0 once the group is empty, non-zero if `timeout` passed first.
long RynDispatchGroup_wait(RynDispatchGroup *group, RynDispatchTime timeout);
/// Submits `function` to `queue` once the group is empty (at once if it is empty now).
void RynDispatchGroup_notifyF(RynDispatchGroup *group, RynDispatchQueue *queue, void *context,
                              RynDispatchFunction function);

/// Returns a new, suspended timer whose handlers run on `queue`; the caller releases it. `strict`
/// timers fire without coalescing (this layer never coalesces; the flag is kept for callers).
/// Handlers of one timer never run concurrently, even on a global queue.
RynDispatchTimer *RynDispatchTimer_create(RynDispatchQueue *queue, bool strict);
/// (Re-)arms the timer: first firing at `start`, then every `intervalNanoseconds`
/// (RYN_DISPATCH_TIME_FOREVER as interval: once). Callable at any time, also from its own handler.
void RynDispatchTimer_setTimer(RynDispatchTimer *timer, RynDispatchTime start, uint64_t intervalNanoseconds,
                               uint64_t leewayNanoseconds);
void RynDispatchTimer_setEventHandlerF(RynDispatchTimer *timer, void *context, RynDispatchFunction function);
void RynDispatchTimer_setCancelHandlerF(RynDispatchTimer *timer, void *context, RynDispatchFunction function);
/// Starts a timer created suspended; a second resume does nothing.
void RynDispatchTimer_resume(RynDispatchTimer *timer);
/// No further events start; the cancel handler runs once, on the timer's queue, after the last event
/// handler has returned. A second cancel does nothing.
void RynDispatchTimer_cancel(RynDispatchTimer *timer);
bool RynDispatchTimer_isCanceled(RynDispatchTimer *timer);

/// A once-token: a zero-initialised value of this type.
typedef struct {
    int state;
} RynDispatchOnce;
/// Runs `function` exactly once per token; concurrent callers wait until it has returned.
void RynDispatch_onceF(RynDispatchOnce *token, void *context, RynDispatchFunction function);

/// How many pool threads the pool keeps running at once; more start only while others block or stall.
unsigned int RynDispatch_getPoolTarget(void);

/// Reference counting of every dispatch object (queues, semaphores, groups, timers).
void RynDispatch_retain(void *object);
void RynDispatch_release(void *object);

#ifdef __cplusplus
}  // extern "C"

/// C++ closures for the same operations.
void RynDispatch_async(RynDispatchQueue *queue, std::function<void()> work);
void RynDispatch_sync(RynDispatchQueue *queue, const std::function<void()> &work);
void RynDispatch_after(RynDispatchTime when, RynDispatchQueue *queue, std::function<void()> work);
void RynDispatchGroup_notify(RynDispatchGroup *group, RynDispatchQueue *queue, std::function<void()> work);
void RynDispatchTimer_setEventHandler(RynDispatchTimer *timer, std::function<void()> handler);
void RynDispatchTimer_setCancelHandler(RynDispatchTimer *timer, std::function<void()> handler);
void RynDispatch_once(RynDispatchOnce *token, const std::function<void()> &work);

namespace ryn {
/// Internal hooks for the main thread's event loop (host/app); nothing else calls them.
namespace mainqueue {
/// Runs what is on the main queue now; returns how many items ran.
int drain();
/// Waits until the main queue has work or wake() was called (a wake that came before counts).
void waitForWork();
/// Makes the current or next waitForWork() return.
void wake();
}  // namespace mainqueue
}  // namespace ryn
#endif
