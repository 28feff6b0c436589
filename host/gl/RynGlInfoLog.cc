/*
 * Turns GL compiler and linker info logs into RynShaderIssues entries, and reads those logs from
 * shader and program objects. addLogIssues splits a log into lines, and parseLine tries three line
 * layouts in turn, each with a fresh LineReader that walks the line one token at a time. A line
 * that fits none of the layouts is kept whole with NoLine.
 */
#include "RynGlInfoLog.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <vector>

#include "RynShaderIssues.h"

namespace ryn::gl {

namespace {

// Reads the text of one log line piece by piece; each accessor moves on only when it matches.
class LineReader {
public:
    // Holds a reference, not a copy, so the reader must not outlive the line it was given.
    explicit LineReader(const std::string &line) : text(line) {}

    void skipBlanks() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
    }
    bool literal(const char *expected) {
        size_t length = strlen(expected);
        if (text.compare(at, length, expected) != 0) return false;
        at += length;
        return true;
    }
    // Reads a run of decimal digits and returns true only if there was at least one. The value
    // stops growing once it passes INT_MAX, so an overlong run such as "99999999999" is still
    // consumed but yields NoLine instead of overflowing.
    bool number(int &value) {
        size_t start = at;
        long long parsed = 0;
        while (at < text.size() && isdigit(static_cast<unsigned char>(text[at]))) {
            if (parsed <= INT_MAX) parsed = parsed * 10 + (text[at] - '0');
            ++at;
        }
        value = parsed <= INT_MAX ? static_cast<int>(parsed) : RynShaderIssues::NoLine;
        return at > start;
    }
    std::string rest() {
        skipBlanks();
        return text.substr(at);
    }

private:
    const std::string &text;
    size_t at = 0;
};

// The line number and message of a compiler log line, in one of the forms compilers write:
// "0:12(5): error: ..." (Mesa), "ERROR: 0:12: ..." and "0(12) : error ...".
bool parseLine(const std::string &line, int &lineNumber, std::string &message) {
    // Receives the file index that leads every form, which is then discarded. A form that fails
    // midway may leave lineNumber partly set; addLogIssues ignores it and uses NoLine in that
    // case.
    int ignored = 0;
    {
        LineReader reader(line);
        reader.skipBlanks();
        if (reader.number(ignored) && reader.literal(":") && reader.number(lineNumber) && reader.literal("(") &&
            reader.number(ignored) && reader.literal("):")) {
            message = reader.rest();
            return true;
        }
    }
    {
        LineReader reader(line);
        reader.skipBlanks();
        if ((reader.literal("ERROR:") || reader.literal("WARNING:")) && (reader.skipBlanks(), reader.number(ignored)) &&
            reader.literal(":") && reader.number(lineNumber) && reader.literal(":")) {
            message = reader.rest();
            return true;
        }
    }
    {
        LineReader reader(line);
        reader.skipBlanks();
        if (reader.number(ignored) && reader.literal("(") && reader.number(lineNumber) && reader.literal(")") &&
            (reader.skipBlanks(), reader.literal(":"))) {
            message = reader.rest();
            return true;
        }
    }
    return false;
}

}  // namespace

void addLogIssues(const std::string &log, int stage, RynShaderIssues &issues) {
    size_t position = 0;
    while (position < log.size()) {
        size_t newline = log.find('\n', position);
        std::string line = log.substr(position, newline == std::string::npos ? std::string::npos : newline - position);
        position = newline == std::string::npos ? log.size() : newline + 1;
        // Drops the carriage return at the end of CRLF logs and skips lines made only of blanks or
        // tabs, so "a\r\n \nb" yields two issues, "a" and "b".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;

        int lineNumber = RynShaderIssues::NoLine;
        std::string message;
        if (parseLine(line, lineNumber, message))
            issues.addIssue(stage, lineNumber, message);
        else
            issues.addIssue(stage, RynShaderIssues::NoLine, line);
    }
}

std::string shaderInfoLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the terminating NUL, so 1 or less means an empty log. Building
    // the string from data() stops at that NUL.
    if (length <= 1) return "";
    std::vector<char> text(static_cast<size_t>(length));
    glGetShaderInfoLog(shader, length, nullptr, text.data());
    return text.data();
}

std::string programInfoLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) return "";
    std::vector<char> text(static_cast<size_t>(length));
    glGetProgramInfoLog(program, length, nullptr, text.data());
    return text.data();
}

}  // namespace ryn::gl
