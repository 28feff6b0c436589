// ryn-runner's optional encoders are modules beside the executable (ryn-runner-video.so, ryn-runner-exr.so), loaded
// for the first file that needs one: a run that writes no video doesn't load the FFmpeg libraries at all, nor one
// that writes no EXR file OpenEXR; and a runner whose module is missing refuses such a file before rendering
// anything, saying why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/sendfile.h>
#include <sys/stat.h>

#include "RynRunnerCliTestSupport.h"

namespace {

using ryn::test::contains;
using ryn::test::runCli;
using ryn::test::ScopedEnvironment;
using ryn::test::ScratchFolder;

/// Copies the file `from` to `to` with `mode`; false on failure.
bool copyFile(const std::string &from, const std::string &to, mode_t mode) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    struct stat status;
    bool copied = in >= 0 && out >= 0 && fstat(in, &status) == 0;
    for (off_t done = 0; copied && done < status.st_size;) {
        ssize_t sent = sendfile(out, in, &done, static_cast<size_t>(status.st_size - done));
        copied = sent > 0;
    }
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    return copied;
}

/// The folder of the build's ryn-runner, where its module is.
std::string runnerFolder() {
    const std::string runner = RYN_RUNNER_EXECUTABLE;
    return runner.substr(0, runner.rfind('/'));
}

/// Runs `command[0]` with `arguments` to the end (60 s at most); returns its exit status and its error output.
int runProgram(const std::vector<std::string> &command, std::string &errors) {
    std::vector<std::string> owned = command;
    std::vector<char *> argv;
    for (std::string &argument : owned)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int errorPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        dup2(errorPipe[1], STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(errorPipe[1]);
    char buffer[4096];
    for (ssize_t count; (count = read(errorPipe[0], buffer, sizeof buffer)) > 0;)
        errors.append(buffer, static_cast<size_t>(count));
    close(errorPipe[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(RynRunnerCliEncoderModulesTest, EachEncodersLibrariesAreLoadedOnlyForItsFiles) {
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    // The dynamic loader names each library it loads on standard error.
    ScopedEnvironment loaderNotes("LD_DEBUG", "files");
    struct Case {
        std::string out;
        bool loadsFfmpeg, loadsOpenExr;
    };
    const Case cases[] = {
        {folder / "frame.png", false, false},
        {folder / "video.mp4", true, false},
        {folder / "frame.exr", false, true},
    };
    for (const Case &each : cases) {
        std::string errors;
        EXPECT_EQ(runCli({"render", "--size", "16x16", "--frames", "1", "--out", each.out}, nullptr, &errors), 0)
            << errors;
        // The composition's loading is reported too, but it loads neither.
        EXPECT_EQ(contains(errors, "file=libavcodec.so"), each.loadsFfmpeg) << each.out;
        EXPECT_EQ(contains(errors, "file=" + runnerFolder() + "/ryn-runner-video.so"), each.loadsFfmpeg) << each.out;
        EXPECT_EQ(contains(errors, "file=libOpenEXR"), each.loadsOpenExr) << each.out;
        EXPECT_EQ(contains(errors, "file=" + runnerFolder() + "/ryn-runner-exr.so"), each.loadsOpenExr) << each.out;
    }
}

TEST(RynRunnerCliEncoderModulesTest, WithoutItsModuleAFileKindIsRefusedBeforeRendering) {
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    ASSERT_TRUE(copyFile(RYN_RUNNER_EXECUTABLE, folder / "ryn-runner", 0700));
    struct Case {
        std::string out;
        std::string message;
    };
    const Case cases[] = {
        {folder / "video.mp4",
         "couldn't load the video encoder: couldn't load " + (folder / "ryn-runner-video.so") + ": "},
        {folder / "frame-%d.exr",
         "couldn't load the EXR encoder: couldn't load " + (folder / "ryn-runner-exr.so") + ": "},
    };
    for (const Case &each : cases) {
        std::string errors;
        EXPECT_EQ(runProgram({folder / "ryn-runner", "--composition", RYN_COMPOSITION, "render", "--size", "16x16",
                              "--frames", "2", "--out", each.out},
                             errors),
                  1);
        EXPECT_TRUE(contains(errors, each.message)) << errors;
        EXPECT_FALSE(contains(errors, "rendered")) << errors;
        EXPECT_EQ(folder.list(), std::vector<std::string>{"ryn-runner"});
    }

    // Other files need neither.
    std::string errors;
    EXPECT_EQ(runProgram({folder / "ryn-runner", "--composition", RYN_COMPOSITION, "render", "--size", "16x16",
                          "--frames", "1", "--out", folder / "frame.png"},
                         errors),
              0)
        << errors;
    EXPECT_EQ(folder.list(), (std::vector<std::string>{"frame.png", "ryn-runner"}));
}

}  // namespace
