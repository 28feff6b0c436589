// Running this test program again as a helper process (private to tests/host/gl): main() of the test runs the helper
// role its first argument names.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace ryn::test {

/// A helper: this program re-executed with `arguments`, its standard input and output piped to the test.
struct Helper {
    pid_t pid = -1;
    int input = -1;          // its standard input
    FILE *output = nullptr;  // its standard output

    static Helper start(const std::vector<std::string> &arguments) {
        int toChild[2], fromChild[2];
        EXPECT_EQ(pipe2(toChild, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(fromChild, O_CLOEXEC), 0);
        std::vector<char *> argv;
        static char self[] = "/proc/self/exe";
        argv.push_back(self);
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);

        Helper helper;
        helper.pid = fork();
        if (helper.pid == 0) {
            dup2(toChild[0], STDIN_FILENO);
            dup2(fromChild[1], STDOUT_FILENO);
            execv(self, argv.data());
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        helper.input = toChild[1];
        helper.output = fdopen(fromChild[0], "r");
        return helper;
    }

    // Waits for the helper to end; its exit status, or −1 if it didn't exit normally.
    int wait() {
        int status = waitForStatus();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Closes its input, waits for it to end and returns the raw wait status.
    int waitForStatus() {
        if (input >= 0) close(input);
        input = -1;
        int status = 0;
        waitpid(pid, &status, 0);
        if (output) fclose(output);
        output = nullptr;
        return status;
    }
};

}  // namespace ryn::test
