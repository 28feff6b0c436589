/**
 * The running composition as the runtime sees it. So far it holds only what the execution engine needs:
 * ownership of the persistent state, through which every engine entry point finds the registry, the diff
 * and the thread manager. A RynCompositionState's `runtimeState` points to one of these.
 *
 * Threads: the persistent state is created once, before any engine entry point runs, and read afterwards.
 */
#pragma once

#ifdef __cplusplus
#include <string>

class RynRuntimePersistentState;

class RynRuntimeState {
public:
    RynRuntimeState() = default;
    /// Destroys the persistent state, if any.
    ~RynRuntimeState();
    RynRuntimeState(const RynRuntimeState &) = delete;
    RynRuntimeState &operator=(const RynRuntimeState &) = delete;

    /// Creates the persistent state (with its engine objects) unless one exists already, as across a
    /// live-coding reload; an empty `workingDirectory` means the current directory.
    void createPersistentState(const std::string &workingDirectory);
    /// Owned by this object; null until createPersistentState.
    RynRuntimePersistentState *getPersistentState() const { return persistentState; }

private:
    RynRuntimePersistentState *persistentState = nullptr;
};
#endif
