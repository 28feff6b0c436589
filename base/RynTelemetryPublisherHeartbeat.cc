// The heartbeat: CPU statistics every millisecond, every 500 ms once the runner asks, and once more at the end.
#include "RynTelemetryPublisher.h"

#include <string.h>
#include <sys/resource.h>

#include <cerrno>

#include "RynLog.h"
#include "RynMessageFraming.h"
#include "RynRuntimeQueues.h"

namespace {

uint64_t microseconds(const struct timeval &time) {
    return static_cast<uint64_t>(time.tv_sec) * 1000000 + static_cast<uint64_t>(time.tv_usec);
}

}  // namespace

void RynTelemetryPublisher::startSendingHeartbeat() {
    if (!zmqTelemetry.load() || heartbeatTimer) return;
    heartbeatTimer = RynDispatchTimer_create(RynDispatch_getGlobalQueue(RynDispatchQueuePriority_high), true);
    RynDispatchTimer_setTimer(heartbeatTimer, RynDispatch_walltime(0), RYN_NSEC_PER_MSEC, RYN_NSEC_PER_MSEC);
    RynDispatchTimer_setEventHandler(heartbeatTimer, [this] { sendHeartbeat(false); });
    RynDispatchTimer_setCancelHandler(heartbeatTimer, [this] { RynDispatchSemaphore_signal(heartbeatCanceled); });
    RynDispatchTimer_resume(heartbeatTimer);
}

void RynTelemetryPublisher::reduceHeartbeat() {
    if (!heartbeatTimer) return;
    // Nothing makes it fast again.
    RynDispatchTimer_setTimer(heartbeatTimer, RynDispatch_walltime(0), 500 * RYN_NSEC_PER_MSEC, 10 * RYN_NSEC_PER_MSEC);
}

void RynTelemetryPublisher::sendHeartbeat(bool isFinal) {
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0) {
        RynLog("RynTelemetry", __LINE__, __func__,
               "The composition couldn't get the information to send for RynTelemetryStats : %s", strerror(errno));
        return;
    }
    zmq_msg_t parts[2];
    rynInitMessageWithUnsignedInt64(&parts[0], microseconds(usage.ru_utime));
    rynInitMessageWithUnsignedInt64(&parts[1], microseconds(usage.ru_stime));
    if (isFinal)
        // The caller is on the telemetry queue already. Blocking: this is the last message the runner receives.
        rynSend("RynTelemetry", zmqTelemetry.load(), RynTelemetryStats, parts, 2, false, nullptr);
    else
        sendTelemetry(RynTelemetryStats, parts, 2);
}

void RynTelemetryPublisher::stopSendingAndCleanUpHeartbeat() {
    if (!zmqTelemetry.load()) return;
    // A heartbeat that was never started is never cancelled: don't wait for it.
    if (heartbeatTimer) {
        RynDispatchTimer_cancel(heartbeatTimer);
        RynDispatchSemaphore_wait(heartbeatCanceled, RYN_DISPATCH_TIME_FOREVER);
    }
    ryn::syncOn(telemetryQueue, [this] {
        sendHeartbeat(true);
        zmq_close(zmqTelemetry.load());
        zmqTelemetry = nullptr;
    });
    if (heartbeatTimer) RynDispatch_release(heartbeatTimer);
    heartbeatTimer = nullptr;
}
