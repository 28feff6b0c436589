#include "RynRunnerCommands.h"

#include <cstdio>

#include "RynRunnerUsage.h"

namespace ryn::cli {

bool takeCommonOption(Arguments &arguments, CommonOptions &options) {
    if (arguments.is("--help", 'h')) {
        options.help = true;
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
    std::string text = usage ? usage : mainUsage;
    if (command == "shell") text += shellCommandsHelp;
    return text;
}

}  // namespace

int usageError(const std::string &command, const std::string &error) {
    std::string name = command.empty() ? "ryn-runner" : "ryn-runner " + command;
    fprintf(stderr, "%s: %s\n\n%s", name.c_str(), error.c_str(), fullUsage(command).c_str());
    return exitUsage;
}

int printUsage(const std::string &command) {
    fputs(fullUsage(command).c_str(), stdout);
    return exitSuccess;
}

}  // namespace ryn::cli
