#include "RynRunnerStopSignal.h"

#include <fcntl.h>
#include <unistd.h>

#include "RynLog.h"

namespace ryn::cli {

StopSignal::StopSignal() {
    int ends[2];
    int made = pipe2(ends, O_CLOEXEC | O_NONBLOCK);
    RynAssert(made == 0);
    readEnd = ends[0];
    writeEnd = ends[1];
}

StopSignal::~StopSignal() {
    close(readEnd);
    close(writeEnd);
}

void StopSignal::raise() {
    char byte = 1;
    // Nobody reads the pipe: one byte keeps it readable, and a full pipe (never, in practice) would be as good.
    ssize_t written = write(writeEnd, &byte, 1);
    (void)written;
}

}  // namespace ryn::cli
