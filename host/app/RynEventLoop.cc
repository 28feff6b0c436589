#include "RynEventLoop.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "RynLog.h"

namespace {

/// What SIGINT and SIGTERM do; null means "break the loop". Written by the runtime, read by the watcher.
std::atomic<void (*)(void)> terminationRequestHandler{nullptr};

/// Read end and write end of the self-pipe. The write end is set once before the signal handlers are
/// installed and never changes afterwards, so the handler may read it without a lock.
int signalPipe[2] = {-1, -1};

// Runs inside the signal handler: only async-signal-safe calls. The signal number travels through the pipe.
void onSignal(int signalNumber) {
    int savedErrno = errno;
    unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a pending request; dropping this one loses nothing.
    ssize_t written = write(signalPipe[1], &byte, 1);
    (void)written;
    errno = savedErrno;
}

// The watcher thread: turns each signal that arrived into a stop request, outside the signal handler.
void watchSignals(int readEnd) {
    for (;;) {
        unsigned char byte;
        ssize_t n = read(readEnd, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            RynLog("RynEventLoop", __LINE__, __func__, "Error: the signal pipe failed (%s); signals are ignored now",
                   n < 0 ? strerror(errno) : "closed");
            return;
        }
        void (*handler)(void) = terminationRequestHandler.load();
        RynLog("RynEventLoop", __LINE__, __func__, "Received %s; asking the composition to stop",
               byte == SIGINT    ? "SIGINT"
               : byte == SIGTERM ? "SIGTERM"
                                 : "a signal");
        if (handler)
            handler();
        else
            RynEventLoop_break();
    }
}

void installOnce() {
    if (pipe2(signalPipe, O_CLOEXEC) != 0) {
        RynLog("RynEventLoop", __LINE__, __func__, "Error: couldn't create the signal pipe: %s", strerror(errno));
        return;
    }
    // The handler must never block on a full pipe.
    fcntl(signalPipe[1], F_SETFL, fcntl(signalPipe[1], F_GETFL) | O_NONBLOCK);

    // The watcher lives as long as the process: signals may arrive until exit.
    try {
        std::thread(watchSignals, signalPipe[0]).detach();
    } catch (const std::exception &e) {
        RynLog("RynEventLoop", __LINE__, __func__, "Error: couldn't start the signal watcher: %s", e.what());
        close(signalPipe[0]);
        close(signalPipe[1]);
        return;
    }

    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : {SIGINT, SIGTERM})
        if (sigaction(signalNumber, &action, nullptr) != 0)
            RynLog("RynEventLoop", __LINE__, __func__, "Error: couldn't handle signal %d: %s", signalNumber,
                   strerror(errno));
}

}  // namespace

void RynEventLoop_processEvent(int mode) {
    if (mode != 0 && mode != 1)
        RynLog("RynEventLoop", __LINE__, __func__, "Warning: unknown mode %d; handling pending work without waiting",
               mode);
    if (mode == 0) ryn::mainqueue::waitForWork();
    ryn::mainqueue::drain();
}

void RynEventLoop_break(void) {
    ryn::mainqueue::wake();
}

void RynEventLoop_installSignalHandlers(void) {
    // Guards the one-time creation of the pipe, the watcher and the handlers.
    static std::once_flag installed;
    std::call_once(installed, installOnce);
}

void RynEventLoop_setTerminationRequestHandler(void (*handler)(void)) {
    terminationRequestHandler.store(handler);
}

void RynEventLoop_disableAppNap(void) {}

bool RynEventLoop_mayBeTerminated(void) {
    return true;
}

RynDispatchQueueAttribute RynEventLoop_getDispatchInteractiveAttribute(void) {
    return RynDispatchQueueAttribute_serialInteractive;
}
