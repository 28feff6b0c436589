/**
 * The composition's standard output and error, passed on line by line to the runner's standard error (through the
 * Terminal, so they don't tear the progress line). The composition logs there, compiler messages of a shader that
 * doesn't compile included; forwarding keeps them off the runner's standard output, which may carry frames.
 *
 * What the composition says while it stops (its closing diagnostics) can be held back and shown only if the stop
 * goes wrong: holdBack() first forwards everything written before it, so no earlier line is held.
 *
 * open(), start(), holdBack() and finish() on one thread; a thread of the forwarder's own reads the pipe.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RynRunnerTerminal.h"

namespace ryn::cli {

class OutputForwarder {
public:
    OutputForwarder() = default;
    /// Finishes without waiting.
    ~OutputForwarder();
    OutputForwarder(const OutputForwarder &) = delete;
    OutputForwarder &operator=(const OutputForwarder &) = delete;

    /// Makes the pipe; false, with `error` set, when it can't.
    bool open(std::string &error);
    /// The end the composition writes to (give it as its standard output and error).
    int writeDescriptor() const { return writeEnd; }
    /// Once the composition has started: lets go of the write end and forwards what arrives.
    void start(Terminal &terminal);
    /// Forwards everything written so far, then keeps later lines back.
    void holdBack();
    /// Waits until everything the composition wrote has been read (its end closes when it exits), at most
    /// `timeout`, then stops reading. Returns the lines held back (the caller's).
    std::vector<std::string> finish(std::chrono::milliseconds timeout);

private:
    void forward(Terminal &terminal);
    /// Reads what the pipe holds now; false at its end.
    bool readAvailable(std::string &pending, Terminal &terminal);
    void emit(const std::string &line, Terminal &terminal);

    int readEnd = -1;
    int writeEnd = -1;
    int wakeRead = -1;  ///< a byte here wakes the reader to look at its requests
    int wakeWrite = -1;
    std::thread reader;
    std::atomic<long long> stopAfter{-1};  ///< steady-clock nanoseconds after which the reader gives up, -1 none
    std::mutex mutex;                      ///< guards the four below
    std::condition_variable changed;
    bool holdRequested = false;
    bool holding = false;
    bool ended = false;  ///< the reader has stopped
    std::vector<std::string> held;
};

}  // namespace ryn::cli
