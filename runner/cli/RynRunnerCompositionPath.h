/**
 * Which composition executable the runner starts: the one the user names with --composition, else the
 * ryn-composition that belongs with this ryn-runner: first beside it (an installed pair), then where the build tree
 * puts it relative to ryn-runner. The search never looks at PATH or the working directory, so the runner can't
 * pick up some other program by accident.
 */
#pragma once

#include <string>
#include <vector>

namespace ryn::cli {

/// The folder holding this executable, from /proc/self/exe; empty if it can't be read.
std::string executableFolder();

/// The places searched when no path is given, in order.
std::vector<std::string> defaultCompositionPaths();

/// Finds the executable to run: `given` when not empty (it must exist and be executable), else the first of
/// defaultCompositionPaths() that is. False, with `error` set, when there is none.
bool locateComposition(const std::string &given, std::string &path, std::string &error);

}  // namespace ryn::cli
