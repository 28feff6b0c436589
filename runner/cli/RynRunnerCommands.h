/**
 * The commands of ryn-runner. Each takes the arguments after its name and returns the process's exit status.
 */
#pragma once

#include <string>
#include <vector>

#include "RynRunnerArguments.h"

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

/// Says what was wrong with the command line, then the command's usage, on standard error; returns exitUsage.
int usageError(const std::string &command, const std::string &error);
/// Prints the command's usage on standard output; returns exitSuccess.
int printUsage(const std::string &command);

int runRender(const std::vector<std::string> &arguments, CommonOptions common);
int runInfo(const std::vector<std::string> &arguments, CommonOptions common);
int runWatch(const std::vector<std::string> &arguments, CommonOptions common);
int runShell(const std::vector<std::string> &arguments, CommonOptions common);

}  // namespace ryn::cli
