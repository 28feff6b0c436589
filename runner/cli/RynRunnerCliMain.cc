// ryn-runner: runs the composition from the command line (docs/runner.md).
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "RynRunnerCommands.h"
#include "RynRunnerUsage.h"

// An exception that got this far still unwinds the commands' objects, so the compositions are stopped and their
// private folders removed, before the runner reports it.
int main(int argc, char **argv) try {
    using namespace ryn::cli;
    // A file-size limit (ulimit -f) makes a write fail with "File too large", said like any other failed write,
    // instead of ending the runner before it can stop the composition and say which files it kept.
    signal(SIGXFSZ, SIG_IGN);
    Arguments arguments(std::vector<std::string>(argv + 1, argv + argc));
    CommonOptions common;
    std::string command;
    // Options of every command may come before the command's name too.
    while (arguments.next()) {
        if (takeCommonOption(arguments, common)) {
            if (!arguments.error.empty()) return usageError("", arguments.error);
            continue;
        }
        if (arguments.isOption()) return usageError("", "unknown option '" + arguments.current() + "'");
        command = arguments.current();
        break;
    }
    std::vector<std::string> rest;
    while (arguments.next())
        rest.push_back(arguments.current());

    if (command.empty()) {
        if (common.help) return printUsage("");
        return usageError("", "no command given");
    }
    if (command == "help") {
        if (rest.empty()) return printUsage("");
        if (rest.size() == 1 && usageOf(rest[0])) return printUsage(rest[0]);
        return usageError("", "no command '" + rest[0] + "'");
    }
    if (command == "render") return runRender(rest, common);
    if (command == "info") return runInfo(rest, common);
    if (command == "watch") return runWatch(rest, common);
    if (command == "shell") return runShell(rest, common);
    if (command == "serve") return runServe(rest, common);
    return usageError("", "no command '" + command + "'");
} catch (const std::exception &exception) {
    fprintf(stderr, "ryn-runner: error: %s\n", exception.what());
    return 1;
}
