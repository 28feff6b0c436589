/**
 * A composition executable launched and driven by this runner: it gets private ipc endpoints in a fresh directory
 * that only this user can enter (RynRunnerPrivateFolder.h), the read end of a pipe whose write end the runner keeps
 * (closing it tells the composition that the runner has gone), and the runner's process id. The object reaps the
 * process and removes the directory when it goes away, stopping the composition first if it still runs. Each launch
 * first sweeps away the directories that runners which died without cleaning up left behind.
 *
 * Not thread-safe: one thread at a time.
 */
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RynRunnerControl.h"
#include "RynRunnerFrames.h"
#include "RynRunnerTelemetry.h"

namespace ryn {

struct LaunchOptions {
    std::string executable;
    std::vector<std::string> extraArguments;  ///< after the runner's own options
    /// "NAME=value" entries the child's environment gets beside the runner's own (replacing one of the same name).
    std::vector<std::string> extraEnvironment;
    bool startPaused = false;           ///< --ryn-pause
    bool continueIfRunnerDies = false;  ///< --ryn-continue-if-runner-dies
    bool captureOutput = false;         ///< standard output and error go to files in the private directory
    /// When not -1 (and not capturing), the child's standard output or error is this descriptor instead of the
    /// runner's own: a runner that writes frames to its standard output keeps the composition's text out of them.
    int standardOutputDescriptor = -1;
    int standardErrorDescriptor = -1;
    /// The child leads a process group of its own, so that a terminal's Ctrl-C reaches only the runner, which
    /// then stops the composition in order.
    bool ownProcessGroup = false;
};

/// How a process ended.
struct ExitStatus {
    bool exited = false;  ///< it called exit (else a signal ended it)
    int code = 0;         ///< exit status, when exited
    int signal = 0;       ///< the signal that ended it, when not exited
    bool isCleanExit() const { return exited && code == 0; }
};

class CompositionProcess {
public:
    /// Starts the executable; null (and `error` set) when it couldn't be started.
    static std::unique_ptr<CompositionProcess> launch(const LaunchOptions &options, std::string *error);
    /// Stops a composition that still runs (killing it if it doesn't stop within five seconds), then removes the
    /// private directory.
    ~CompositionProcess();
    CompositionProcess(const CompositionProcess &) = delete;
    CompositionProcess &operator=(const CompositionProcess &) = delete;

    pid_t pid() const { return processId; }

    ControlClient &control() { return *controlClient; }
    /// A new subscriber on the composition's telemetry.
    std::unique_ptr<TelemetrySubscriber> subscribeToTelemetry();

    /// Whether the process has ended (it is reaped when it has).
    bool hasExited();
    /// Waits for the process to end; none if it is still running after `timeout`.
    std::optional<ExitStatus> waitForExit(std::chrono::milliseconds timeout);
    /// Asks the composition to stop (a stop request allowing it `timeout` before it force-quits itself) and waits
    /// for it to end; kills it if it is still running after `timeout` and a grace second.
    ExitStatus stop(std::chrono::seconds timeout = std::chrono::seconds(5));
    /// Sends SIGKILL and reaps the process.
    ExitStatus kill();
    /// Closes the runner's end of the runner pipe, as if the runner had gone away.
    void closeRunnerPipe();

    /// What the process wrote so far (with captureOutput).
    std::string standardOutput() const;
    std::string standardError() const;

private:
    CompositionProcess() = default;
    void reap(int status);

    pid_t processId = -1;
    int exitDescriptor = -1;  ///< pidfd: readable once the process has ended; -1 where the system has none
    int runnerPipe = -1;      ///< the runner's (write) end
    std::optional<ExitStatus> exitStatus;
    std::string directory;
    std::string controlUrl;
    std::string telemetryUrl;
    ZmqContext context;
    std::unique_ptr<ControlClient> controlClient;
};

}  // namespace ryn
