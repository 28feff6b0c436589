/**
 * The help texts of ryn-runner and its commands (docs/runner.md says the same at more length).
 */
#pragma once

#include <string>

namespace ryn::cli {

extern const char *const mainUsage;
extern const char *const renderUsage;
extern const char *const infoUsage;
extern const char *const watchUsage;
extern const char *const shellUsage;
extern const char *const serveUsage;
/// The commands of `ryn-runner shell`, as its `help` prints them.
extern const char *const shellCommandsHelp;

/// The usage of `command` ("render", ...), or null for an unknown command.
const char *usageOf(const std::string &command);

}  // namespace ryn::cli
