/*
 * Scans GLSL source line by line: `includedName` recognises include lines and `versionOfLine`
 * recognises `#version` lines. `expand` copies a source line by line, recursively splicing in
 * snippet texts. A shared `included` set ensures each snippet appears at most once, and at the top
 * level it adds `#line` directives so the following lines keep their original numbers.
 * `glslVersion`, `afterVersionLine` and `withVersionLine` find or replace the first `#version`
 * line. No state is kept between calls.
 */
#include "RynGlSourceText.h"

#include <cctype>
#include <cstdlib>

#include "RynGlSnippets.h"
#include "RynLog.h"
#include "RynShaderIssues.h"

namespace ryn::gl {

namespace {

// Snippets include others; a cycle stops here instead of exhausting the stack.
const int maximumIncludeDepth = 16;

bool isIdentifierCharacter(char c) {
    return isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Newlines are not skipped, so scanning never leaves the line. '\r' is skipped, so lines ending in
// CRLF parse too.
const char *skipBlanks(const char *p, const char *end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r'))
        ++p;
    return p;
}

// If [begin, end) is an include line, its name; else empty.
std::string includedName(const char *begin, const char *end) {
    const char *p = skipBlanks(begin, end);
    static const char keyword[] = "include";
    const size_t keywordLength = sizeof keyword - 1;
    // The accepted form is blanks, `include`, `(`, an identifier, `)`, an optional `;` and an
    // optional trailing `//` comment, with blanks allowed between parts. For example, "  include (
    // RynGlslAlpha ); // x" gives "RynGlslAlpha", while "include()" or any trailing text gives "".
    if (static_cast<size_t>(end - p) < keywordLength || std::string(p, keywordLength) != keyword) return "";
    p = skipBlanks(p + keywordLength, end);
    if (p == end || *p != '(') return "";
    p = skipBlanks(p + 1, end);
    const char *nameBegin = p;
    while (p < end && isIdentifierCharacter(*p))
        ++p;
    std::string name(nameBegin, p);
    p = skipBlanks(p, end);
    if (name.empty() || p == end || *p != ')') return "";
    p = skipBlanks(p + 1, end);
    if (p < end && *p == ';') p = skipBlanks(p + 1, end);
    if (p + 1 < end && p[0] == '/' && p[1] == '/') p = end;
    return p == end ? name : "";
}

// The `#version` line's number of [begin, end), or 0 if it isn't one.
int versionOfLine(const char *begin, const char *end) {
    // Only the digits directly after the keyword are read, so "# version 150 compatibility" gives
    // 150. A `#version` with no digits gives 0, the same as a line that isn't a version line.
    const char *p = skipBlanks(begin, end);
    if (p == end || *p != '#') return 0;
    p = skipBlanks(p + 1, end);
    static const char keyword[] = "version";
    const size_t keywordLength = sizeof keyword - 1;
    if (static_cast<size_t>(end - p) < keywordLength || std::string(p, keywordLength) != keyword) return 0;
    p = skipBlanks(p + keywordLength, end);
    int version = 0;
    while (p < end && isdigit(static_cast<unsigned char>(*p)))
        version = version * 10 + (*p++ - '0');
    return version;
}

// The number of the first `#version` line at or after `position`, or 0.
int versionFrom(const std::string &source, size_t position) {
    while (position < source.size()) {
        size_t newline = source.find('\n', position);
        size_t lineEnd = newline == std::string::npos ? source.size() : newline;
        if (int version = versionOfLine(source.data() + position, source.data() + lineEnd)) return version;
        if (newline == std::string::npos) break;
        position = newline + 1;
    }
    return 0;
}

// `lineNumber` counts this source's own lines from 1. Recursive calls pass `keepLineNumbers`
// false, so directives appear only where control returns to the top-level source. A failed include
// sets the result false but expansion goes on with the remaining lines.
bool expand(const std::string &source, int stage, RynShaderIssues *issues, std::set<std::string> &included,
            bool keepLineNumbers, int version, int depth, std::string &out) {
    bool ok = true;
    int lineNumber = 1;
    size_t position = 0;
    while (position < source.size()) {
        size_t newline = source.find('\n', position);
        size_t lineEnd = newline == std::string::npos ? source.size() : newline;
        size_t next = newline == std::string::npos ? source.size() : newline + 1;
        std::string name = includedName(source.data() + position, source.data() + lineEnd);
        if (name.empty()) {
            out.append(source, position, next - position);
        } else if (included.count(name)) {
            // An already-expanded name still takes up one line.
            out += '\n';  // already present: keep the line count
        } else if (const char *snippet = snippetNamed(name); snippet && depth < maximumIncludeDepth) {
            // The name is inserted before recursing, so a snippet that includes itself, or any
            // cycle, reaches the `included` branch.
            included.insert(name);
            // The call comes before `&& ok` so that the recursion still runs after an earlier
            // failure.
            ok = expand(snippet, stage, issues, included, false, version, depth + 1, out) && ok;
            if (!out.empty() && out.back() != '\n') out += '\n';
            // No directive ahead of a later `#version` line: that would be an error of its own.
            if (keepLineNumbers && next < source.size() && !versionFrom(source, next))
                out += lineDirective(lineNumber + 1, version);
        } else {
            // A non-null `snippet` here means the depth limit was hit rather than the name being
            // unknown.
            std::string message = snippet ? "Includes nest too deeply at \"" + name + "\"."
                                          : "Couldn't find include file \"" + name + "\".";
            if (issues)
                issues->addIssue(stage, lineNumber, message);
            else
                RynLog(__FILE__, __LINE__, __func__, "Error: %s", message.c_str());
            // The failed line becomes a blank line, so the line count still holds.
            out += '\n';
            ok = false;
        }
        position = next;
        ++lineNumber;
    }
    return ok;
}

}  // namespace

// Looks for the first `#version` line anywhere in the source, not only on its first line.
int glslVersion(const std::string &source) {
    int version = versionFrom(source, 0);
    return version ? version : 110;
}

size_t afterVersionLine(const std::string &source, int *nextLine) {
    size_t position = 0;
    int lineNumber = 1;
    while (position < source.size()) {
        size_t newline = source.find('\n', position);
        size_t lineEnd = newline == std::string::npos ? source.size() : newline;
        if (versionOfLine(source.data() + position, source.data() + lineEnd)) {
            if (nextLine) *nextLine = lineNumber + 1;
            return newline == std::string::npos ? source.size() : newline + 1;
        }
        if (newline == std::string::npos) break;
        position = newline + 1;
        ++lineNumber;
    }
    if (nextLine) *nextLine = 1;
    return 0;
}

std::string withVersionLine(const std::string &source, const std::string &versionLine, int version) {
    size_t position = 0;
    while (position < source.size()) {
        size_t newline = source.find('\n', position);
        size_t lineEnd = newline == std::string::npos ? source.size() : newline;
        if (versionOfLine(source.data() + position, source.data() + lineEnd))
            return source.substr(0, position) + versionLine + source.substr(lineEnd);
        if (newline == std::string::npos) break;
        position = newline + 1;
    }
    return versionLine + "\n" + lineDirective(1, version) + source;
}

std::string lineDirective(int nextLine, int version) {
    return "#line " + std::to_string(version >= 330 ? nextLine : nextLine - 1) + "\n";
}

bool expandIncludes(const std::string &source, int stage, RynShaderIssues *issues, std::set<std::string> &included,
                    bool keepLineNumbers, std::string &expanded) {
    expanded.clear();
    expanded.reserve(source.size());
    // The version is read from the outer source and used for directives at every level.
    return expand(source, stage, issues, included, keepLineNumbers, glslVersion(source), 0, expanded);
}

}  // namespace ryn::gl
