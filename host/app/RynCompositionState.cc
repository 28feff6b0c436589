#include "RynCompositionState.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "RynLog.h"
#include "RynRuntimeUtilities.h"

namespace {

/// The states added on this thread and not yet removed, innermost last. Touched only by its own thread.
thread_local std::vector<RynCompositionState *> currentStates;

// Returns new memory the caller frees with free(); allocation failure aborts.
void *allocate(size_t size) {
    void *memory = calloc(1, size);
    RynAssert(memory);
    return memory;
}

}  // namespace

RynCompositionState *rynCreateCompositionState(void *runtimeState, const char *compositionIdentifier) {
    auto *state = static_cast<RynCompositionState *>(allocate(sizeof(RynCompositionState)));
    state->runtimeState = runtimeState;
    state->compositionIdentifier = strdup(compositionIdentifier ? compositionIdentifier : "");
    RynAssert(state->compositionIdentifier);
    state->compositionIdentifierHash = RynRuntimeUtilities::hash(state->compositionIdentifier);
    state->hasCompositionIdentifierHash = true;
    return state;
}

// Frees the state and its copy of the identifier; null is ignored.
void rynFreeCompositionState(RynCompositionState *state) {
    if (!state) return;
    free(const_cast<char *>(state->compositionIdentifier));
    free(state);
}

void rynAddCompositionStateToThreadLocalStorage(RynCompositionState *state) {
    currentStates.push_back(state);
}

void rynRemoveCompositionStateFromThreadLocalStorage(void) {
    if (currentStates.empty()) {
        RynLog("RynCompositionState", __LINE__, __func__,
               "Warning: no composition state was added on this thread; nothing to remove");
        return;
    }
    currentStates.pop_back();
}

RynCompositionState *rynGetCompositionStateFromThreadLocalStorage(void) {
    return currentStates.empty() ? nullptr : currentStates.back();
}

void RynAddCompositionFiniCallback(void (*callback)(void)) {
    RynCompositionState *state = rynGetCompositionStateFromThreadLocalStorage();
    if (!state) {
        RynLog("RynCompositionState", __LINE__, __func__,
               "Warning: no composition state on this thread; the fini callback %p won't be called",
               reinterpret_cast<void *>(callback));
        return;
    }
    // The runtime is a library linked above this one, so it is found by name.
    using AddFiniCallback = void (*)(RynCompositionState *, void (*)(void));
    auto add = reinterpret_cast<AddFiniCallback>(dlsym(RTLD_DEFAULT, "rynAddCompositionFiniCallback"));
    if (!add) {
        RynLog("RynCompositionState", __LINE__, __func__,
               "Warning: the runtime's rynAddCompositionFiniCallback wasn't found; the fini callback %p won't be "
               "called",
               reinterpret_cast<void *>(callback));
        return;
    }
    add(state, callback);
}

// The record takes over the two cells (allocated with malloc); the composition state stays the caller's.
RynTriggerWorkerContext *rynCreateTriggerWorkerContext(RynCompositionState *compositionState, void *dataCopy,
                                                       uint64_t *eventIdCopy) {
    auto *context = static_cast<RynTriggerWorkerContext *>(allocate(sizeof(RynTriggerWorkerContext)));
    context->compositionState = compositionState;
    context->dataCopy = dataCopy;
    context->eventIdCopy = eventIdCopy;
    return context;
}

// Frees the record and its two cells; null is ignored.
void rynFreeTriggerWorkerContext(RynTriggerWorkerContext *context) {
    if (!context) return;
    free(context->dataCopy);
    free(context->eventIdCopy);
    free(context);
}

// Returns a new record (malloc) the worker frees with free(); the members are the caller's pointers.
RynPublishedInputWorkerContext *rynCreatePublishedInputWorkerContext(RynCompositionState *compositionState,
                                                                     const char *inputPortIdentifier,
                                                                     const char *valueAsString,
                                                                     bool isCompositionRunning) {
    auto *context = static_cast<RynPublishedInputWorkerContext *>(allocate(sizeof(RynPublishedInputWorkerContext)));
    context->compositionState = compositionState;
    context->inputPortIdentifier = inputPortIdentifier;
    context->valueAsString = valueAsString;
    context->isCompositionRunning = isCompositionRunning;
    return context;
}
