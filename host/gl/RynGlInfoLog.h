// Private to host/gl: passing compiler and linker logs on to the caller.
#pragma once

#include <string>

#include "RynGl.h"

class RynShaderIssues;

namespace ryn::gl {

/// Adds one issue per non-empty line of `log` to `issues`, with the line number the compiler gave
/// (Mesa's "0:12(5): error: ...", "ERROR: 0:12: ..." and "0(12) : error ..." forms) or NoLine.
void addLogIssues(const std::string &log, int stage, RynShaderIssues &issues);

/// The info log of a shader object or a program.
std::string shaderInfoLog(GLuint shader);
std::string programInfoLog(GLuint program);

}  // namespace ryn::gl
