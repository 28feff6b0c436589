/**
 * A signal that threads waiting in poll() can see: a pipe that turns readable, for good, once raised. A render
 * raises it when it stops, so that drivers blocked in a long call for a frame give up at once.
 *
 * raise() and descriptor() from any thread.
 */
#pragma once

namespace ryn::cli {

class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal &) = delete;
    StopSignal &operator=(const StopSignal &) = delete;

    /// Makes the descriptor readable; raising again changes nothing.
    void raise();
    /// Readable once raised (for poll); never read from.
    int descriptor() const { return readEnd; }

private:
    int readEnd = -1;
    int writeEnd = -1;
};

}  // namespace ryn::cli
