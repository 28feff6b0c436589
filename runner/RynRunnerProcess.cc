/*
 * Launches a composition executable with posix_spawn and gives it private ipc endpoints, the read
 * end of a runner pipe, and a prepared argument list and environment. After a successful spawn it
 * sweeps abandoned folders, opens a pidfd, and creates the ZeroMQ context and control client.
 * hasExited, waitForExit, stop and kill share exitStatus, which reap fills once waitpid reports
 * the child. The destructor stops a running child, releases the client before the context, closes
 * its descriptors and removes the folder.
 */
#include "RynRunnerProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "RynRunnerPrivateFolder.h"

namespace ryn {

namespace {

// Yields whatever could be read, so a file that was never created reads as an empty string.
std::string readFile(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    // Returns -1 where the call fails or is unavailable; waitForExit then falls back to polling
    // with short sleeps.
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    return -1;
#endif
}

/// Starts `argv[0]` as the composition: the child gets `output` and `errorOutput` (when not -1) as its standard
/// output and error and keeps `inherited` open across exec; its own process group with `ownProcessGroup`. Returns
/// the process id, or -1 with `error` set.
pid_t spawnComposition(std::vector<char *> &argv, std::vector<char *> &envp, int output, int errorOutput, int inherited,
                       bool ownProcessGroup, std::string &error) {
    // posix_spawn starts the child in the runner's memory (no copy of its page tables, which a fork spends a few
    // milliseconds on before the composition can start) and reports a failed exec as its own result.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    int result = posix_spawn_file_actions_init(&actions);
    if (result != 0) {
        error = std::string("couldn't start a process: ") + strerror(result);
        return -1;
    }
    result = posix_spawnattr_init(&attributes);
    if (result != 0) {
        posix_spawn_file_actions_destroy(&actions);
        error = std::string("couldn't start a process: ") + strerror(result);
        return -1;
    }
    // Standard output is redirected only for a non-negative descriptor; otherwise the child shares
    // the runner's own.
    if (output >= 0) result = posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    if (result == 0 && errorOutput >= 0)
        result = posix_spawn_file_actions_adddup2(&actions, errorOutput, STDERR_FILENO);
    // A descriptor duplicated onto itself loses its close-on-exec flag: the composition inherits the pipe.
    if (result == 0) result = posix_spawn_file_actions_adddup2(&actions, inherited, inherited);
    if (result == 0 && ownProcessGroup) {
        // With POSIX_SPAWN_SETPGROUP and a group of 0, the child's new process group takes the
        // child's own pid as its id.
        result = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        if (result == 0) result = posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = -1;
    if (result != 0)
        error = std::string("couldn't start a process: ") + strerror(result);
    else if ((result = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data())) != 0)
        error = std::string("couldn't run ") + argv[0] + ": " + strerror(result);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // result is 0 only if every setup step and the spawn itself succeeded.
    return result == 0 ? pid : -1;
}

}  // namespace

std::unique_ptr<CompositionProcess> CompositionProcess::launch(const LaunchOptions &options, std::string *error) {
    std::string ignored;
    // Later steps write through error unconditionally, so a null pointer is replaced by a local
    // string.
    if (!error) error = &ignored;
    std::unique_ptr<CompositionProcess> process(new CompositionProcess);
    process->directory = makePrivateFolder(error);
    if (process->directory.empty()) return nullptr;
    process->controlUrl = "ipc://" + process->directory + "/control";
    process->telemetryUrl = "ipc://" + process->directory + "/telemetry";

    // The composition watches the read end; the runner keeps the write end, and nobody else inherits either.
    int runnerPipeEnds[2];
    // O_CLOEXEC on both ends means the read end survives exec only through the dup2 onto itself,
    // and the write end never reaches the child.
    if (pipe2(runnerPipeEnds, O_CLOEXEC) != 0) {
        *error = std::string("couldn't create a pipe: ") + strerror(errno);
        return nullptr;
    }
    int output = options.standardOutputDescriptor, errorOutput = options.standardErrorDescriptor;
    // Output files opened here are owned, and they are closed once the spawn is done. Descriptors
    // passed in by the caller are left open. If an open fails and gives -1, the child keeps the
    // runner's output.
    const bool ownsOutputs = options.captureOutput;
    if (options.captureOutput) {
        output = open((process->directory + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        errorOutput = open((process->directory + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }

    // The order is the executable, control URL, telemetry URL, pipe descriptor number, runner pid,
    // then the optional flags and the caller's extra arguments.
    std::vector<std::string> arguments = {
        options.executable, "--ryn-control=" + process->controlUrl, "--ryn-telemetry=" + process->telemetryUrl,
        "--ryn-runner-pipe=" + std::to_string(runnerPipeEnds[0]), "--ryn-runner-pid=" + std::to_string(getpid())};
    if (options.startPaused) arguments.push_back("--ryn-pause");
    if (options.continueIfRunnerDies) arguments.push_back("--ryn-continue-if-runner-dies");
    arguments.insert(arguments.end(), options.extraArguments.begin(), options.extraArguments.end());
    std::vector<char *> argv;
    // argv points into the strings' buffers, so arguments must stay unchanged until posix_spawn
    // has returned.
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char **entry = environ; *entry; ++entry) {
        const char *equals = strchr(*entry, '=');
        // The length includes the '='. An extra "PATH=/bin" replaces "PATH=/usr/bin" but not
        // "PATHX=1". An entry without '=' is compared whole.
        const size_t nameLength = equals ? static_cast<size_t>(equals - *entry) + 1 : strlen(*entry);
        bool replaced = false;
        for (const std::string &extra : options.extraEnvironment)
            replaced = replaced || extra.compare(0, nameLength, *entry, nameLength) == 0;
        if (!replaced) environment.push_back(*entry);
    }
    environment.insert(environment.end(), options.extraEnvironment.begin(), options.extraEnvironment.end());
    std::vector<char *> envp;
    for (std::string &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = spawnComposition(argv, envp, output, errorOutput, runnerPipeEnds[0], options.ownProcessGroup, *error);
    // After the spawn only the child holds the read end, so closing the runner's write end later
    // gives the child end of file.
    close(runnerPipeEnds[0]);
    if (ownsOutputs && output >= 0) close(output);
    if (ownsOutputs && errorOutput >= 0) close(errorOutput);
    if (pid < 0) {
        // Returning here destroys the object with processId -1, so the destructor only removes the
        // private folder.
        close(runnerPipeEnds[1]);
        return nullptr;
    }
    process->processId = pid;
    process->runnerPipe = runnerPipeEnds[1];

    // Folders of runners that died without cleaning up go while the composition starts; ours never qualifies, as
    // we run.
    sweepAbandonedPrivateFolders();
    process->exitDescriptor = openPidfd(pid);
    process->context = makeZmqContext();
    process->controlClient.reset(new ControlClient(process->context, process->controlUrl, process->exitDescriptor));
    return process;
}

CompositionProcess::~CompositionProcess() {
    // zmq_ctx_term blocks until the context's sockets are closed, so the control client goes
    // before this copy of the context.
    if (processId > 0 && !hasExited()) stop();
    controlClient.reset();
    context.reset();
    if (runnerPipe >= 0) close(runnerPipe);
    if (exitDescriptor >= 0) close(exitDescriptor);
    removePrivateFolder(directory);
}

std::unique_ptr<TelemetrySubscriber> CompositionProcess::subscribeToTelemetry() {
    return std::unique_ptr<TelemetrySubscriber>(new TelemetrySubscriber(context, telemetryUrl));
}

void CompositionProcess::reap(int status) {
    ExitStatus ended;
    ended.exited = WIFEXITED(status);
    // The code is meaningful only after a normal exit and the signal only after a signal death;
    // each is 0 otherwise.
    ended.code = ended.exited ? WEXITSTATUS(status) : 0;
    ended.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    exitStatus = ended;
}

bool CompositionProcess::hasExited() {
    if (exitStatus) return true;
    int status;
    // WNOHANG returns 0 while the child runs. A -1 result, for example when the child was already
    // reaped elsewhere, leaves exitStatus unset.
    pid_t result = waitpid(processId, &status, WNOHANG);
    if (result == processId) reap(status);
    return exitStatus.has_value();
}

std::optional<ExitStatus> CompositionProcess::waitForExit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!hasExited()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A zero timeout still performs the one hasExited check in the loop condition.
        if (left.count() <= 0) return std::nullopt;
        if (exitDescriptor >= 0) {
            struct pollfd descriptor = {exitDescriptor, POLLIN, 0};
            // The pidfd becomes readable when the child ends, and the loop's hasExited then reaps
            // it. An interrupted or timed-out poll just loops and rechecks the deadline.
            poll(&descriptor, 1, static_cast<int>(left.count()));
        } else {
            // Without a pidfd the only way is to look again a little later.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return exitStatus;
}

ExitStatus CompositionProcess::stop(std::chrono::seconds timeout) {
    if (hasExited()) return *exitStatus;
    ControlClient &client = control();
    // With the default of 5 s, the composition is allowed 5 s, the reply is awaited up to 6 s,
    // then the exit up to 6 s more, and only then is the child killed.
    client.setReplyTimeout(timeout + std::chrono::seconds(1));
    client.stop(static_cast<int>(timeout.count()));
    std::optional<ExitStatus> ended = waitForExit(timeout + std::chrono::seconds(1));
    return ended ? *ended : kill();
}

ExitStatus CompositionProcess::kill() {
    if (!hasExited()) {
        ::kill(processId, SIGKILL);
        int status;
        pid_t result;
        // Waits without WNOHANG, retrying after signal interruptions, until the killed child is
        // reaped.
        do
            result = waitpid(processId, &status, 0);
        while (result < 0 && errno == EINTR);
        if (result == processId) reap(status);
        // Reaped elsewhere after all: it ended by the signal it was sent.
        if (!exitStatus) exitStatus = ExitStatus{false, 0, SIGKILL};
    }
    return *exitStatus;
}

void CompositionProcess::closeRunnerPipe() {
    if (runnerPipe >= 0) close(runnerPipe);
    // Resetting to -1 makes repeated calls, and the destructor's own close, harmless.
    runnerPipe = -1;
}

std::string CompositionProcess::standardOutput() const {
    // The file exists only with captureOutput; otherwise this reads as empty.
    return readFile(directory + "/stdout");
}

std::string CompositionProcess::standardError() const {
    return readFile(directory + "/stderr");
}

}  // namespace ryn
