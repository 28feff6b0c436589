// Private to bench/: running the ryn-runner executable (RYN_BENCH_RUNNER) as a user does, and reading the frame-loop
// rate its summary gives.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace ryn::bench {

/// Runs ryn-runner with `arguments`, standard output to /dev/null; true when it succeeded. `summary` gets what it
/// printed on standard error.
inline bool runRunner(std::vector<std::string> arguments, std::string &summary) {
    arguments.insert(arguments.begin(), RYN_BENCH_RUNNER);
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int errors[2];
    if (pipe2(errors, O_CLOEXEC) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) {
        int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        dup2(errors[1], STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(errors[1]);
    summary.clear();
    char buffer[4096];
    for (ssize_t count; (count = read(errors[0], buffer, sizeof buffer)) > 0;)
        summary.append(buffer, static_cast<size_t>(count));
    close(errors[0]);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// The rate ryn-runner's summary gives for its frame loop, without start-up and stop: "(123.4 frames per second".
inline double summaryRate(const std::string &summary) {
    size_t at = summary.find(" frames per second");
    size_t open = at == std::string::npos ? at : summary.rfind('(', at);
    return open == std::string::npos ? 0 : atof(summary.c_str() + open + 1);
}

}  // namespace ryn::bench
