/**
 * One run of a composition under the command-line runner: the process (in a process group of its own, its output
 * forwarded to the runner's standard error), a telemetry subscription, and the steps every command shares: firing
 * published inputs and waiting for the event to finish, fetching the published image, stopping cleanly, and saying
 * what went wrong when the composition dies.
 *
 * Not thread-safe: one thread at a time.
 */
#pragma once

#include <stdint.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "RynRunnerInterrupt.h"
#include "RynRunnerOutputForwarder.h"
#include "RynRunnerProcess.h"
#include "RynRunnerTerminal.h"

namespace ryn::cli {

struct SessionOptions {
    std::string executable;
    bool startPaused = false;
    /// The bits a channel of the shared surfaces the composition hands its images over in: 8 (BGRA), 16 (RGBA) or 32
    /// (float RGBA) (docs/shared-surfaces.md, "Deeper surfaces").
    int surfaceBits = 8;
    /// 8-bit frames as upright RGBA with plain colours, as picture files and raw output hold them, for a receiver that
    /// writes them out as they are (docs/shared-surfaces.md, "Upright surfaces"); BGRA, bottom row first, otherwise.
    bool uprightEightBit = false;
    std::vector<std::string> extraArguments = {};  ///< the composition's own options, such as --ryn-gpu=N
};

/// How a wait for an event ended. `interrupted`: Ctrl-C, or the caller's cancel descriptor turned readable.
enum class WaitOutcome { finished, interrupted, stopRequested, exited, timedOut };

/// A published image as its interprocess JSON names it.
struct SurfaceReference {
    uint32_t id = 0;
    int width = 0;
    int height = 0;
};

/// Reads an image's interprocess JSON ({"ioSurface": ID, "pixelsWide": W, "pixelsHigh": H, ...}). False with
/// `isEmpty` for no image (a null value), false with `error` for anything malformed.
bool parseInterprocessImage(const Text &json, SurfaceReference &reference, bool &isEmpty, std::string &error);

class Session {
public:
    /// Launches the composition and connects to it; null, with `error` set, when it doesn't come up. The caller owns
    /// the session; `terminal` and `interrupt` must outlive it.
    static std::unique_ptr<Session> start(const SessionOptions &options, Terminal &terminal,
                                          const InterruptWatch &interrupt, std::string &error);
    /// Stops the composition if it still runs.
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    ControlClient &control() { return process->control(); }
    TelemetrySubscriber &telemetry() { return *subscriber; }
    CompositionProcess &composition() { return *process; }

    /// Fires one event that carries the published inputs `names` (telemetry that arrived before is dealt with
    /// first, so the next event-finished belongs to this event).
    Status fire(const std::vector<std::string> &names);
    /// The published output `output`'s interprocess value, after which the composition sets `values` and fires one
    /// event that carries them, all in one round trip (telemetry that arrived before is dealt with first, as for
    /// fire). Fails with `unknown` from a composition that predates the request.
    Result<Text> fetchAndFire(const std::string &output,
                              const std::vector<std::pair<std::string, std::string>> &values);
    /// Fires the trigger port `port` in the same way.
    Status fireTrigger(const std::string &port);
    /// Waits for the event fired last to finish. Error telemetry on the way is printed.
    WaitOutcome waitForEventFinished(std::chrono::milliseconds timeout);
    /// The same until `deadline`, giving up early when `cancelDescriptor` (-1: none) turns readable.
    WaitOutcome waitForEventFinished(std::chrono::steady_clock::time_point deadline, int cancelDescriptor);
    /// The name of the first published output of type RynImage; false when there is none.
    bool imageOutputName(std::string &name, std::string &error);
    /// The published output `name`'s current image; false with `isEmpty` when it has none, with `error` on failure.
    bool fetchImage(const std::string &name, SurfaceReference &reference, bool &isEmpty, std::string &error);

    /// Stops the composition (if it still runs), waits for its last words to be forwarded and returns how it ended.
    /// Idempotent.
    ExitStatus finish();
    /// Whether the composition has ended.
    bool hasExited() { return process->hasExited(); }
    /// Whether the composition has asked to be stopped (a SIGTERM of its own, say).
    bool stopWasRequested() const { return stopRequested; }
    /// For a failed call: that the composition ended (and how) when it has, else `callError`.
    std::string explainFailure(const std::string &callError);

    /// "exited with status 3", "was killed by signal 9 (Killed)".
    static std::string describe(const ExitStatus &status);

    /// For its lifetime, the session's control calls wait for their replies until `deadline`, however near or far
    /// (a frame's steps share one bound), and give up at once on Ctrl-C or when `cancelDescriptor` (-1: none) turns
    /// readable. On the thread that makes the calls; one at a time per session.
    class CallLimits {
    public:
        CallLimits(Session &session, std::chrono::steady_clock::time_point deadline, int cancelDescriptor = -1);
        ~CallLimits();
        CallLimits(const CallLimits &) = delete;
        CallLimits &operator=(const CallLimits &) = delete;

    private:
        ControlClient &control;
    };

private:
    Session(Terminal &terminal, const InterruptWatch &interrupt) : terminal(terminal), interrupt(interrupt) {}
    /// Reports what a message means for every command (errors, stop requests).
    void note(const TelemetryMessage &message);
    /// Deals with every message already received.
    void drainTelemetry();

    Terminal &terminal;
    const InterruptWatch &interrupt;
    OutputForwarder forwarder;
    std::unique_ptr<CompositionProcess> process;
    std::unique_ptr<TelemetrySubscriber> subscriber;
    bool stopRequested = false;
    bool finished = false;
    ExitStatus ending;
};

}  // namespace ryn::cli
