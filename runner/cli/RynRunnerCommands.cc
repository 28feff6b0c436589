/*
 * Handles the options every command shares, prints usage and errors, and starts the composition
 * session that commands need. takeCommonOption is tried on each argument, both before the
 * command's name and by readCommonOptionsOnly. usageError and printUsage both build their text
 * with fullUsage, which adds the list of shell commands for shell.
 */
#include "RynRunnerCommands.h"

#include <cstdio>

#include "RynRunnerCompositionPath.h"
#include "RynRunnerUsage.h"

namespace ryn::cli {

bool takeCommonOption(Arguments &arguments, CommonOptions &options) {
    if (arguments.is("--help", 'h')) {
        options.help = true;
        // A value such as --help=x still takes the option, returning true with `arguments.error`
        // set, so the caller reports it.
        if (arguments.hasInlineValue()) arguments.error = "option --help takes no value";
        return true;
    }
    if (arguments.is("--composition")) {
        arguments.value(options.composition);
        return true;
    }
    return false;
}

namespace {

std::string fullUsage(const std::string &command) {
    const char *usage = usageOf(command);
    // An empty or unknown command falls back to the main usage.
    std::string text = usage ? usage : mainUsage;
    if (command == "shell") text += shellCommandsHelp;
    return text;
}

}  // namespace

int usageError(const std::string &command, const std::string &error) {
    // Every error reads the same (docs/runner.md): the usage that follows names the command.
    fprintf(stderr, "ryn-runner: error: %s\n\n%s", error.c_str(), fullUsage(command).c_str());
    return exitUsage;
}

int printUsage(const std::string &command) {
    fputs(fullUsage(command).c_str(), stdout);
    return exitSuccess;
}

int readCommonOptionsOnly(const std::string &command, const std::vector<std::string> &list, CommonOptions &common) {
    Arguments arguments(list);
    while (arguments.next()) {
        // A common option without an error goes on; anything else ends the loop at the first
        // problem, reporting the option's own error first.
        if (takeCommonOption(arguments, common) && arguments.error.empty()) continue;
        return usageError(command, !arguments.error.empty() ? arguments.error
                                   : arguments.isOption()   ? "unknown option '" + arguments.current() + "'"
                                                            : "unexpected argument '" + arguments.current() + "'");
    }
    if (common.help) return printUsage(command);
    // Help wins only after every argument has been read without error.
    return -1;
}

std::unique_ptr<Session> startCommandSession(const CommonOptions &common, bool startPaused, Terminal &terminal,
                                             const InterruptWatch &interrupt, int &status, std::string *executable) {
    std::string path, error;
    status = exitFailure;
    if (!locateComposition(common.composition, path, error)) {
        terminal.printError(error);
        return nullptr;
    }
    if (executable) *executable = path;
    std::unique_ptr<Session> session = Session::start({path, startPaused}, terminal, interrupt, error);
    if (!session) {
        // An interrupted start ends with exitInterrupted and prints no error.
        if (interrupt.interrupted())
            status = exitInterrupted;
        else
            terminal.printError(error);
    }
    return session;
}

}  // namespace ryn::cli
