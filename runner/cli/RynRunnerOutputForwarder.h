/**
 * The composition's standard output and error, passed on line by line to the runner's standard error (through the
 * Terminal, so they don't tear the progress line). The composition logs there, compiler messages of a shader that
 * doesn't compile included; forwarding keeps them off the runner's standard output, which may carry frames.
 *
 * open() and start() on one thread, then finish() on the same one; a thread of the forwarder's own reads the pipe.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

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
    /// Waits until everything the composition wrote has been forwarded (its end closes when it exits), at most
    /// `timeout`, then stops forwarding.
    void finish(std::chrono::milliseconds timeout);

    /// How many forwarded lines said "Error".
    long errorLines() const { return errors.load(); }

private:
    void forward(Terminal &terminal);

    int readEnd = -1;
    int writeEnd = -1;
    std::thread reader;
    std::atomic<long long> stopAfter{-1};  ///< steady-clock nanoseconds after which the reader gives up, -1 none
    std::atomic<long> errors{0};           ///< written by the reader, read by anyone
};

}  // namespace ryn::cli
