#include "RynRuntimePersistentState.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "RynCompositionDiff.h"
#include "RynLog.h"
#include "RynNodeRegistry.h"
#include "RynRuntimeCommunicator.h"
#include "RynRuntimeQueues.h"
#include "RynRuntimeState.h"
#include "RynThreadManager.h"

RynRuntimePersistentState::RynRuntimePersistentState(const std::string &workingDirectory)
    : workingDirectory(workingDirectory.empty() ? getCurrentWorkingDirectory() : workingDirectory) {
    finiCallbackQueue =
        RynDispatchQueue_create(RYN_RUNTIME_QUEUE_LABEL("runtime.finiCallback"), RynDispatchQueueAttribute_serial);
    triggerWorkersScheduled = RynDispatchGroup_create();
    compositionDiff = new RynCompositionDiff;
    nodeRegistry = new RynNodeRegistry(this);
    communicator = new RynRuntimeCommunicator(this);
    threadManager = new RynThreadManager;
}

RynRuntimePersistentState::~RynRuntimePersistentState() {
    RynDispatch_release(finiCallbackQueue);
    RynDispatch_release(triggerWorkersScheduled);
    delete compositionDiff;
    delete nodeRegistry;
    delete communicator;
    delete threadManager;
}

std::string RynRuntimePersistentState::getCurrentWorkingDirectory() {
    char buffer[1025];
    if (!getcwd(buffer, sizeof buffer)) return std::string();
    return buffer;
}

char *RynRuntimePersistentState::getWorkingDirectory() const {
    char *copy = strdup(workingDirectory.c_str());
    RynAssert(copy);
    return copy;
}

uint64_t RynRuntimePersistentState::getNextEventId() {
    return lastEventId.fetch_add(1) + 1;
}

bool RynRuntimePersistentState::isStopRequested() const {
    return stopRequested.load();
}

void RynRuntimePersistentState::setStopRequested(bool requested) {
    stopRequested.store(requested);
}

void RynRuntimePersistentState::addFiniCallback(FiniCallback callback) {
    ryn::syncOn(finiCallbackQueue, [&] { finiCallbacks.push_back(callback); });
}

void RynRuntimePersistentState::callFiniCallbacks() {
    // The callbacks run outside finiCallbackQueue, on a copy of the list: a callback that registered another
    // one would otherwise wait for the queue it is running on.
    std::vector<FiniCallback> callbacks;
    ryn::syncOn(finiCallbackQueue, [&] { callbacks = finiCallbacks; });

    RynCompositionState *compositionState = rynCreateCompositionState(runtimeState, "");
    rynAddCompositionStateToThreadLocalStorage(compositionState);
    for (FiniCallback callback : callbacks)
        callback();
    rynRemoveCompositionStateFromThreadLocalStorage();
    rynFreeCompositionState(compositionState);
}

uint64_t rynGetNextEventId(RynCompositionState *compositionState) {
    return ryn::getPersistentState(compositionState)->getNextEventId();
}

RynDispatchGroup *rynGetTriggerWorkersScheduled(RynCompositionState *compositionState) {
    return ryn::getPersistentState(compositionState)->getTriggerWorkersScheduled();
}
