// The C entry points of the dispatch layer: find the object, forward, return.
#include "RynDispatch.h"

#include <condition_variable>
#include <mutex>

#include "DispatchGroup.h"
#include "DispatchQueue.h"
#include "DispatchSemaphore.h"
#include "DispatchTime.h"
#include "DispatchTimer.h"
#include "WorkerPool.h"

namespace ryn {

namespace {

// Runs the heap copy that makeClosureJob made, then deletes it, so each closure job frees its
// closure when it runs and must run only once.
void runClosure(void *context) {
    auto *work = static_cast<std::function<void()> *>(context);
    (*work)();
    delete work;
}

RynDispatchQueue *globalQueue(bool high) {
    // Function-local statics are created once, even under concurrent first calls, and are never
    // deleted.
    static RynDispatchQueue *defaultQueue =
        new RynDispatchQueue(RynDispatchQueue::Kind::global, "ryn.global.default", false, true);
    static RynDispatchQueue *highQueue =
        new RynDispatchQueue(RynDispatchQueue::Kind::global, "ryn.global.high", true, true);
    return high ? highQueue : defaultQueue;
}

RynDispatchQueue *mainQueue() {
    static RynDispatchQueue *queue = new RynDispatchQueue(RynDispatchQueue::Kind::main, "ryn.main", true, true);
    return queue;
}

// Callers waiting for a once-token that another thread is running. Guards nothing else.
std::mutex onceMutex;
std::condition_variable onceDone;

// A null object stops the process with the calling function's name instead of being dereferenced.
void requireObject(const void *object, const char *function) {
    if (!object) {
        fprintf(stderr, "RynDispatch: fatal: %s called with a null object\n", function);
        abort();
    }
}

}  // namespace

// The job owns this heap copy; runClosure frees it.
Job makeClosureJob(std::function<void()> work) {
    return {&runClosure, new std::function<void()>(std::move(work))};
}

namespace mainqueue {
int drain() {
    return mainQueue()->drainMain();
}
void waitForWork() {
    mainQueue()->waitForMainWork();
}
void wake() {
    mainQueue()->wakeMain();
}
}  // namespace mainqueue

}  // namespace ryn

using ryn::Job;

RynDispatchQueue *RynDispatchQueue_create(const char *label, RynDispatchQueueAttribute attribute) {
    // A null label becomes empty, and only the serialInteractive attribute gives high priority.
    // Unlike the global and main queues, a user queue is created with immortal false.
    return new RynDispatchQueue(RynDispatchQueue::Kind::serial, label ? label : "",
                                attribute == RynDispatchQueueAttribute_serialInteractive, false);
}

const char *RynDispatchQueue_getLabel(RynDispatchQueue *queue) {
    // A null queue gives an empty label rather than stopping the process.
    return queue ? queue->label.c_str() : "";
}

RynDispatchQueue *RynDispatch_getGlobalQueue(RynDispatchQueuePriority priority) {
    return ryn::globalQueue(priority == RynDispatchQueuePriority_high);
}

RynDispatchQueue *RynDispatch_getMainQueue(void) {
    return ryn::mainQueue();
}

unsigned int RynDispatch_getPoolTarget(void) {
    return static_cast<unsigned int>(ryn::WorkerPool::shared().getTargetActive());
}

RynDispatchQueue *RynDispatch_getCurrentQueue(void) {
    // A thread running a held serial or main queue reports that queue. Otherwise the pool priority
    // picks a global queue: negative gives null, positive gives the high queue, and zero gives the
    // default one.
    if (RynDispatchQueue *held = ryn::currentHeldQueue()) return held;
    int priority = ryn::WorkerPool::currentPriority();
    return priority < 0 ? nullptr : ryn::globalQueue(priority > 0);
}

void RynDispatch_asyncF(RynDispatchQueue *queue, void *context, RynDispatchFunction function) {
    ryn::requireObject(queue, __func__);
    queue->async({function, context});
}

void RynDispatch_asyncFEach(const RynDispatchWork *work, unsigned int count) {
    for (unsigned int i = 0; i < count;) {
        RynDispatchQueue *queue = work[i].queue;
        ryn::requireObject(queue, __func__);
        // Items for serial and main queues are submitted one at a time, in array order.
        if (queue->kind != RynDispatchQueue::Kind::global) {
            queue->async({work[i].function, work[i].context});
            ++i;
            continue;
        }
        unsigned int end = i + 1;
        // Consecutive items for the same global queue go to the pool in one call. For example, G,
        // G, S, G gives a batch of 2, a single S, and a batch of 1. Only adjacent items are
        // batched, so the order across queues stays as given.
        while (end < count && work[end].queue == queue)
            ++end;
        ryn::WorkerPool::shared().submitEach(work + i, end - i, queue->highPriority);
        i = end;
    }
}

