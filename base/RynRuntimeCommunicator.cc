#include "RynRuntimeCommunicator.h"

#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "RynLog.h"
#include "RynMessageFraming.h"
#include "RynRuntimeOptions.h"
#include "RynRuntimePersistentState.h"
#include "RynRuntimeQueues.h"
#include "RynRuntimeState.h"

namespace {

const char *const selfEndpoint = "inproc://ryn-runtime-self";

/// How long the force-quit path lets the I/O thread deliver the stop reply before the process is killed.
const auto stopReplyGracePeriod = std::chrono::milliseconds(200);

/// How long a composition whose runner has gone may take to stop before it ends its process regardless.
const auto orphanStopTimeout = std::chrono::seconds(5);
/// While the composition has disabled termination, how often the orphan's watch looks again.
const auto orphanGuardRecheckInterval = std::chrono::milliseconds(100);
/// How long the process's exit-time clean-up may take before the process ends without the rest of it.
const auto orphanExitCleanUpLimit = std::chrono::seconds(1);

/// Ends the process with `status`: runs the exit-time clean-up (the atexit handlers, which unlink this process's
/// shared-surface segments), but never waits longer than orphanExitCleanUpLimit for it, since a handler may wait
/// for a thread that is still busy. Called from any thread; doesn't return.
[[noreturn]] void exitWithBoundedCleanUp(int status) {
    std::thread([status] {
        std::this_thread::sleep_for(orphanExitCleanUpLimit);
        _exit(status);
    }).detach();
    exit(status);
}

}  // namespace

RynRuntimeCommunicator::RynRuntimeCommunicator(RynRuntimePersistentState *persistentState)
    : persistentState(persistentState) {
    controlQueue =
        RynDispatchQueue_create(RYN_RUNTIME_QUEUE_LABEL("runtime.control"), RynDispatchQueueAttribute_serial);
    telemetryQueue =
        RynDispatchQueue_create(RYN_RUNTIME_QUEUE_LABEL("runtime.telemetry"), RynDispatchQueueAttribute_serial);
    controlCanceled = RynDispatchSemaphore_create(0);
    heartbeatCanceled = RynDispatchSemaphore_create(0);
}

RynRuntimeCommunicator::~RynRuntimeCommunicator() {
    stopListeningForRunnerExit();
    RynDispatch_release(controlQueue);
    RynDispatch_release(telemetryQueue);
    RynDispatch_release(controlCanceled);
    RynDispatch_release(heartbeatCanceled);
}

RynRuntimeState *RynRuntimeCommunicator::getRuntimeState() const {
    RynRuntimeState *runtimeState = persistentState->getRuntimeState();
    RynAssert(runtimeState);
    return runtimeState;
}

// ---- Connection ----

void RynRuntimeCommunicator::updateCompositionSymbols(void *executableHandle) {
    struct Symbol {
        const char *name;
        void **field;
    };
    const Symbol symbols[] = {
        {"rynInstanceInit", &rynInstanceInit},
        {"rynInstanceTriggerStart", &rynInstanceTriggerStart},
        {"rynInstanceTriggerStop", &rynInstanceTriggerStop},
        {"rynSetInputPortValue", &rynSetInputPortValue},
        {"getPublishedInputPortCount", reinterpret_cast<void **>(&getPublishedInputPortCount)},
        {"getPublishedOutputPortCount", reinterpret_cast<void **>(&getPublishedOutputPortCount)},
        {"getPublishedInputPortNames", reinterpret_cast<void **>(&getPublishedInputPortNames)},
        {"getPublishedOutputPortNames", reinterpret_cast<void **>(&getPublishedOutputPortNames)},
        {"getPublishedInputPortTypes", reinterpret_cast<void **>(&getPublishedInputPortTypes)},
        {"getPublishedOutputPortTypes", reinterpret_cast<void **>(&getPublishedOutputPortTypes)},
        {"getPublishedInputPortDetails", reinterpret_cast<void **>(&getPublishedInputPortDetails)},
        {"getPublishedOutputPortDetails", reinterpret_cast<void **>(&getPublishedOutputPortDetails)},
        {"firePublishedInputPortEvent", reinterpret_cast<void **>(&firePublishedInputPortEvent)},
        {"setPublishedInputPortValue", reinterpret_cast<void **>(&setPublishedInputPortValue)},
        {"getPublishedInputPortValue", reinterpret_cast<void **>(&getPublishedInputPortValue)},
        {"getPublishedOutputPortValue", reinterpret_cast<void **>(&getPublishedOutputPortValue)},
    };
    for (const Symbol &symbol : symbols) {
        dlerror();
        *symbol.field = dlsym(executableHandle, symbol.name);
        if (!*symbol.field) {
            const char *loaderError = dlerror();
            throw std::runtime_error(std::string("The composition couldn't be started because its ") + symbol.name +
                                     "() function couldn't be found : " + (loaderError ? loaderError : ""));
        }
    }
}

