/**
 * The running composition as the runtime sees it: it finds the compiled composition's entry points by name, opens
 * the runner connection, starts the composition, pauses and unpauses it, and stops it in a fixed order whether the
 * runner orders the stop or the composition asks for it. It owns the persistent state (which outlives a live-coding
 * reload), the force-quit timer that kills a composition that doesn't stop in time, and the counted guard that
 * postpones such a force-quit. A RynCompositionState's `runtimeState` points to one of these.
 *
 * Threads: init, startComposition and fini run on the main thread; pause, unpause and the stops run on the control
 * queue; the flags are atomic and may be read anywhere; the termination guard may be used from any thread.
 */
#pragma once

#include <stdbool.h>
#include <sys/types.h>

#include "RynCompositionState.h"

#ifdef __cplusplus
#include <atomic>
#include <mutex>
#include <string>

#include "RynDispatch.h"

#include "RynRuntimeControl.h"

class RynRuntimePersistentState;

class RynRuntimeState : public RynRuntimeControl {
public:
    typedef void (*CompositionFunction)(void);

    RynRuntimeState();
    /// Destroys the persistent state, if any.
    ~RynRuntimeState() override;
    RynRuntimeState(const RynRuntimeState &) = delete;
    RynRuntimeState &operator=(const RynRuntimeState &) = delete;

    /// Creates the persistent state (with its engine objects) unless one exists already, as across a
    /// live-coding reload; an empty `workingDirectory` means the current directory.
    void createPersistentState(const std::string &workingDirectory);
    /// Owned by this object; null until createPersistentState or init.
    RynRuntimePersistentState *getPersistentState() const { return persistentState; }

    /// Prepares a run: the persistent state (unless a reload keeps it), the flags, the entry points, the runner
    /// connection. Throws std::runtime_error with the message to log when an entry point is missing or the
    /// connection can't be opened.
    void init(void *zmqContext, const char *controlUrl, const char *telemetryUrl, bool startPaused, pid_t runnerPid,
              int runnerPipe, bool continueIfRunnerDies, const char *workingDirectory, void *executableHandle);
    /// Throws std::runtime_error naming the first entry point that is missing.
    void updateCompositionSymbols(void *executableHandle);

    /// Main thread: sets the composition up, initialises and starts it unless paused, then starts the heartbeat,
    /// the control listener and the runner-pipe watch.
    void startComposition();
    void pauseComposition() override;
    void unpauseComposition() override;
    void stopCompositionAsOrderedByRunner(bool isBeingReplaced, int timeoutInSeconds,
                                          bool isLastEverInProcess) override;
    /// Any thread: the composition asks to be stopped. With a runner connected, the runner is told and has two
    /// seconds to stop it; otherwise it stops at once.
    void stopCompositionAsOrderedByComposition() override;
    /// Runs the stop sequence once; later calls return at once.
    void stopComposition(bool isBeingReplaced, int timeoutInSeconds);
    void killProcessAfterTimeout(int timeoutInSeconds);
    void breakOutOfEventLoop() override;

    /// Whether a force-quit may ever end this process (not when the runner is this process itself).
    bool mayEverBeForceQuit() const override;
    /// Whether a force-quit may end the process now: ever, and termination isn't disabled at the moment.
    bool mayBeForceQuitNow() override;

    void disableTermination();
    /// Never takes the count below 0.
    void enableTermination();
    bool mayBeTerminated();

    bool isPaused() const { return paused.load(); }
    bool isStopped() const { return stopped.load(); }
    pid_t getRunnerPid() const { return runnerPid; }

    /// Main thread, after the main loop: the last statistics, sockets closed, context ended.
    void fini();

private:
    std::atomic<bool> paused{false};               ///< triggers are stopped by a pause, or the run started paused
    std::atomic<bool> instanceInitialized{false};  ///< rynInstanceInit has been called in this run
    std::atomic<bool> stopped{false};              ///< the main loop ends when it reads true
    std::atomic<bool> stopping{false};             ///< the stop sequence has begun; never reset within a run
    /// startComposition has completed. A stop asked for by the composition before then is only noted: it is
    /// issued once the composition has started, so that it never runs alongside the set-up.
    std::atomic<bool> started{false};
    bool continueIfRunnerDies = false;
    pid_t runnerPid = 0;
    int terminationDisabledCount = 0;              ///< guarded by terminationDisabledQueue; never below 0
    RynDispatchQueue *terminationDisabledQueue;    ///< guards terminationDisabledCount
    RynDispatchQueue *stopQueue;                   ///< runs the stop sequence one caller at a time
    std::mutex stopRequestMutex;                   ///< guards stopRequestTimer and stopRequestTimerCanceled
    RynDispatchTimer *stopRequestTimer = nullptr;  ///< the two-second fallback while a runner is connected
    RynDispatchSemaphore *stopRequestTimerCanceled = nullptr;
    CompositionFunction rynSetup = nullptr;
    CompositionFunction rynCleanup = nullptr;
    CompositionFunction rynInstanceInit = nullptr;
    CompositionFunction rynInstanceFini = nullptr;
    CompositionFunction rynInstanceTriggerStart = nullptr;
    CompositionFunction rynInstanceTriggerStop = nullptr;
    RynRuntimePersistentState *persistentState = nullptr;  ///< owned
};

extern "C" {
#endif

/// Whether the composition state's runtime is paused (false without a runtime state).
bool rynIsPaused(RynCompositionState *compositionState);

#ifdef __cplusplus
}
#endif
