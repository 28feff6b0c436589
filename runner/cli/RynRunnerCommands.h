/**
 * The commands of ryn-runner. Each takes the arguments after its name and returns the process's exit status.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "RynRunnerArguments.h"
#include "RynRunnerInterrupt.h"
#include "RynRunnerSession.h"
#include "RynRunnerTerminal.h"

namespace ryn::cli {

const int exitSuccess = 0;
const int exitFailure = 1;        ///< the work failed: the composition, a file, a shader
const int exitUsage = 2;          ///< the command line was wrong
const int exitInterrupted = 130;  ///< Ctrl-C or SIGTERM, after a clean stop

/// Options every command takes.
struct CommonOptions {
    std::string composition;  ///< --composition; empty for the default search
    bool help = false;        ///< -h, --help
};

/// Takes the current argument when it is a common option; false when it is none. Sets `arguments.error` when it
/// is one but lacks its value.
bool takeCommonOption(Arguments &arguments, CommonOptions &options);

/// Says what was wrong with the command line ("ryn-runner: error: ..."), then the command's usage, on standard
/// error; returns exitUsage.
int usageError(const std::string &command, const std::string &error);
/// Prints the command's usage on standard output; returns exitSuccess.
int printUsage(const std::string &command);

/// Reads the arguments of a command that takes only the common options. -1 to go on; otherwise the exit status,
/// after the usage error or the help has been printed.
int readCommonOptionsOnly(const std::string &command, const std::vector<std::string> &list, CommonOptions &common);

/// Finds the composition (--composition or the default search) and starts it. Null, with `status` set, when it
/// can't: the reason is said on `terminal`, unless an interrupt came first. `executable`, when given, receives the
/// composition's path.
std::unique_ptr<Session> startCommandSession(const CommonOptions &common, bool startPaused, Terminal &terminal,
                                             const InterruptWatch &interrupt, int &status,
                                             std::string *executable = nullptr);

int runRender(const std::vector<std::string> &arguments, CommonOptions common);
int runInfo(const std::vector<std::string> &arguments, CommonOptions common);
int runWatch(const std::vector<std::string> &arguments, CommonOptions common);
int runShell(const std::vector<std::string> &arguments, CommonOptions common);
int runServe(const std::vector<std::string> &arguments, CommonOptions common);

}  // namespace ryn::cli
