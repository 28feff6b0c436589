#include "RynRunnerInterrupt.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>

#include "RynLog.h"

namespace ryn::cli {

namespace {

/// The signal that arrived, 0 before; written by the handler, read by any thread.
std::atomic<int> caughtSignal{0};
/// The self-pipe's write end for the handler, -1 when no watch exists; set before the handlers are installed.
std::atomic<int> wakeDescriptor{-1};

void noteSignal(int number) {
    int savedErrno = errno;
    caughtSignal.store(number);
    int descriptor = wakeDescriptor.load();
    if (descriptor >= 0) {
        char byte = 1;
        ssize_t written = write(descriptor, &byte, 1);
        (void)written;  // a full pipe already wakes its reader
    }
    errno = savedErrno;
}

}  // namespace

InterruptWatch::InterruptWatch() {
    int ends[2];
    int made = pipe2(ends, O_CLOEXEC | O_NONBLOCK);
    RynAssert(made == 0);
    readEnd = ends[0];
    writeEnd = ends[1];
    int previous = wakeDescriptor.exchange(writeEnd);
    RynAssert(previous == -1);
    caughtSignal.store(0);

    signal(SIGPIPE, SIG_IGN);
    struct sigaction action = {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking read returns with EINTR, so the runner notices.
    sigaction(SIGINT, &action, &previousInterrupt);
    sigaction(SIGTERM, &action, &previousTerminate);
}

InterruptWatch::~InterruptWatch() {
    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGTERM, &previousTerminate, nullptr);
    wakeDescriptor.store(-1);
    close(readEnd);
    close(writeEnd);
}

bool InterruptWatch::interrupted() const {
    return caughtSignal.load() != 0;
}

}  // namespace ryn::cli
