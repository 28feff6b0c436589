/**
 * Private to the runtime: checks of the command-line options that name things outside the process (a descriptor,
 * a process id, endpoints), so that a wrong one fails the start with a clear reason instead of being taken as
 * something else. Thread-safe (no state).
 */
#pragma once

#include <sys/types.h>

#include <string>

namespace ryn {

/// Reads `text` as a whole decimal number from 0 to `maximum` (digits only: no sign, space or suffix). Returns
/// false and leaves `value` as it is when it isn't one.
bool parseWholeDecimal(const char *text, long maximum, long &value);

/// The reason `--ryn-runner-pipe=<text>` can't be watched, or "" when it names the open read end of a pipe or
/// FIFO; `descriptor` is set then.
std::string checkRunnerPipeOption(const char *text, int &descriptor);
/// The reason `--ryn-runner-pid=<text>` isn't a process id, or "" when it is; `pid` is set then.
std::string checkRunnerPidOption(const char *text, pid_t &pid);
/// The reason the control and telemetry endpoints can't be used together, or "" when they can (also when either
/// is missing).
std::string checkEndpoints(const char *controlUrl, const char *telemetryUrl);

}  // namespace ryn
