/**
 * The shader compiler's messages among the composition's log lines, with the line of the user's program each names,
 * so that the preview page can show them beside the program text. The composition's compiler numbers the user's
 * first line 1 and writes "0:LINE(COLUMN): error: TEXT", after a log prefix on the first message of a report.
 */
#pragma once

#include <string>
#include <vector>

namespace ryn::cli {

struct CompilerMessage {
    int line = 0;      ///< in the user's program, from 1; 0 when the message names none
    std::string kind;  ///< "error" or "warning"
    std::string text;  ///< the message after the kind
};

/// The compiler message `logLine` holds; false when it holds none.
bool parseCompilerMessage(const std::string &logLine, CompilerMessage &message);

}  // namespace ryn::cli