void RynRuntimeCommunicator::openConnection(void *givenContext, const char *controlUrl, const char *telemetryUrl,
                                            int pipe) {
    runnerPipe = pipe;
    if (!controlUrl || !telemetryUrl) return;
    // Bound twice, an ipc endpoint would quietly replace the first socket with the second.
    std::string endpointError = ryn::checkEndpoints(controlUrl, telemetryUrl);
    if (!endpointError.empty())
        throw std::runtime_error("The composition couldn't start because " + endpointError);

    zmqConnection = true;
    zmqContext = givenContext ? givenContext : zmq_ctx_new();
    RynAssert(zmqContext);

    void *control = zmq_socket(zmqContext, ZMQ_REP);
    void *telemetry = zmq_socket(zmqContext, ZMQ_PUB);
    void *selfReceive = nullptr;
    void *selfSend = nullptr;
    std::string error;

    if (!control || zmq_bind(control, controlUrl) != 0)
        error += std::string(
                     "The composition couldn't start because it couldn't establish communication to be "
                     "controlled by the runner : ") +
                 zmq_strerror(zmq_errno()) + "\n";

    selfReceive = zmq_socket(zmqContext, ZMQ_PAIR);
    if (!selfReceive || zmq_bind(selfReceive, selfEndpoint) != 0) {
        int number = zmq_errno();
        error += std::string("Couldn't bind self-receive socket: ") + zmq_strerror(number) + " " +
                 std::to_string(number) + "\n";
    }

    selfSend = zmq_socket(zmqContext, ZMQ_PAIR);
    if (!selfSend || zmq_connect(selfSend, selfEndpoint) != 0) {
        int number = zmq_errno();
        error += std::string("Couldn't connect self-send socket: ") + zmq_strerror(number) + " " +
                 std::to_string(number) + "\n";
    }

    if (!telemetry || zmq_bind(telemetry, telemetryUrl) != 0)
        error += std::string(
                     "The composition couldn't start because it couldn't establish communication to be "
                     "listened to by the runner : ") +
                 zmq_strerror(zmq_errno()) + "\n";

    if (!error.empty()) {
        for (void *socket : {control, selfSend, selfReceive, telemetry})
            if (socket) zmq_close(socket);
        throw std::runtime_error(error);
    }

    {
        std::lock_guard<std::mutex> lock(controlSocketMutex);
        zmqControl = control;
        awaitingReply = false;
    }
    {
        std::lock_guard<std::mutex> lock(selfSendMutex);
        zmqSelfSend = selfSend;
    }
    zmqSelfReceive = selfReceive;
    controlHandedOver = false;
    zmqTelemetry = telemetry;
}

void RynRuntimeCommunicator::closeConnection() {
    stopListeningForRunnerExit();
    if (!zmqContext) return;
    // Also a context given by the host: the runtime's sockets were its last users. Waits until queued messages
    // (the last statistics) have gone out.
    zmq_ctx_term(zmqContext);
    zmqContext = nullptr;
    zmqConnection = false;
}

// ---- Control listener ----

