/**
 * The part of the runtime that outlives one run of a composition in the process (a live-coding reload keeps
 * it): event ids, the stop-request flag, the fini callbacks, the working directory, the group that counts
 * scheduled trigger workers, and the engine objects, which it owns and makes each with the collaborators it uses:
 * the composition diff, the node registry (given the diff), the runner connection, the telemetry publisher, the
 * control channel (given the runtime control, the registry and the publisher), the runner-exit watch (given the
 * runtime control) and the thread manager.
 *
 * Thread-safe: event ids come from an atomic counter, the stop flag is atomic, the fini callbacks are guarded
 * by their serial queue; the rest is set at construction.
 */
#pragma once

#include <stdint.h>

#include "RynCompositionState.h"
#include "RynDispatch.h"

#ifdef __cplusplus
#include <atomic>
#include <string>
#include <vector>

class RynCompositionDiff;
class RynControlChannel;
class RynNodeRegistry;
class RynRunnerConnection;
class RynRunnerExitWatch;
class RynRuntimeControl;
class RynTelemetryPublisher;
class RynThreadManager;

class RynRuntimePersistentState {
public:
    typedef void (*FiniCallback)(void);

    /**
     * An empty `workingDirectory` means the process's current directory. `runtime` (not owned) outlives this object;
     * `compositionStateRuntime` is what the composition states this object makes carry as their runtime state.
     */
    RynRuntimePersistentState(const std::string &workingDirectory, RynRuntimeControl &runtime,
                              void *compositionStateRuntime);
    ~RynRuntimePersistentState();
    RynRuntimePersistentState(const RynRuntimePersistentState &) = delete;
    RynRuntimePersistentState &operator=(const RynRuntimePersistentState &) = delete;

    /// The process's current directory, or the empty text when it can't be read.
    static std::string getCurrentWorkingDirectory();
    /// Returns a new copy of the working directory that the caller frees.
    char *getWorkingDirectory() const;

    /// A new event id: the first is 1, and ids never repeat within the process.
    uint64_t getNextEventId();

    bool isStopRequested() const;
    void setStopRequested(bool stopRequested);

    void addFiniCallback(FiniCallback callback);
    /// Calls every fini callback in order of registration, with a composition state {its runtime, ""} in
    /// the calling thread's thread-local storage. The list is kept. A callback may register another one;
    /// that one runs at the next call.
    void callFiniCallbacks();

    /// Trigger workers scheduled and not yet running: a trigger enters it before it schedules its worker,
    /// the worker leaves it when it starts. Owned by this object.
    RynDispatchGroup *getTriggerWorkersScheduled() const { return triggerWorkersScheduled; }

    RynCompositionDiff *getCompositionDiff() const { return compositionDiff; }
    RynNodeRegistry *getNodeRegistry() const { return nodeRegistry; }
    RynRunnerConnection *getRunnerConnection() const { return runnerConnection; }
    RynTelemetryPublisher *getTelemetryPublisher() const { return telemetryPublisher; }
    RynControlChannel *getControlChannel() const { return controlChannel; }
    RynRunnerExitWatch *getRunnerExitWatch() const { return runnerExitWatch; }
    RynThreadManager *getThreadManager() const { return threadManager; }

    /// Main thread: opens the runner connection (see RynRunnerConnection::open, whose errors it throws), hands its
    /// sockets to the control channel and the telemetry publisher, and gives the runner-exit watch its pipe (-1: none).
    void openRunnerConnection(void *zmqContext, const char *controlUrl, const char *telemetryUrl, int runnerPipe);
    /// Main thread, once the channel and publisher have closed their sockets: calls the runner-exit watch off and
    /// closes the connection.
    void closeRunnerConnection();

private:
    std::string workingDirectory;
    std::atomic<uint64_t> lastEventId{0};  ///< last event id handed out
    std::atomic<bool> stopRequested{false};
    std::vector<FiniCallback> finiCallbacks;  ///< guarded by finiCallbackQueue
    RynDispatchQueue *finiCallbackQueue;      ///< guards finiCallbacks
    RynDispatchGroup *triggerWorkersScheduled;
    RynCompositionDiff *compositionDiff;
    RynNodeRegistry *nodeRegistry;
    RynRunnerConnection *runnerConnection;
    RynTelemetryPublisher *telemetryPublisher;
    RynControlChannel *controlChannel;
    RynRunnerExitWatch *runnerExitWatch;
    RynThreadManager *threadManager;
    void *compositionStateRuntime;  ///< not owned; only handed to composition states
};

extern "C" {
#endif

/// A new event id of the composition's persistent state.
uint64_t rynGetNextEventId(RynCompositionState *compositionState);
/// The group of scheduled trigger workers (owned by the persistent state).
RynDispatchGroup *rynGetTriggerWorkersScheduled(RynCompositionState *compositionState);

#ifdef __cplusplus
}
#endif
