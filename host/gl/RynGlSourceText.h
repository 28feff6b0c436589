// Private to host/gl: reading and rewriting GLSL source texts (include expansion, version lines).
#pragma once

#include <set>
#include <string>

class RynShaderIssues;

namespace ryn::gl {

/// The number of the source's `#version` directive (110, GLSL's default, when there is none).
int glslVersion(const std::string &source);

/// Where text may be inserted ahead of everything but the `#version` line: the offset just after that
/// line (0 without one), and through `nextLine` the 1-based number of the line that starts there.
size_t afterVersionLine(const std::string &source, int *nextLine);

/// `source` with its `#version` line replaced by `versionLine` (a directive for `version`, without
/// newline), or with `versionLine` put in front when it has none; the other lines keep their numbers.
std::string withVersionLine(const std::string &source, const std::string &versionLine, int version);

/// A `#line` directive (with its newline) after which the next line counts as `nextLine` under the given
/// GLSL version (before 3.30 `#line n` numbers the following line n + 1).
std::string lineDirective(int nextLine, int version);

/**
 * Replaces each line consisting of `include(name)` by the snippet of that name, expanded in turn.
 * Names in `included` expand to nothing (and each expanded name is added), so a snippet appears at most
 * once. With `keepLineNumbers`, a `#line` directive after each expansion makes the following lines keep
 * their numbers. An unknown name is reported ("Couldn't find include file \"%s\".") as an issue of
 * `stage`, or logged without an issues object, and the result is false.
 */
bool expandIncludes(const std::string &source, int stage, RynShaderIssues *issues, std::set<std::string> &included,
                    bool keepLineNumbers, std::string &expanded);

}  // namespace ryn::gl
