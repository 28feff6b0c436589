// Private to bench/: running whole processes, the ryn-runner executable (RYN_BENCH_RUNNER) among them, as a user does
// (wall and CPU time), and reading the frame-loop rate ryn-runner's summary gives.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace ryn::bench {

/// How a whole process went: whether it exited 0, its wall time and the CPU time it and its children used.
struct ProcessRun {
    bool succeeded = false;
    double wallSeconds = 0;
    double cpuSeconds = 0;
};

/// Runs the executable `arguments[0]` with the rest, standard output to /dev/null; `errors` gets what it printed on
/// standard error.
inline ProcessRun runProcess(const std::vector<std::string> &arguments, std::string &errors) {
    std::vector<std::string> owned = arguments;
    std::vector<char *> argv;
    for (std::string &argument : owned)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    ProcessRun run;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    errors.clear();
    char buffer[4096];
    for (ssize_t count; (count = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        errors.append(buffer, static_cast<size_t>(count));
    close(pipeEnds[0]);
    int status = 0;
    struct rusage usage {};
    // wait4 reports the process's own time and that of the children it waited for (the runner's compositions).
    if (pid <= 0 || wait4(pid, &status, 0, &usage) != pid) return run;
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

/// Runs ryn-runner with `arguments`, standard output to /dev/null; true when it succeeded. `summary` gets what it
/// printed on standard error.
inline bool runRunner(std::vector<std::string> arguments, std::string &summary) {
    arguments.insert(arguments.begin(), RYN_BENCH_RUNNER);
    return runProcess(arguments, summary).succeeded;
}

/// The rate ryn-runner's summary gives for its frame loop, without start-up and stop: "(123.4 frames per second".
inline double summaryRate(const std::string &summary) {
    size_t at = summary.find(" frames per second");
    size_t open = at == std::string::npos ? at : summary.rfind('(', at);
    return open == std::string::npos ? 0 : atof(summary.c_str() + open + 1);
}

}  // namespace ryn::bench
