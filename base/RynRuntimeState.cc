/*
 * Drives a composition's life in the process. init resolves its entry points in the executable and
 * opens the runner connection. startComposition runs setup and, unless paused, instance init and
 * trigger start; pause and unpause toggle the triggers. A stop comes from the runner, or from the
 * composition, which asks the runner first and falls back to stopping itself after a timer. A
 * forced kill after a timeout backs either up. The persistent state is made once and kept across
 * init calls, and a count of termination-disabling calls guards the forced kill.
 */
#include "RynRuntimeState.h"

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <stdexcept>

#include "RynCompositionDiff.h"
#include "RynControlChannel.h"
#include "RynEventLoop.h"
#include "RynHeap.h"
#include "RynLog.h"
#include "RynMessageFraming.h"
#include "RynNodeRegistry.h"
#include "RynRunnerConnection.h"
#include "RynRunnerExitWatch.h"
#include "RynRuntimeLookUp.h"
#include "RynRuntimePersistentState.h"
#include "RynRuntimeQueues.h"
#include "RynTelemetryPublisher.h"
#include "RynThreadManager.h"

namespace {

// The timeout that stops ordered by the composition itself pass to stopComposition, after which
// the process may be killed.
const int compositionStopTimeoutInSeconds = 5;
// The fallback stop fires this long after the runner was asked; its handler cancels the timer, so
// it fires once.
const uint64_t stopRequestIntervalNanoseconds = 2 * RYN_NSEC_PER_SEC;

RynDispatchQueue *globalQueue() {
    return RynDispatch_getGlobalQueue(RynDispatchQueuePriority_default);
}

}  // namespace

RynRuntimeState::RynRuntimeState() {
    terminationDisabledQueue = RynDispatchQueue_create(RYN_RUNTIME_QUEUE_LABEL("runtime.terminationDisabled"),
                                                       RynDispatchQueueAttribute_serial);
    stopQueue = RynDispatchQueue_create(RYN_RUNTIME_QUEUE_LABEL("runtime.stop"), RynDispatchQueueAttribute_serial);
}

RynRuntimeState::~RynRuntimeState() {
    delete persistentState;
    RynDispatch_release(terminationDisabledQueue);
    RynDispatch_release(stopQueue);
}

void RynRuntimeState::createPersistentState(const std::string &workingDirectory) {
    // Only the first call makes it: a later init keeps the existing persistent state and its
    // working directory.
    if (persistentState) return;
    // The persistent state's collaborators are given this object as the runtime control, and the composition states
    // they make carry it as their runtime.
    persistentState = new RynRuntimePersistentState(workingDirectory, *this, this);
}

// ---- Start ----

void RynRuntimeState::init(void *zmqContext, const char *controlUrl, const char *telemetryUrl, bool startPaused,
                           pid_t givenRunnerPid, int runnerPipe, bool givenContinueIfRunnerDies,
                           const char *workingDirectory, void *executableHandle) {
    createPersistentState(workingDirectory ? workingDirectory : "");

    paused = startPaused;
    instanceInitialized = false;
    stopped = false;
    stopping = false;
    started = false;
    continueIfRunnerDies = givenContinueIfRunnerDies;
    runnerPid = givenRunnerPid;
    // The count is reset on its guard queue, like every other access to it.
    ryn::syncOn(terminationDisabledQueue, [this] { terminationDisabledCount = 0; });

    updateCompositionSymbols(executableHandle);
    persistentState->openRunnerConnection(zmqContext, controlUrl, telemetryUrl, runnerPipe);
}

void RynRuntimeState::updateCompositionSymbols(void *executableHandle) {
    struct Symbol {
        const char *name;
        CompositionFunction *field;
    };
    const Symbol symbols[] = {
        {"rynSetup", &rynSetup},
        {"rynCleanup", &rynCleanup},
        {"rynInstanceInit", &rynInstanceInit},
        {"rynInstanceFini", &rynInstanceFini},
        {"rynInstanceTriggerStart", &rynInstanceTriggerStart},
        {"rynInstanceTriggerStop", &rynInstanceTriggerStop},
    };
    for (const Symbol &symbol : symbols) {
        // dlerror is cleared first so that the message read after a failed dlsym belongs to this
        // look-up.
        dlerror();
        *symbol.field = reinterpret_cast<CompositionFunction>(dlsym(executableHandle, symbol.name));
        // A null result counts as missing: any one of the six aborts init with an exception before
        // the runner connection opens.
        if (!*symbol.field) {
            const char *loaderError = dlerror();
            throw std::runtime_error(std::string("The composition couldn't be started because its ") + symbol.name +
                                     "() function couldn't be found : " + (loaderError ? loaderError : ""));
        }
    }
    persistentState->getControlChannel()->updateCompositionSymbols(executableHandle);
    persistentState->getNodeRegistry()->updateCompositionSymbols(executableHandle);
}