void RynRuntimeCommunicator::startListeningForControl() {
    {
        std::lock_guard<std::mutex> lock(controlSocketMutex);
        if (!zmqControl) return;
    }
    controlTimer = RynDispatchTimer_create(controlQueue, true);
    RynDispatchTimer_setTimer(controlTimer, RynDispatch_walltime(0), RYN_NSEC_PER_MSEC, RYN_NSEC_PER_MSEC);
    RynDispatchTimer_setEventHandler(controlTimer, [this] { listenForControl(); });
    RynDispatchTimer_setCancelHandler(controlTimer, [this] {
        getRuntimeState()->breakOutOfEventLoop();
        RynDispatchSemaphore_signal(controlCanceled);
    });
    RynDispatchTimer_resume(controlTimer);
}

bool RynRuntimeCommunicator::stopListeningForControl() {
    // Also after the runner-pipe watch has cleared the connection flag: a listener that is never cancelled would
    // keep the main loop, and cleanUpControl, waiting.
    if (!controlTimer) return false;
    RynDispatchTimer_cancel(controlTimer);
    return true;
}

void RynRuntimeCommunicator::interruptListeningForControl() {
    std::lock_guard<std::mutex> lock(selfSendMutex);
    if (!zmqSelfSend) return;
    zmq_msg_t message;
    zmq_msg_init_size(&message, 1);
    *static_cast<unsigned char *>(zmq_msg_data(&message)) = 0;
    if (zmq_msg_send(&message, zmqSelfSend, 0) < 0) {
        int number = zmq_errno();
        RynLog("RynRuntimeCommunicator", __LINE__, __func__, "Couldn't break: %s (%d)", zmq_strerror(number), number);
        zmq_msg_close(&message);
    }
}

void RynRuntimeCommunicator::drainWakeUps() {
    zmq_msg_t message;
    zmq_msg_init(&message);
    while (zmq_msg_recv(&message, zmqSelfReceive, ZMQ_DONTWAIT) >= 0) {
    }
    zmq_msg_close(&message);
}

void RynRuntimeCommunicator::cleanUpControl() {
    bool hasControl;
    {
        std::lock_guard<std::mutex> lock(controlSocketMutex);
        hasControl = zmqControl != nullptr;
    }
    if (hasControl || controlTimer) {
        // Only a listener that was started is ever cancelled.
        if (controlTimer) RynDispatchSemaphore_wait(controlCanceled, RYN_DISPATCH_TIME_FOREVER);
        ryn::syncOn(controlQueue, [this] {
            std::lock_guard<std::mutex> lock(controlSocketMutex);
            if (zmqControl) zmq_close(zmqControl);
            zmqControl = nullptr;
        });
        if (controlTimer) RynDispatch_release(controlTimer);
        controlTimer = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(selfSendMutex);
        if (zmqSelfSend) zmq_close(zmqSelfSend);
        zmqSelfSend = nullptr;
    }
    if (zmqSelfReceive) zmq_close(zmqSelfReceive);
    zmqSelfReceive = nullptr;
}

void RynRuntimeCommunicator::sendControlReply(RynControlReply reply, zmq_msg_t *messages, unsigned int messageCount) {
    rynSend("RynControl", zmqControl, reply, messages, messageCount, false, nullptr);
}

void RynRuntimeCommunicator::sendCompositionStoppingAndCloseControl() {
    // Hand-over: no further listening, and wake a listener that waits for a request so that it lets go of the
    // socket. A listener busy acting on a request (the stop that is taking too long) doesn't hold it.
    controlHandedOver = true;
    if (controlTimer) RynDispatchTimer_cancel(controlTimer);
    interruptListeningForControl();

    std::lock_guard<std::mutex> lock(controlSocketMutex);
    if (!zmqControl) return;
    // A reply socket can only answer a request it has read; without one the runner is waiting for nothing.
    if (awaitingReply) {
        sendControlReply(RynControlReplyStopping, nullptr, 0);
        awaitingReply = false;
    }
    zmq_close(zmqControl);
    zmqControl = nullptr;
    // The reply is queued for ZeroMQ's I/O thread; give it a moment to reach the runner before the process ends.
    std::this_thread::sleep_for(stopReplyGracePeriod);
}

