#include "RynRunnerServeCompilerMessages.h"

#include <ctype.h>

namespace ryn::cli {

namespace {

/// Reads the digits at `at` into `value` (at most nine, so it can't overflow); false when there are none.
bool readNumber(const std::string &text, size_t &at, int &value) {
    size_t start = at;
    value = 0;
    while (at < text.size() && isdigit(static_cast<unsigned char>(text[at])) && at - start < 9)
        value = value * 10 + (text[at++] - '0');
    return at > start;
}

/// Whether "SOURCE:LINE(COLUMN): KIND: " starts at `at`; sets the line, kind and where the text begins.
bool readLocation(const std::string &text, size_t at, CompilerMessage &message, size_t &textStart) {
    int source = 0, line = 0, column = 0;
    if (!readNumber(text, at, source) || at >= text.size() || text[at++] != ':') return false;
    if (!readNumber(text, at, line) || at >= text.size() || text[at++] != '(') return false;
    if (!readNumber(text, at, column) || text.compare(at, 3, "): ") != 0) return false;
    at += 3;
    for (const char *kind : {"error: ", "warning: "}) {
        const std::string word = kind;
        if (text.compare(at, word.size(), word) == 0) {
            message.line = line;
            message.kind = word.substr(0, word.size() - 2);
            textStart = at + word.size();
            return true;
        }
    }
    return false;
}

}  // namespace

bool parseCompilerMessage(const std::string &logLine, CompilerMessage &message) {
    // The location starts the line, or follows the log's "...shader: " prefix.
    for (size_t at = 0; at < logLine.size(); ++at) {
        if (at > 0 && logLine[at - 1] != ' ') continue;
        if (!isdigit(static_cast<unsigned char>(logLine[at]))) continue;
        size_t textStart = 0;
        if (readLocation(logLine, at, message, textStart)) {
            message.text = logLine.substr(textStart);
            return true;
        }
    }
    return false;
}

}  // namespace ryn::cli
