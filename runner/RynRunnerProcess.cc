#include "RynRunnerProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

std::string readFile(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    return -1;
#endif
}

}  // namespace

std::unique_ptr<CompositionProcess> CompositionProcess::launch(const LaunchOptions &options, std::string *error) {
    std::string ignored;
    if (!error) error = &ignored;
    std::unique_ptr<CompositionProcess> process(new CompositionProcess);
    // Folders of runners that died without cleaning up go first; ours never qualifies, as we run.
    sweepAbandonedPrivateFolders();
    process->directory = makePrivateFolder(error);
    if (process->directory.empty()) return nullptr;
    process->controlUrl = "ipc://" + process->directory + "/control";
    process->telemetryUrl = "ipc://" + process->directory + "/telemetry";

    // The composition watches the read end; the runner keeps the write end, and nobody else inherits either.
    int runnerPipeEnds[2];
    // Tells the runner whether exec failed (the child writes errno) or succeeded (the pipe closes with exec).
    int execStatus[2];
    if (pipe2(runnerPipeEnds, O_CLOEXEC) != 0 || pipe2(execStatus, O_CLOEXEC) != 0) {
        *error = std::string("couldn't create a pipe: ") + strerror(errno);
        return nullptr;
    }
    int output = options.standardOutputDescriptor, errorOutput = options.standardErrorDescriptor;
    const bool ownsOutputs = options.captureOutput;
    if (options.captureOutput) {
        output = open((process->directory + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        errorOutput = open((process->directory + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }

    std::vector<std::string> arguments = {
        options.executable, "--ryn-control=" + process->controlUrl, "--ryn-telemetry=" + process->telemetryUrl,
        "--ryn-runner-pipe=" + std::to_string(runnerPipeEnds[0]), "--ryn-runner-pid=" + std::to_string(getpid())};
    if (options.startPaused) arguments.push_back("--ryn-pause");
    if (options.continueIfRunnerDies) arguments.push_back("--ryn-continue-if-runner-dies");
    arguments.insert(arguments.end(), options.extraArguments.begin(), options.extraArguments.end());
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The environment is made before the fork: the child may only make async-signal-safe calls.
    std::vector<std::string> environment;
    for (char **entry = environ; *entry; ++entry) {
        const char *equals = strchr(*entry, '=');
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

    pid_t pid = fork();
    if (pid == 0) {
        // The child: only async-signal-safe calls until exec.
        if (options.ownProcessGroup) setpgid(0, 0);
        if (output >= 0) dup2(output, STDOUT_FILENO);
        if (errorOutput >= 0) dup2(errorOutput, STDERR_FILENO);
        fcntl(runnerPipeEnds[0], F_SETFD, 0);
        execve(argv[0], argv.data(), envp.data());
        int execErrno = errno;
        ssize_t written = write(execStatus[1], &execErrno, sizeof execErrno);
        (void)written;
        _exit(127);
    }
    close(runnerPipeEnds[0]);
    close(execStatus[1]);
    if (ownsOutputs && output >= 0) close(output);
    if (ownsOutputs && errorOutput >= 0) close(errorOutput);
    if (pid < 0) {
        *error = std::string("couldn't start a process: ") + strerror(errno);
        close(runnerPipeEnds[1]);
        close(execStatus[0]);
        return nullptr;
    }
    process->processId = pid;
    process->runnerPipe = runnerPipeEnds[1];

    int execErrno = 0;
    ssize_t count;
    do
        count = read(execStatus[0], &execErrno, sizeof execErrno);
    while (count < 0 && errno == EINTR);
    close(execStatus[0]);
    if (count > 0) {
        *error = "couldn't run " + options.executable + ": " + strerror(execErrno);
        process->waitForExit(std::chrono::seconds(5));
        return nullptr;
    }

    process->exitDescriptor = openPidfd(pid);
    process->context = makeZmqContext();
    process->controlClient.reset(new ControlClient(process->context, process->controlUrl, process->exitDescriptor));
    return process;
}

CompositionProcess::~CompositionProcess() {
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
    ended.code = ended.exited ? WEXITSTATUS(status) : 0;
    ended.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    exitStatus = ended;
}

bool CompositionProcess::hasExited() {
    if (exitStatus) return true;
    int status;
    pid_t result = waitpid(processId, &status, WNOHANG);
    if (result == processId) reap(status);
    return exitStatus.has_value();
}

std::optional<ExitStatus> CompositionProcess::waitForExit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!hasExited()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        if (exitDescriptor >= 0) {
            struct pollfd descriptor = {exitDescriptor, POLLIN, 0};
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
    runnerPipe = -1;
}

std::string CompositionProcess::standardOutput() const {
    return readFile(directory + "/stdout");
}

std::string CompositionProcess::standardError() const {
    return readFile(directory + "/stderr");
}

}  // namespace ryn
