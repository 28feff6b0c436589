#include "RynControlChannel.h"

#include <dlfcn.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "RynLog.h"
#include "RynMessageFraming.h"
#include "RynRuntimeQueues.h"

namespace {

/// How long the force-quit path lets the I/O thread deliver the stop reply before the process is killed.
const auto stopReplyGracePeriod = std::chrono::milliseconds(200);

}  // namespace

RynControlChannel::RynControlChannel(RynRuntimeControl &runtime, void *compositionStateRuntime,
                                     RynNodeRegistry &registry, RynTelemetryPublisher &telemetry)
    : runtimeControl(runtime),
      compositionStateRuntime(compositionStateRuntime),
      nodeRegistry(registry),
      telemetryPublisher(telemetry) {
    controlQueue =
        RynDispatchQueue_create(RYN_RUNTIME_QUEUE_LABEL("runtime.control"), RynDispatchQueueAttribute_serial);
    controlCanceled = RynDispatchSemaphore_create(0);
}

RynControlChannel::~RynControlChannel() {
    RynDispatch_release(controlQueue);
    RynDispatch_release(controlCanceled);
}

void RynControlChannel::updateCompositionSymbols(void *executableHandle) {
    struct Symbol {
        const char *name;
        void **field;
    };
    // The first four are the runtime state's to call: the channel only checks that they are there, first, so that a
    // composition missing one is named the same way whichever part looks first.
    void *presentOnly = nullptr;
    const Symbol symbols[] = {
        {"rynInstanceInit", &presentOnly},
        {"rynInstanceTriggerStart", &presentOnly},
        {"rynInstanceTriggerStop", &presentOnly},
        {"rynSetInputPortValue", &presentOnly},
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

void RynControlChannel::attachSockets(void *control, void *selfReceive, void *selfSend) {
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
}

// ---- Listener ----

void RynControlChannel::startListening() {
    {
        std::lock_guard<std::mutex> lock(controlSocketMutex);
        if (!zmqControl) return;
    }
    controlTimer = RynDispatchTimer_create(controlQueue, true);
    RynDispatchTimer_setTimer(controlTimer, RynDispatch_walltime(0), RYN_NSEC_PER_MSEC, RYN_NSEC_PER_MSEC);
    RynDispatchTimer_setEventHandler(controlTimer, [this] { listen(); });
    RynDispatchTimer_setCancelHandler(controlTimer, [this] {
        runtimeControl.breakOutOfEventLoop();
        RynDispatchSemaphore_signal(controlCanceled);
    });
    RynDispatchTimer_resume(controlTimer);
}

bool RynControlChannel::stopListening() {
    // Also after the runner-pipe watch has cleared the connection flag: a listener that is never cancelled would
    // keep the main loop, and cleanUpControl, waiting.
    if (!controlTimer) return false;
    RynDispatchTimer_cancel(controlTimer);
    return true;
}

void RynControlChannel::interruptListening() {
    std::lock_guard<std::mutex> lock(selfSendMutex);
    if (!zmqSelfSend) return;
    zmq_msg_t message;
    zmq_msg_init_size(&message, 1);
    *static_cast<unsigned char *>(zmq_msg_data(&message)) = 0;
    if (zmq_msg_send(&message, zmqSelfSend, 0) < 0) {
        int number = zmq_errno();
        RynLog("RynControlChannel", __LINE__, __func__, "Couldn't break: %s (%d)", zmq_strerror(number), number);
        zmq_msg_close(&message);
    }
}

void RynControlChannel::drainWakeUps() {
    zmq_msg_t message;
    zmq_msg_init(&message);
    while (zmq_msg_recv(&message, zmqSelfReceive, ZMQ_DONTWAIT) >= 0) {
    }
    zmq_msg_close(&message);
}

void RynControlChannel::cleanUp() {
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

void RynControlChannel::sendReply(RynControlReply reply, zmq_msg_t *messages, unsigned int messageCount) {
    rynSend("RynControl", zmqControl, reply, messages, messageCount, false, nullptr);
}

void RynControlChannel::sendCompositionStoppingAndClose() {
    // Hand-over: no further listening, and wake a listener that waits for a request so that it lets go of the
    // socket. A listener busy acting on a request (the stop that is taking too long) doesn't hold it.
    controlHandedOver = true;
    if (controlTimer) RynDispatchTimer_cancel(controlTimer);
    interruptListening();

    std::lock_guard<std::mutex> lock(controlSocketMutex);
    if (!zmqControl) return;
    // A reply socket can only answer a request it has read; without one the runner is waiting for nothing.
    if (awaitingReply) {
        sendReply(RynControlReplyStopping, nullptr, 0);
        awaitingReply = false;
    }
    zmq_close(zmqControl);
    zmqControl = nullptr;
    // The reply is queued for ZeroMQ's I/O thread; give it a moment to reach the runner before the process ends.
    std::this_thread::sleep_for(stopReplyGracePeriod);
}
