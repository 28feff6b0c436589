/**
 * Ctrl-C and termination requests: while an InterruptWatch exists, SIGINT and SIGTERM don't end the runner but are
 * noted, so that it can stop the composition cleanly and keep what it has written. SIGPIPE is ignored for good
 * (a closed pipe shows as a failed write instead).
 *
 * One watch at a time per process, made and destroyed on the main thread; its queries may come from any thread.
 */
#pragma once

#include <signal.h>

namespace ryn::cli {

class InterruptWatch {
public:
    InterruptWatch();
    /// Puts the previous handlers back.
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch &) = delete;
    InterruptWatch &operator=(const InterruptWatch &) = delete;

    /// Whether SIGINT or SIGTERM has arrived.
    bool interrupted() const;
    /// A descriptor that becomes readable once one has arrived (for poll).
    int descriptor() const { return readEnd; }

private:
    int readEnd = -1;
    int writeEnd = -1;
    struct sigaction previousInterrupt = {};
    struct sigaction previousTerminate = {};
};

}  // namespace ryn::cli
