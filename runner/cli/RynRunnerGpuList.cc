/*
 * Lists the GPUs by launching the composition with --ryn-list-gpus and capturing its output. Its
 * standard output is copied to ours only after a clean exit within 30 seconds; otherwise the
 * reason goes to standard error and exitFailure is returned.
 */
#include "RynRunnerGpuList.h"

#include <stdio.h>

#include "RynRunnerCommands.h"
#include "RynRunnerProcess.h"

namespace ryn::cli {

namespace {

void printError(const std::string &message) {
    fprintf(stderr, "ryn-runner: error: %s\n", message.c_str());
}

}  // namespace

int printGpuList(const std::string &executable) {
    LaunchOptions launch;
    launch.executable = executable;
    launch.extraArguments = {"--ryn-list-gpus"};
    launch.captureOutput = true;
    std::string error;
    std::unique_ptr<CompositionProcess> process = CompositionProcess::launch(launch, &error);
    if (!process) {
        printError("couldn't start the composition: " + error);
        return exitFailure;
    }
    // Listing opens no GL context: it takes well under a second.
    std::optional<ExitStatus> ended = process->waitForExit(std::chrono::seconds(30));
    if (!ended) {
        // Killed so that a hung composition doesn't outlive the command.
        process->kill();
        printError("the composition didn't list its GPUs within 30 seconds");
        return exitFailure;
    }
    std::string errors = process->standardError();
    // Trailing newlines are dropped so that the message ends with printError's own single newline.
    while (!errors.empty() && errors.back() == '\n')
        errors.pop_back();
    if (!ended->isCleanExit()) {
        printError("the composition couldn't list its GPUs" + (errors.empty() ? std::string() : ": " + errors));
        return exitFailure;
    }
    const std::string list = process->standardOutput();
    fwrite(list.data(), 1, list.size(), stdout);
    fflush(stdout);
    return exitSuccess;
}

}  // namespace ryn::cli
