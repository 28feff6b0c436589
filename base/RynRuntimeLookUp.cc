/*
 * Resolves a composition state to the runtime's objects along one chain: the composition state,
 * its runtimeState pointer taken as a RynRuntimeState, that state's persistent state, then the
 * object wanted. The find functions return null at the first missing link, so a caller that may
 * run without a runtime can test the result. The get functions assert each link instead, for
 * callers whose composition state always carries a runtime.
 */
#include "RynRuntimeLookUp.h"

#include "RynLog.h"
#include "RynRuntimePersistentState.h"
#include "RynRuntimeState.h"

namespace ryn {

RynRuntimeState *findRuntimeState(const RynCompositionState *compositionState) {
    if (!compositionState || !compositionState->runtimeState) return nullptr;
    // The one place where a composition state's runtime is taken for what it is.
    return static_cast<RynRuntimeState *>(compositionState->runtimeState);
}

RynRuntimePersistentState *findPersistentState(const RynCompositionState *compositionState) {
    RynRuntimeState *runtimeState = findRuntimeState(compositionState);
    return runtimeState ? runtimeState->getPersistentState() : nullptr;
}

RynTelemetryPublisher *findTelemetryPublisher(const RynCompositionState *compositionState) {
    RynRuntimePersistentState *persistentState = findPersistentState(compositionState);
    return persistentState ? persistentState->getTelemetryPublisher() : nullptr;
}

RynNodeRegistry *findNodeRegistry(const RynCompositionState *compositionState) {
    RynRuntimePersistentState *persistentState = findPersistentState(compositionState);
    return persistentState ? persistentState->getNodeRegistry() : nullptr;
}

// Asserts the composition state and its runtime before the look-up, and the persistent state after
// it, so that a broken chain stops here rather than as a null dereference in the caller.
RynRuntimePersistentState *getPersistentState(const RynCompositionState *compositionState) {
    RynAssert(compositionState && compositionState->runtimeState);
    RynRuntimePersistentState *persistentState = findPersistentState(compositionState);
    RynAssert(persistentState);
    return persistentState;
}

RynNodeRegistry *getNodeRegistry(const RynCompositionState *compositionState) {
    return getPersistentState(compositionState)->getNodeRegistry();
}

RynCompositionDiff *getCompositionDiff(const RynCompositionState *compositionState) {
    return getPersistentState(compositionState)->getCompositionDiff();
}

RynThreadManager *getThreadManager(const RynCompositionState *compositionState) {
    return getPersistentState(compositionState)->getThreadManager();
}

}  // namespace ryn
