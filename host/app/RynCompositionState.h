/**
 * The composition state (runtime state, composition identifier) that every runtime entry point takes
 * first, the per-thread current composition, and the worker-context records of the compiled composition.
 *
 * All functions are thread-safe; the thread-local composition state is per thread.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RynCompositionState {
    void *runtimeState;                 ///< the process's RynRuntimeState, or null
    const char *compositionIdentifier;  ///< "Top", "Top/Node", or "" for the runtime's own states; never changed
    /// The identifier's hash (RynRuntimeUtilities::hash), kept so that the thread manager's calls, several per
    /// event, needn't hash or compare the text. Valid only if hasCompositionIdentifierHash: a state made without
    /// rynCreateCompositionState (on the stack, from the first two fields) has it false, and is hashed when used.
#ifdef __cplusplus
    uint64_t compositionIdentifierHash = 0;
    bool hasCompositionIdentifierHash = false;
#else
    uint64_t compositionIdentifierHash;
    bool hasCompositionIdentifierHash;
#endif
} RynCompositionState;

/// Returns a new state holding `runtimeState`, a copy of `compositionIdentifier` and its hash; free it with
/// rynFreeCompositionState.
RynCompositionState *rynCreateCompositionState(void *runtimeState, const char *compositionIdentifier);
/// Frees the state and its copy of the identifier. Null is ignored.
void rynFreeCompositionState(RynCompositionState *state);

/// Until the matching remove on the same thread, rynGetCompositionStateFromThreadLocalStorage returns
/// `state` there. Calls nest. The caller keeps ownership of `state`.
void rynAddCompositionStateToThreadLocalStorage(RynCompositionState *state);
void rynRemoveCompositionStateFromThreadLocalStorage(void);
/// The state most recently added on this thread and not yet removed, or null.
RynCompositionState *rynGetCompositionStateFromThreadLocalStorage(void);

/// Calls `callback` once when the composition is finally stopped, on a thread where GL work may be done.
/// Routed through the calling thread's composition state to the runtime's rynAddCompositionFiniCallback
/// when the runtime provides it (looked up by name).
void RynAddCompositionFiniCallback(void (*callback)(void));

/// Context handed to a trigger worker.
typedef struct RynTriggerWorkerContext {
    RynCompositionState *compositionState;
    void *dataCopy;         ///< heap cell with the trigger's data, or null
    uint64_t *eventIdCopy;  ///< heap cell with the event id
} RynTriggerWorkerContext;

/// Returns a new record holding the three pointers; the record takes over the two cells, which must have been
/// allocated with malloc. The composition state stays the caller's.
RynTriggerWorkerContext *rynCreateTriggerWorkerContext(RynCompositionState *compositionState, void *dataCopy,
                                                       uint64_t *eventIdCopy);
/// Frees the record and the two cells it holds (not the composition state). Null is ignored.
void rynFreeTriggerWorkerContext(RynTriggerWorkerContext *context);

/// Context handed to the published-input worker; the worker reads the members and frees only the record.
typedef struct RynPublishedInputWorkerContext {
    RynCompositionState *compositionState;
    const char *inputPortIdentifier;
    const char *valueAsString;
    bool isCompositionRunning;
} RynPublishedInputWorkerContext;

/// Returns a new record holding the four members as given (nothing is copied); the caller frees it with free().
RynPublishedInputWorkerContext *rynCreatePublishedInputWorkerContext(RynCompositionState *compositionState,
                                                                     const char *inputPortIdentifier,
                                                                     const char *valueAsString,
                                                                     bool isCompositionRunning);

#ifdef __cplusplus
}
#endif
