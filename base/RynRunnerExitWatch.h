/**
 * The runner-exit watch: a wait on the runner pipe, on a global queue. When the runner goes away it clears the
 * runner-present flag (nothing more is said to the runner) and asks the composition to stop itself; if the stop
 * hasn't finished within 5 seconds of that (and a force-quit may end the process), it ends the process with
 * RynRuntimeExitStatusOrphanStopTimedOut. Closing the runner connection calls the watch off.
 *
 * Threads: setPipe, start and stop run on the main thread (stop also from the destructor); the watch itself runs on a
 * global queue.
 */
#pragma once

#include <atomic>
#include <chrono>

#include "RynDispatch.h"
#include "RynRuntimeControl.h"

/// The process's exit status when its runner went away and the stop didn't finish in time.
const int RynRuntimeExitStatusOrphanStopTimedOut = 2;

class RynRunnerExitWatch {
public:
    /// `runtime` and `runnerPresent` (not owned) outlive this object.
    RynRunnerExitWatch(RynRuntimeControl &runtime, std::atomic<bool> &runnerPresent);
    /// Calls a running watch off and waits for it.
    ~RynRunnerExitWatch();
    RynRunnerExitWatch(const RynRunnerExitWatch &) = delete;
    RynRunnerExitWatch &operator=(const RynRunnerExitWatch &) = delete;

    /// The read end of the pipe whose end (or a byte) means the runner has gone; -1 for none. Not owned.
    void setPipe(int pipe) { runnerPipe = pipe; }
    /// Starts watching; does nothing without a pipe or while a watch runs.
    void start();
    /// Ends the watch and waits for it; harmless when none runs.
    void stop();

private:
    /// Whether the runner went away (true) or the watch was called off (false).
    bool waitForRunnerExit();
    /// After the runner has gone: waits for the stop to call the watch off, and ends the process if it doesn't in
    /// time.
    void endProcessIfTheStopStalls();
    /// Whether the watch was called off within `timeout`.
    bool waitForCallOff(std::chrono::milliseconds timeout);

    RynRuntimeControl &runtime;
    std::atomic<bool> &runnerPresent;  ///< the runner connection's flag; cleared when the runner goes
    int runnerPipe = -1;
    int cancel = -1;                             ///< eventfd that calls the watch off; main thread
    RynDispatchSemaphore *watchEnded = nullptr;  ///< signalled when the watch has returned; main thread
};
