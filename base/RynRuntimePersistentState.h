/**
 * The part of the runtime that outlives one run of a composition in the process (a live-coding reload keeps
 * it): event ids, the stop-request flag, the fini callbacks, the working directory, the group that counts
 * scheduled trigger workers, and the engine objects (composition diff, node registry, communicator, thread
 * manager), which it owns.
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
class RynNodeRegistry;
class RynRuntimeCommunicator;
class RynRuntimeState;
class RynThreadManager;

class RynRuntimePersistentState {
public:
    typedef void (*FiniCallback)(void);

    /// An empty `workingDirectory` means the process's current directory.
    explicit RynRuntimePersistentState(const std::string &workingDirectory);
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
    /// Calls every fini callback in order of registration, with a composition state {runtimeState, ""} in
    /// the calling thread's thread-local storage. The list is kept. A callback may register another one;
    /// that one runs at the next call.
    void callFiniCallbacks();

    /// Trigger workers scheduled and not yet running: a trigger enters it before it schedules its worker,
    /// the worker leaves it when it starts. Owned by this object.
    RynDispatchGroup *getTriggerWorkersScheduled() const { return triggerWorkersScheduled; }

    RynCompositionDiff *getCompositionDiff() const { return compositionDiff; }
    RynNodeRegistry *getNodeRegistry() const { return nodeRegistry; }
    RynRuntimeCommunicator *getCommunicator() const { return communicator; }
    RynThreadManager *getThreadManager() const { return threadManager; }

    /// The runtime state that made this object (not owned), or null.
    RynRuntimeState *getRuntimeState() const { return runtimeState; }
    void setRuntimeState(RynRuntimeState *state) { runtimeState = state; }

private:
    std::string workingDirectory;
    std::atomic<uint64_t> lastEventId{0};  ///< last event id handed out
    std::atomic<bool> stopRequested{false};
    std::vector<FiniCallback> finiCallbacks;  ///< guarded by finiCallbackQueue
    RynDispatchQueue *finiCallbackQueue;      ///< guards finiCallbacks
    RynDispatchGroup *triggerWorkersScheduled;
    RynCompositionDiff *compositionDiff;
    RynNodeRegistry *nodeRegistry;
    RynRuntimeCommunicator *communicator;
    RynThreadManager *threadManager;
    RynRuntimeState *runtimeState = nullptr;
};

namespace ryn {
/// The persistent state reached through a composition state's runtime state. A missing composition state,
/// runtime state or persistent state is a broken invariant of the caller.
RynRuntimePersistentState *getPersistentState(const RynCompositionState *compositionState);
}  // namespace ryn

extern "C" {
#endif

/// A new event id of the composition's persistent state.
uint64_t rynGetNextEventId(RynCompositionState *compositionState);
/// The group of scheduled trigger workers (owned by the persistent state).
RynDispatchGroup *rynGetTriggerWorkersScheduled(RynCompositionState *compositionState);

#ifdef __cplusplus
}
#endif