namespace {

/// Keeps the job to run on this thread after the current job, if it can be (see RynDispatch_asyncFAfterCurrentJob).
bool keepForAfterCurrentJob(RynDispatchQueue *queue, void *context, RynDispatchFunction function) {
    // An item of a serial queue runs inside that queue's drain job, which may run many more items: a job kept
    // for the end of the drain could wait long.
    return queue->kind == RynDispatchQueue::Kind::global && !ryn::currentHeldQueue() &&
           ryn::WorkerPool::runAfterCurrentJob({function, context}, queue->highPriority);
}

}  // namespace

void RynDispatch_asyncFAfterCurrentJob(RynDispatchQueue *queue, void *context, RynDispatchFunction function) {
    ryn::requireObject(queue, __func__);
    // Only a global queue's job can be kept, and only when this thread holds no serial or main
    // queue; otherwise it is queued as usual.
    if (keepForAfterCurrentJob(queue, context, function)) return;
    queue->async({function, context});
}

void RynDispatch_asyncFEachLastAfterCurrentJob(const RynDispatchWork *work, unsigned int count) {
    // Returns early so an empty array never reads work[-1].
    if (count == 0) return;
    const RynDispatchWork &last = work[count - 1];
    ryn::requireObject(last.queue, __func__);
    // The last one is kept before the others are queued; it runs only once the caller's job has returned, after
    // they are all queued, as if it had been handed over after them.
    if (keepForAfterCurrentJob(last.queue, last.context, last.function)) --count;
    RynDispatch_asyncFEach(work, count);
}

void RynDispatch_syncF(RynDispatchQueue *queue, void *context, RynDispatchFunction function) {
    ryn::requireObject(queue, __func__);
    queue->sync({function, context});
}

void RynDispatch_afterF(RynDispatchTime when, RynDispatchQueue *queue, void *context, RynDispatchFunction function) {
    ryn::requireObject(queue, __func__);
    // A FOREVER deadline never comes, so nothing is queued and the function never runs.
    if (when == RYN_DISPATCH_TIME_FOREVER) return;
    // Converted now, so a wall-clock deadline uses the clocks' offset at the time of this call.
    ryn::TimerThread::shared().after(ryn::toMonotonic(when), queue, {function, context});
}

RynDispatchSemaphore *RynDispatchSemaphore_create(long value) {
    // A negative count returns null instead of reaching the constructor's fatal check.
    if (value < 0) return nullptr;
    return new RynDispatchSemaphore(value);
}

long RynDispatchSemaphore_wait(RynDispatchSemaphore *semaphore, RynDispatchTime timeout) {
    ryn::requireObject(semaphore, __func__);
    return semaphore->wait(timeout);
}

long RynDispatchSemaphore_signal(RynDispatchSemaphore *semaphore) {
    ryn::requireObject(semaphore, __func__);
    return semaphore->signal();
}

RynDispatchGroup *RynDispatchGroup_create(void) {
    return new RynDispatchGroup;
}

void RynDispatchGroup_enter(RynDispatchGroup *group) {
    ryn::requireObject(group, __func__);
    group->enter();
}

void RynDispatchGroup_leave(RynDispatchGroup *group) {
    ryn::requireObject(group, __func__);
    group->leave();
}

long RynDispatchGroup_wait(RynDispatchGroup *group, RynDispatchTime timeout) {
    ryn::requireObject(group, __func__);
    return group->wait(timeout);
}

void RynDispatchGroup_notifyF(RynDispatchGroup *group, RynDispatchQueue *queue, void *context,
                              RynDispatchFunction function) {
    ryn::requireObject(group, __func__);
    ryn::requireObject(queue, __func__);
    group->notify(queue, {function, context});
}

RynDispatchTimer *RynDispatchTimer_create(RynDispatchQueue *queue, bool strict) {
    ryn::requireObject(queue, __func__);
    return new RynDispatchTimer(queue, strict);
}

void RynDispatchTimer_setTimer(RynDispatchTimer *timer, RynDispatchTime start, uint64_t intervalNanoseconds,
                               uint64_t leewayNanoseconds) {
    ryn::requireObject(timer, __func__);
    (void)leewayNanoseconds;  // timers fire at their deadline; leeway only permits lateness
    // A FOREVER interval is passed on as UINT64_MAX, which the timer code treats as firing once.
    timer->setTimer(start, intervalNanoseconds == RYN_DISPATCH_TIME_FOREVER ? UINT64_MAX : intervalNanoseconds);
}

void RynDispatchTimer_setEventHandlerF(RynDispatchTimer *timer, void *context, RynDispatchFunction function) {
    ryn::requireObject(timer, __func__);
    // A null function clears the handler.
    if (!function) return timer->setEventHandler(nullptr);
    timer->setEventHandler([function, context] { function(context); });
}