void RynRuntimeState::startComposition() {
    persistentState->getThreadManager()->enableSchedulingWorkers();
    rynSetup();

    // A composition started paused defers instance init to its first unpause, which
    // instanceInitialized records.
    if (!paused) {
        instanceInitialized = true;
        // Instance initialisation may submit work to the main queue and wait for it: the main thread serves its
        // event loop meanwhile.
        std::atomic<bool> done{false};
        RynDispatch_async(globalQueue(), [this, &done] {
            rynInstanceInit();
            rynInstanceTriggerStart();
            done = true;
            RynEventLoop_break();
        });
        // The loop ends only once done is set; RynEventLoop_break makes a waiting processEvent
        // return so that done is read again.
        while (!done)
            RynEventLoop_processEvent(0);
    }

    persistentState->getTelemetryPublisher()->startSendingHeartbeat();
    persistentState->getControlChannel()->startListening();
    // The runner-exit watch runs only when the composition isn't told to continue if its runner
    // dies.
    if (!continueIfRunnerDies) persistentState->getRunnerExitWatch()->start();
    // Set last, so a stop that the composition orders before this point only records the request.
    started = true;
}

// ---- Pause ----

void RynRuntimeState::pauseComposition() {
    paused = true;
    rynInstanceTriggerStop();
}

void RynRuntimeState::unpauseComposition() {
    paused = false;
    // Instance init runs once per start: a composition started paused initialises its instance
    // here, at its first unpause.
    if (!instanceInitialized) {
        instanceInitialized = true;
        rynInstanceInit();
    }
    rynInstanceTriggerStart();
}

// ---- Stop ----

void RynRuntimeState::stopComposition(bool isBeingReplaced, int timeoutInSeconds) {
    ryn::syncOn(stopQueue, [&] {
        // stopping is read and set on the serial stopQueue, so the sequence runs once; a later
        // call waits for the first to finish and then returns.
        if (stopping) return;
        stopping = true;

        // The kill timer is armed before any composition code runs, so a fini or cleanup that
        // hangs still ends the process.
        killProcessAfterTimeout(timeoutInSeconds);

        // Trigger stop and instance fini run on a global queue and only when the instance was
        // initialised; a running composition is paused first, so rynInstanceTriggerStop always
        // precedes rynInstanceFini.
        RynDispatch_sync(globalQueue(), [this] {
            if (!instanceInitialized) return;
            if (!paused) {
                paused = true;
                rynInstanceTriggerStop();
            }
            rynInstanceFini();
        });

        // Fini callbacks are skipped for a reload, where the persistent state that holds them is
        // kept.
        if (!isBeingReplaced) persistentState->callFiniCallbacks();
        rynCleanup();
        persistentState->getThreadManager()->disableSchedulingWorkers();

        // The listener's cancel handler ends the main loop once the current request has been answered.
        if (!persistentState->getControlChannel()->stopListening()) {
            stopped = true;
            RynEventLoop_break();
        }
    });
}

void RynRuntimeState::stopCompositionAsOrderedByRunner(bool isBeingReplaced, int timeoutInSeconds,
                                                       bool isLastEverInProcess) {
    if (!isBeingReplaced) persistentState->getCompositionDiff()->setDiff(nullptr);
    stopComposition(isBeingReplaced, timeoutInSeconds);
    // A negative timeout, which also arms no kill timer, returns here without the main-queue turn
    // or the heap report.
    if (timeoutInSeconds < 0) return;

    RynDispatch_sync(RynDispatch_getMainQueue(), [] { RynEventLoop_processEvent(1); });

    RynCompositionState *compositionState = rynCreateCompositionState(this, "");
    rynAddCompositionStateToThreadLocalStorage(compositionState);
    if (isLastEverInProcess) {
        // Found by name at run time, so the text cache is finished only when its library is
        // loaded; otherwise dlsym yields null and the call is skipped.
        auto textCacheFini = reinterpret_cast<void (*)(void)>(dlsym(RTLD_DEFAULT, "RynImageTextCache_fini"));
        if (textCacheFini) textCacheFini();
    }
    RynHeap_report();
    rynRemoveCompositionStateFromThreadLocalStorage();
    rynFreeCompositionState(compositionState);
}