// ---- Runner-exit watch ----

void RynRuntimeCommunicator::startListeningForRunnerExit() {
    if (runnerPipe < 0 || runnerExitWatchEnded) return;
    runnerExitCancel = eventfd(0, EFD_CLOEXEC);
    RynAssert(runnerExitCancel >= 0);
    runnerExitWatchEnded = RynDispatchSemaphore_create(0);
    RynDispatch_async(RynDispatch_getGlobalQueue(RynDispatchQueuePriority_default), [this] {
        if (waitForRunnerExit()) {
            // The runner is gone: nothing more is said to it.
            zmqConnection = false;
            getRuntimeState()->stopCompositionAsOrderedByComposition();
            endProcessIfTheStopStalls();
        }
        RynDispatchSemaphore_signal(runnerExitWatchEnded);
    });
}

bool RynRuntimeCommunicator::waitForRunnerExit() {
    for (;;) {
        struct pollfd descriptors[2] = {{runnerPipe, POLLIN, 0}, {runnerExitCancel, POLLIN, 0}};
        int ready = poll(descriptors, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            RynLog("RynRuntimeCommunicator", __LINE__, __func__, "Error: couldn't watch the runner pipe (%s)",
                   strerror(errno));
            return true;
        }
        if (descriptors[1].revents) return false;
        if (!descriptors[0].revents) continue;
        // End-of-file, a byte or an error: the runner is gone. A descriptor that isn't ready after all (EAGAIN)
        // keeps the watch going.
        char byte;
        ssize_t result = read(runnerPipe, &byte, 1);
        if (result < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        return true;
    }
}

void RynRuntimeCommunicator::endProcessIfTheStopStalls() {
    // The stop runs on the control queue, which may be stuck for as long as a request takes (reading back a long
    // GPU frame, say), and its own force-quit is armed only once the stop has begun. So the bound is kept here,
    // counted from the runner's going: a clean stop calls this watch off when it closes the connection.
    RynRuntimeState *runtimeState = getRuntimeState();
    if (!runtimeState->mayEverBeForceQuit()) return;
    if (waitForRunnerExitCallOff(orphanStopTimeout)) return;
    // The composition's termination guard postpones the end, as it does a force-quit.
    while (!runtimeState->mayBeForceQuitNow())
        if (waitForRunnerExitCallOff(orphanGuardRecheckInterval)) return;
    RynLog("RynRuntimeCommunicator", __LINE__, __func__,
           "Warning: the runner has gone and the composition hasn't stopped within %d seconds; ending the process "
           "with status %d.",
           static_cast<int>(orphanStopTimeout.count()), RynRuntimeExitStatusOrphanStopTimedOut);
    exitWithBoundedCleanUp(RynRuntimeExitStatusOrphanStopTimedOut);
}

bool RynRuntimeCommunicator::waitForRunnerExitCallOff(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        struct pollfd descriptor = {runnerExitCancel, POLLIN, 0};
        int ready = poll(&descriptor, 1, static_cast<int>(left.count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) {
            RynLog("RynRuntimeCommunicator", __LINE__, __func__, "Error: couldn't wait for the stop (%s)",
                   strerror(errno));
            return false;
        }
    }
}

void RynRuntimeCommunicator::stopListeningForRunnerExit() {
    if (!runnerExitWatchEnded) return;
    uint64_t one = 1;
    ssize_t written = write(runnerExitCancel, &one, sizeof one);
    RynAssert(written == sizeof one);
    RynDispatchSemaphore_wait(runnerExitWatchEnded, RYN_DISPATCH_TIME_FOREVER);
    RynDispatch_release(runnerExitWatchEnded);
    runnerExitWatchEnded = nullptr;
    close(runnerExitCancel);
    runnerExitCancel = -1;
}
