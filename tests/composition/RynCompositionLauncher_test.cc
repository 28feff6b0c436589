// The `ryn-composition` launcher: it loads the runtime's library from its own folder, says clearly when that can't be
// done, and keeps the runtime's libraries out of the program's global scope (where the GPU driver's look-ups search).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RynCompositionTestSupport.h"

extern char **environ;

namespace ryn::test {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int code = -1;  ///< the exit status; -1 when it didn't exit
    std::string output, standardError;
};

/// Runs `program` with `arguments` and `extraEnvironment`, its standard input from /dev/null and its output and
/// standard error in files; kills it if it still runs after 10 seconds.
Outcome runProgram(const std::string &program, const std::vector<std::string> &arguments,
                   const std::vector<std::string> &extraEnvironment = {}) {
    char outputPath[] = "/tmp/ryn-launcher-out-XXXXXX", errorPath[] = "/tmp/ryn-launcher-err-XXXXXX";
    const int outputFile = mkstemp(outputPath), errorFile = mkstemp(errorPath);
    EXPECT_GE(outputFile, 0);
    EXPECT_GE(errorFile, 0);
    std::vector<char *> argv = {const_cast<char *>(program.c_str())};
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> environment;
    for (char **variable = environ; *variable; ++variable)
        environment.push_back(*variable);
    for (const std::string &variable : extraEnvironment)
        environment.push_back(const_cast<char *>(variable.c_str()));
    environment.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outputFile, 1);
    posix_spawn_file_actions_adddup2(&actions, errorFile, 2);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outputFile);
    close(errorFile);
    Outcome outcome;
    if (spawned == 0) {
        int status = 0;
        if (!waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(10))) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << program << " still ran after 10 seconds";
        }
        if (WIFEXITED(status)) outcome.code = WEXITSTATUS(status);
    } else {
        ADD_FAILURE() << "couldn't start " << program;
    }
    const auto readAll = [](const char *path) {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    };
    outcome.output = readAll(outputPath);
    outcome.standardError = readAll(errorPath);
    unlink(outputPath);
    unlink(errorPath);
    return outcome;
}

/// A temporary folder holding a copy of the launcher, removed with everything in it when this goes.
struct LauncherCopy {
    fs::path folder, launcher;
    LauncherCopy() {
        char name[] = "/tmp/ryn-launcher-XXXXXX";
        if (!mkdtemp(name)) return;
        folder = name;
        launcher = folder / "ryn-composition";
        fs::copy_file(RYN_COMPOSITION, launcher);
    }
    ~LauncherCopy() {
        std::error_code ignored;
        if (!folder.empty()) fs::remove_all(folder, ignored);
    }
    LauncherCopy(const LauncherCopy &) = delete;
    LauncherCopy &operator=(const LauncherCopy &) = delete;
};

TEST(RynCompositionLauncher, SaysWhichLibraryItCouldntLoad) {
    // A library without the entry point: the C library under the runtime's name.
    const fs::path someLibrary = "/lib/x86_64-linux-gnu/libc.so.6";
    struct Case {
        const char *name;
        bool withLibrary;  ///< whether a library stands in the runtime's place
        const char *said;
    };
    for (const Case &example : {Case{"no library beside it", false, "couldn't load "},
                                Case{"a library without the entry point", true, "it has no rynCompositionMain"}}) {
        SCOPED_TRACE(example.name);
        LauncherCopy copy;
        ASSERT_FALSE(copy.folder.empty());
        const fs::path runtime = copy.folder / "ryn-composition-runtime.so";
        if (example.withLibrary) {
            if (!fs::exists(someLibrary)) GTEST_SKIP() << someLibrary << " isn't there";
            fs::copy_file(fs::canonical(someLibrary), runtime);
        }
        const Outcome outcome = runProgram(copy.launcher.string(), {"--help"});
        EXPECT_EQ(outcome.code, 1);
        EXPECT_NE(outcome.standardError.find(example.said), std::string::npos) << outcome.standardError;
        EXPECT_NE(outcome.standardError.find(runtime.string()), std::string::npos) << outcome.standardError;
        EXPECT_EQ(outcome.output, "");
    }
}

TEST(RynCompositionLauncher, RunsTheRuntimeBesideIt) {
    const Outcome outcome = runProgram(RYN_COMPOSITION, {"--help"});
    EXPECT_EQ(outcome.code, 0) << outcome.standardError;
    EXPECT_NE(outcome.output.find("--ryn-licenses"), std::string::npos) << outcome.output;
}

TEST(RynCompositionLauncher, LinksNoLibraryOfTheRuntime) {
    // The dynamic loader lists what the program itself brings into the global scope, and runs nothing.
    const Outcome outcome = runProgram(RYN_COMPOSITION, {}, {"LD_TRACE_LOADED_OBJECTS=1"});
    ASSERT_EQ(outcome.code, 0) << outcome.standardError;
    EXPECT_NE(outcome.output.find("libc.so"), std::string::npos) << outcome.output;
    for (const char *library :
         {"libzmq", "libicu", "libjson-c", "libstdc++", "libEGL", "libGL", "ryn-composition-runtime"})
        EXPECT_EQ(outcome.output.find(library), std::string::npos) << library << " in:\n" << outcome.output;
}

}  // namespace
}  // namespace ryn::test
