#include "RynRunnerExitWatch.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "RynDispatchBlocking.h"
#include "RynLog.h"
#include "RynRuntimeGpuOption.h"

namespace {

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
    // EGL's exit-time clean-up mustn't run beside its start-up.
    ryn::finishGpuPreparation();
    exit(status);
}

}  // namespace

RynRunnerExitWatch::RynRunnerExitWatch(RynRuntimeControl &runtime, std::atomic<bool> &runnerPresent)
    : runtime(runtime), runnerPresent(runnerPresent) {}

RynRunnerExitWatch::~RynRunnerExitWatch() {
    stop();
}

void RynRunnerExitWatch::start() {
    if (runnerPipe < 0 || watchEnded) return;
    cancel = eventfd(0, EFD_CLOEXEC);
    RynAssert(cancel >= 0);
    watchEnded = RynDispatchSemaphore_create(0);
    RynDispatch_async(RynDispatch_getGlobalQueue(RynDispatchQueuePriority_default), [this] {
        if (waitForRunnerExit()) {
            // The runner is gone: nothing more is said to it.
            runnerPresent = false;
            runtime.stopCompositionAsOrderedByComposition();
            endProcessIfTheStopStalls();
        }
        RynDispatchSemaphore_signal(watchEnded);
    });
}

bool RynRunnerExitWatch::waitForRunnerExit() {
    for (;;) {
        struct pollfd descriptors[2] = {{runnerPipe, POLLIN, 0}, {cancel, POLLIN, 0}};
        int ready;
        {
            RynBlockingWait wait;  // for the whole run, on a pool thread that mustn't count as running
            ready = poll(descriptors, 2, -1);
        }
        if (ready < 0) {
            if (errno == EINTR) continue;
            RynLog("RynRunnerExitWatch", __LINE__, __func__, "Error: couldn't watch the runner pipe (%s)",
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

void RynRunnerExitWatch::endProcessIfTheStopStalls() {
    // The stop runs on the control queue, which may be stuck for as long as a request takes (reading back a long
    // GPU frame, say), and its own force-quit is armed only once the stop has begun. So the bound is kept here,
    // counted from the runner's going: a clean stop calls this watch off when it closes the connection.
    if (!runtime.mayEverBeForceQuit()) return;
    if (waitForCallOff(orphanStopTimeout)) return;
    // The composition's termination guard postpones the end, as it does a force-quit.
    while (!runtime.mayBeForceQuitNow())
        if (waitForCallOff(orphanGuardRecheckInterval)) return;
    RynLog("RynRunnerExitWatch", __LINE__, __func__,
           "Warning: the runner has gone and the composition hasn't stopped within %d seconds; ending the process "
           "with status %d.",
           static_cast<int>(orphanStopTimeout.count()), RynRuntimeExitStatusOrphanStopTimedOut);
    exitWithBoundedCleanUp(RynRuntimeExitStatusOrphanStopTimedOut);
}

bool RynRunnerExitWatch::waitForCallOff(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        struct pollfd descriptor = {cancel, POLLIN, 0};
        int ready = poll(&descriptor, 1, static_cast<int>(left.count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) {
            RynLog("RynRunnerExitWatch", __LINE__, __func__, "Error: couldn't wait for the stop (%s)", strerror(errno));
            return false;
        }
    }
}

void RynRunnerExitWatch::stop() {
    if (!watchEnded) return;
    uint64_t one = 1;
    ssize_t written = write(cancel, &one, sizeof one);
    RynAssert(written == sizeof one);
    RynDispatchSemaphore_wait(watchEnded, RYN_DISPATCH_TIME_FOREVER);
    RynDispatch_release(watchEnded);
    watchEnded = nullptr;
    close(cancel);
    cancel = -1;
}
