// Options that name something outside the process are checked at start-up: a runner pipe that isn't the open
// read end of a pipe, a runner process id that isn't one, or one endpoint for both control and telemetry make
// the composition refuse to start, saying why, with status 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "RynCompositionTestSupport.h"

extern char **environ;

namespace ryn::test {
namespace {

struct Outcome {
    bool exited = false;
    int code = -1;
    std::string standardError;
};

/// Runs the composition with `arguments`, its standard input from /dev/null and its standard error in a file;
/// kills it if it still runs after 10 seconds.
Outcome runComposition(const std::vector<std::string> &arguments) {
    char errorPath[] = "/tmp/ryn-command-line-XXXXXX";
    int errorFile = mkstemp(errorPath);
    EXPECT_GE(errorFile, 0);
    std::vector<char *> argv = {const_cast<char *>(RYN_COMPOSITION)};
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errorFile, 2);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, RYN_COMPOSITION, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(errorFile);
    Outcome outcome;
    if (spawned == 0) {
        int status = 0;
        bool ended = waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(10));
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "still running after 10 seconds";
        }
        outcome.exited = WIFEXITED(status);
        outcome.code = outcome.exited ? WEXITSTATUS(status) : -1;
    } else {
        ADD_FAILURE() << "couldn't start the composition";
    }
    std::ifstream file(errorPath);
    std::stringstream text;
    text << file.rdbuf();
    outcome.standardError = text.str();
    unlink(errorPath);
    return outcome;
}

TEST(RynCompositionCommandLine, RefusesOptionsThatNameNothingUsable) {
    // Inherited by the composition: a pipe's two ends, and a descriptor number that is surely closed.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const std::string readEnd = std::to_string(pipeEnds[0]), writeEnd = std::to_string(pipeEnds[1]);
    const std::string closed = "1000";
    ASSERT_EQ(fcntl(1000, F_GETFD), -1);
    const std::string endpoint = "ipc:///tmp/ryn-command-line-never-bound";

    struct Case {
        std::vector<std::string> arguments;
        const char *said;
    };
    const Case cases[] = {
        {{"--ryn-runner-pipe=abc"}, "--ryn-runner-pipe=abc is not a file descriptor"},
        {{"--ryn-runner-pipe=" + readEnd + "x"}, "is not a file descriptor"},
        {{"--ryn-runner-pipe="}, "--ryn-runner-pipe= is not a file descriptor"},
        {{"--ryn-runner-pipe=-1"}, "--ryn-runner-pipe=-1 is not a file descriptor"},
        {{"--ryn-runner-pipe=99999999999"}, "is not a file descriptor"},
        {{"--ryn-runner-pipe=" + closed}, "--ryn-runner-pipe=1000 is not an open file descriptor"},
        {{"--ryn-runner-pipe=0"}, "--ryn-runner-pipe=0 is not a pipe"},
        {{"--ryn-runner-pipe=" + writeEnd}, "is not the read end of a pipe"},
        {{"--ryn-runner-pipe=\x01\xff"}, "--ryn-runner-pipe=\\x01\\xFF is not a file descriptor"},
        {{"--ryn-runner-pid=abc"}, "--ryn-runner-pid=abc is not a process id"},
        {{"--ryn-runner-pid=0"}, "--ryn-runner-pid=0 is not a process id"},
        {{"--ryn-runner-pid=-5"}, "--ryn-runner-pid=-5 is not a process id"},
        {{"--ryn-control=" + endpoint, "--ryn-telemetry=" + endpoint},
         "the control and telemetry endpoints are the same"},
    };
    for (const Case &c : cases) {
        Outcome outcome = runComposition(c.arguments);
        EXPECT_TRUE(outcome.exited) << c.arguments[0];
        EXPECT_EQ(outcome.code, 1) << c.arguments[0];
        EXPECT_TRUE(contains(outcome.standardError, "The composition couldn't start")) << outcome.standardError;
        EXPECT_TRUE(contains(outcome.standardError, c.said)) << c.arguments[0] << ": " << outcome.standardError;
    }
    EXPECT_NE(access("/tmp/ryn-command-line-never-bound", F_OK), 0) << "nothing was bound";
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

TEST(RynCompositionCommandLine, HelpStillWinsOverEveryOtherOption) {
    Outcome outcome = runComposition({"--ryn-runner-pipe=abc", "--help"});
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.code, 0) << outcome.standardError;
}

}  // namespace
}  // namespace ryn::test
