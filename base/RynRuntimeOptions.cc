/*
 * Validates the text of command-line options before the runtime uses it. Each check returns "" on
 * success and otherwise a message that names the option and quotes its text, and it writes its
 * output parameter only on success. Numbers go through parseWholeDecimal, which rejects a value
 * past its maximum rather than wrapping it.
 */
#include "RynRuntimeOptions.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>

#include "RynLogText.h"

namespace ryn {

bool parseWholeDecimal(const char *text, long maximum, long &value) {
    if (!text || !*text) return false;
    long result = 0;
    for (const char *c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        int digit = *c - '0';
        // The overflow test runs before the multiply: with maximum 255 and result 25, a digit 5
        // gives (255 - 5) / 10 = 25 and passes to make 255, while a digit 6 gives 249 / 10 = 24
        // and is refused.
        if (result > (maximum - digit) / 10) return false;
        result = result * 10 + digit;
    }
    value = result;
    return true;
}

std::string checkRunnerPipeOption(const char *text, int &descriptor) {
    std::string quoted = ryn::quoteForLog(text);
    long number = 0;
    if (!parseWholeDecimal(text, INT_MAX, number))
        return "--ryn-runner-pipe=" + quoted + " is not a file descriptor (a whole decimal number)";
    int fd = static_cast<int>(number);
    if (fcntl(fd, F_GETFD) == -1)
        return "--ryn-runner-pipe=" + quoted + " is not an open file descriptor (" + strerror(errno) + ")";
    struct stat status;
    if (fstat(fd, &status) != 0) return "--ryn-runner-pipe=" + quoted + " can't be examined (" + strerror(errno) + ")";
    if (!S_ISFIFO(status.st_mode)) return "--ryn-runner-pipe=" + quoted + " is not a pipe";
    int flags = fcntl(fd, F_GETFL);
    // A descriptor opened read-write is taken as a read end; only a write-only access mode is
    // refused.
    if (flags == -1 || (flags & O_ACCMODE) == O_WRONLY)
        return "--ryn-runner-pipe=" + quoted + " is not the read end of a pipe";
    descriptor = fd;
    return "";
}

std::string checkRunnerPidOption(const char *text, pid_t &pid) {
    long number = 0;
    // pid_t is a 32-bit int here; 0 is no process.
    if (!parseWholeDecimal(text, INT_MAX, number) || number == 0)
        return "--ryn-runner-pid=" + ryn::quoteForLog(text) + " is not a process id (a whole decimal number above 0)";
    pid = static_cast<pid_t>(number);
    return "";
}

std::string checkEndpoints(const char *controlUrl, const char *telemetryUrl) {
    if (!controlUrl || !telemetryUrl || strcmp(controlUrl, telemetryUrl) != 0) return "";
    return "the control and telemetry endpoints are the same (" + ryn::quoteForLog(controlUrl) +
           "); each needs its own";
}

}  // namespace ryn
