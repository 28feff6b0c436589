/*
 * Owns the runtime objects that survive a composition reload and wires them together at
 * construction: the node registry gets the diff, and the publisher and the runner-exit watch share
 * the runner connection's runner-present flag. openRunnerConnection later hands the connection's
 * sockets to the control channel and the publisher; closeRunnerConnection and the destructor take
 * them down. Fini callbacks are collected under a serial queue and run with a temporary
 * composition state in thread-local storage.
 */
#include "RynRuntimePersistentState.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "RynCompositionDiff.h"
#include "RynControlChannel.h"
#include "RynLog.h"
#include "RynNodeRegistry.h"
#include "RynRunnerConnection.h"
#include "RynRunnerExitWatch.h"
#include "RynRuntimeLookUp.h"
#include "RynRuntimeQueues.h"
#include "RynTelemetryPublisher.h"
#include "RynThreadManager.h"

RynRuntimePersistentState::RynRuntimePersistentState(const std::string &workingDirectory, RynRuntimeControl &runtime,
                                                     void *compositionStateRuntime)
    : workingDirectory(workingDirectory.empty() ? getCurrentWorkingDirectory() : workingDirectory),
      compositionStateRuntime(compositionStateRuntime) {
    finiCallbackQueue =
        RynDispatchQueue_create(RYN_RUNTIME_QUEUE_LABEL("runtime.finiCallback"), RynDispatchQueueAttribute_serial);
    triggerWorkersScheduled = RynDispatchGroup_create();
    compositionDiff = new RynCompositionDiff;
    nodeRegistry = new RynNodeRegistry(compositionDiff);
    runnerConnection = new RynRunnerConnection;
    telemetryPublisher = new RynTelemetryPublisher(runnerConnection->runnerPresentFlag());
    controlChannel = new RynControlChannel(runtime, compositionStateRuntime, *nodeRegistry, *telemetryPublisher);
    runnerExitWatch = new RynRunnerExitWatch(runtime, runnerConnection->runnerPresentFlag());
    threadManager = new RynThreadManager;
}

RynRuntimePersistentState::~RynRuntimePersistentState() {
    RynDispatch_release(finiCallbackQueue);
    RynDispatch_release(triggerWorkersScheduled);
    // Users before what they use: the watch may still ask the runtime to stop, and the channel acts on the registry.
    delete runnerExitWatch;
    delete controlChannel;
    delete telemetryPublisher;
    delete runnerConnection;
    delete nodeRegistry;
    delete compositionDiff;
    delete threadManager;
}

std::string RynRuntimePersistentState::getCurrentWorkingDirectory() {
    // getcwd fails on a path longer than this buffer, among other errors, and the result is then
    // the empty text.
    char buffer[1025];
    if (!getcwd(buffer, sizeof buffer)) return std::string();
    return buffer;
}

char *RynRuntimePersistentState::getWorkingDirectory() const {
    char *copy = strdup(workingDirectory.c_str());
    RynAssert(copy);
    return copy;
}

void RynRuntimePersistentState::openRunnerConnection(void *zmqContext, const char *controlUrl, const char *telemetryUrl,
                                                     int runnerPipe) {
    runnerExitWatch->setPipe(runnerPipe);
    RynRunnerConnection::Sockets sockets = runnerConnection->open(zmqContext, controlUrl, telemetryUrl);
    // When open yields no control socket, neither the channel nor the publisher is given any
    // socket.
    if (!sockets.control) return;
    controlChannel->attachSockets(sockets.control, sockets.selfReceive, sockets.selfSend);
    telemetryPublisher->attachSocket(sockets.telemetry);
}

void RynRuntimePersistentState::closeRunnerConnection() {
    runnerExitWatch->stop();
    runnerConnection->close();
}

uint64_t RynRuntimePersistentState::getNextEventId() {
    // fetch_add returns the value before the increment, so starting from 0 the first caller gets 1
    // and concurrent callers each get a distinct id.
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

    // The callbacks take no arguments, so they find the runtime through this composition state in
    // thread-local storage; it is made before the loop and freed after it.
    RynCompositionState *compositionState = rynCreateCompositionState(compositionStateRuntime, "");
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