void RynRuntimeState::stopCompositionAsOrderedByComposition() {
    persistentState->setStopRequested(true);
    // Before the composition has started, rynInitInProcess issues the request again once it has.
    if (!started) return;

    RynControlChannel *control = persistentState->getControlChannel();
    RynDispatch_async(control->getControlQueue(), [this, control] {
        // A stop that has begun needs neither the runner's word nor a fallback.
        if (stopping) return;
        // With no runner to ask, the composition stops itself at once.
        if (!persistentState->getRunnerConnection()->isRunnerPresent()) {
            stopComposition(false, compositionStopTimeoutInSeconds);
            return;
        }
        persistentState->getTelemetryPublisher()->sendStopRequested();

        std::lock_guard<std::mutex> lock(stopRequestMutex);
        // A repeated request while the timer is armed sends the stop request again but arms no
        // second fallback.
        if (stopRequestTimer) return;  // the fallback is armed already
        // The semaphore lets fini wait until the cancel handler has run before it releases the
        // timer.
        stopRequestTimerCanceled = RynDispatchSemaphore_create(0);
        // The fallback runs its stop on the control queue like every other stop. Its timer fires on a global queue
        // because the control queue may be waiting for a request: the timer wakes it up.
        stopRequestTimer = RynDispatchTimer_create(globalQueue(), true);
        RynDispatchTimer_setTimer(stopRequestTimer,
                                  RynDispatch_walltime(static_cast<int64_t>(stopRequestIntervalNanoseconds)),
                                  stopRequestIntervalNanoseconds, 100 * RYN_NSEC_PER_MSEC);
        RynDispatchTimer *timer = stopRequestTimer;
        RynDispatchTimer_setEventHandler(stopRequestTimer, [this, control, timer] {
            RynDispatch_async(control->getControlQueue(),
                              [this] { stopComposition(false, compositionStopTimeoutInSeconds); });
            control->interruptListening();
            RynDispatchTimer_cancel(timer);
        });
        RynDispatchSemaphore *canceled = stopRequestTimerCanceled;
        RynDispatchTimer_setCancelHandler(stopRequestTimer, [canceled] { RynDispatchSemaphore_signal(canceled); });
        RynDispatchTimer_resume(stopRequestTimer);
    });
    // Wakes the control queue so that the block queued above runs even while the queue waits for a
    // request.
    control->interruptListening();
}

void RynRuntimeState::killProcessAfterTimeout(int timeoutInSeconds) {
    // No timer for a negative timeout, nor when the runner pid is this process's own.
    if (timeoutInSeconds < 0 || !mayEverBeForceQuit()) return;
    RynDispatch_after(RynDispatch_time(RYN_DISPATCH_TIME_NOW,
                                       static_cast<int64_t>(timeoutInSeconds) * static_cast<int64_t>(RYN_NSEC_PER_SEC)),
                      globalQueue(), [this, timeoutInSeconds] {
                          // There is no second attempt.
                          if (!mayBeTerminated() || !RynEventLoop_mayBeTerminated()) return;
                          // The runner is told the composition is stopping before SIGKILL, which
                          // leaves no chance for later messages.
                          persistentState->getControlChannel()->sendCompositionStoppingAndClose();
                          RynLog("RynRuntimeState", __LINE__, "killProcessAfterTimeout",
                                 "Warning: Waited %d seconds for the composition to cleanly shut down, but it's still "
                                 "running. Now I'm force-quitting it.",
                                 timeoutInSeconds);
                          kill(getpid(), SIGKILL);
                      });
}

void RynRuntimeState::breakOutOfEventLoop() {
    stopped = true;
    RynEventLoop_break();
}

// ---- Termination guard ----

bool RynRuntimeState::mayEverBeForceQuit() const {
    // A runner pid equal to this process's own means the composition runs in the runner's process,
    // which a kill would end too.
    return runnerPid != getpid();
}

bool RynRuntimeState::mayBeForceQuitNow() {
    return mayEverBeForceQuit() && mayBeTerminated() && RynEventLoop_mayBeTerminated();
}

void RynRuntimeState::disableTermination() {
    ryn::syncOn(terminationDisabledQueue, [this] { ++terminationDisabledCount; });
}

void RynRuntimeState::enableTermination() {
    ryn::syncOn(terminationDisabledQueue, [this] {
        // The count never goes below 0, so an enable without a matching disable is ignored.
        if (terminationDisabledCount > 0) --terminationDisabledCount;
    });
}

bool RynRuntimeState::mayBeTerminated() {
    bool mayBe = false;
    ryn::syncOn(terminationDisabledQueue, [&] { mayBe = terminationDisabledCount == 0; });
    return mayBe;
}

// ---- Fini ----

void RynRuntimeState::fini() {
    rynMemoryBarrier();
    RynControlChannel *control = persistentState->getControlChannel();
    persistentState->getTelemetryPublisher()->stopSendingAndCleanUpHeartbeat();
    control->cleanUp();

    {
        std::lock_guard<std::mutex> lock(stopRequestMutex);
        // Cancelling and then waiting on the semaphore ensures the cancel handler has run before
        // the timer and semaphore are released; the mutex keeps a concurrent arming on the control
        // queue out meanwhile.
        if (stopRequestTimer) {
            RynDispatchTimer_cancel(stopRequestTimer);
            RynDispatchSemaphore_wait(stopRequestTimerCanceled, RYN_DISPATCH_TIME_FOREVER);
            RynDispatch_release(stopRequestTimer);
            RynDispatch_release(stopRequestTimerCanceled);
            stopRequestTimer = nullptr;
            stopRequestTimerCanceled = nullptr;
        }
    }
    // A stop that the fallback queued has run (and found the stop done) before anything here goes away.
    RynDispatch_sync(control->getControlQueue(), [] {});

    // Closed last, after the channel and the publisher have cleaned up their sockets, as
    // closeRunnerConnection requires.
    persistentState->closeRunnerConnection();
}

// ---- C entry points ----

bool rynIsPaused(RynCompositionState *compositionState) {
    // Without a runtime state the composition counts as not paused.
    RynRuntimeState *runtimeState = ryn::findRuntimeState(compositionState);
    return runtimeState && runtimeState->isPaused();
}