void RynDispatchTimer_setCancelHandlerF(RynDispatchTimer *timer, void *context, RynDispatchFunction function) {
    ryn::requireObject(timer, __func__);
    if (!function) return timer->setCancelHandler(nullptr);
    timer->setCancelHandler([function, context] { function(context); });
}

void RynDispatchTimer_resume(RynDispatchTimer *timer) {
    ryn::requireObject(timer, __func__);
    timer->resume();
}

void RynDispatchTimer_cancel(RynDispatchTimer *timer) {
    ryn::requireObject(timer, __func__);
    timer->cancel();
}

bool RynDispatchTimer_isCanceled(RynDispatchTimer *timer) {
    ryn::requireObject(timer, __func__);
    return timer->isCanceled();
}

void RynDispatch_onceF(RynDispatchOnce *token, void *context, RynDispatchFunction function) {
    // The token moves from notStarted to running, held by exactly one caller, and then to done.
    enum { notStarted = 0, running = 1, done = 2 };
    // Fast path. This acquire pairs with the release store of done, so the function's effects are
    // visible to a later caller.
    if (__atomic_load_n(&token->state, __ATOMIC_ACQUIRE) == done) return;
    int expected = notStarted;
    // Only the caller whose compare-exchange moves the token from notStarted runs the function;
    // every other caller waits below.
    if (__atomic_compare_exchange_n(&token->state, &expected, running, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        function(context);
        // Storing done under onceMutex means a waiter can't see running and then miss the
        // notification.
        std::lock_guard<std::mutex> lock(ryn::onceMutex);
        __atomic_store_n(&token->state, done, __ATOMIC_RELEASE);
        ryn::onceDone.notify_all();
        return;
    }
    // The sleep is bracketed by willBlock and didUnblock, as the semaphore's waits are.
    ryn::WorkerPool::willBlock();
    {
        std::unique_lock<std::mutex> lock(ryn::onceMutex);
        // onceDone is shared by all tokens, so the predicate re-reads this token's state to ignore
        // wake-ups meant for others and spurious ones.
        ryn::onceDone.wait(lock, [token] { return __atomic_load_n(&token->state, __ATOMIC_ACQUIRE) == done; });
    }
    ryn::WorkerPool::didUnblock();
}

void RynDispatch_retain(void *object) {
    // A null object is ignored.
    if (object) static_cast<RynDispatchObject *>(object)->retain();
}

void RynDispatch_release(void *object) {
    if (object) static_cast<RynDispatchObject *>(object)->release();
}

void RynDispatch_async(RynDispatchQueue *queue, std::function<void()> work) {
    ryn::requireObject(queue, __func__);
    queue->async(ryn::makeClosureJob(std::move(work)));
}

void RynDispatch_sync(RynDispatchQueue *queue, const std::function<void()> &work) {
    ryn::requireObject(queue, __func__);
    auto run = [](void *context) { (*static_cast<const std::function<void()> *>(context))(); };
    // The job points at the caller's `work` without copying it, so `work` must outlive the job.
    queue->sync({run, const_cast<std::function<void()> *>(&work)});
}

void RynDispatch_after(RynDispatchTime when, RynDispatchQueue *queue, std::function<void()> work) {
    ryn::requireObject(queue, __func__);
    if (when == RYN_DISPATCH_TIME_FOREVER) return;
    ryn::TimerThread::shared().after(ryn::toMonotonic(when), queue, ryn::makeClosureJob(std::move(work)));
}

void RynDispatchGroup_notify(RynDispatchGroup *group, RynDispatchQueue *queue, std::function<void()> work) {
    ryn::requireObject(group, __func__);
    ryn::requireObject(queue, __func__);
    group->notify(queue, ryn::makeClosureJob(std::move(work)));
}

void RynDispatchTimer_setEventHandler(RynDispatchTimer *timer, std::function<void()> handler) {
    ryn::requireObject(timer, __func__);
    timer->setEventHandler(std::move(handler));
}

void RynDispatchTimer_setCancelHandler(RynDispatchTimer *timer, std::function<void()> handler) {
    ryn::requireObject(timer, __func__);
    timer->setCancelHandler(std::move(handler));
}

void RynDispatch_once(RynDispatchOnce *token, const std::function<void()> &work) {
    auto run = [](void *context) { (*static_cast<const std::function<void()> *>(context))(); };
    // The const_cast only fits the pointer into the context argument; `run` reads it as const.
    // onceF calls the function before returning, so the pointer stays valid while it runs.
    RynDispatch_onceF(token, const_cast<std::function<void()> *>(&work), run);
}
