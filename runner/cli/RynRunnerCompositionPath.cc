/*
 * Finds the composition executable to run. A path the user gives is checked and used as given.
 * Otherwise the candidates of defaultCompositionPaths are tried in order, and the first runnable
 * one is resolved with realpath. whyNotRunnable supplies the reason given in each error.
 */
#include "RynRunnerCompositionPath.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ryn::cli {

std::string executableFolder() {
    char path[PATH_MAX];
    // readlink does not add a terminator, so the returned length bounds the string; one byte of
    // the buffer is left unused.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    std::string own(path, static_cast<size_t>(length));
    size_t slash = own.rfind('/');
    // "/opt/x/ryn-runner" gives "/opt/x"; an executable directly in "/" gives an empty folder, so
    // defaultCompositionPaths then returns no candidates.
    return slash == std::string::npos ? "" : own.substr(0, slash);
}

namespace {

/// Empty when `path` is a regular file this user may run, else why not.
std::string whyNotRunnable(const std::string &path) {
    struct stat status;
    // stat follows symbolic links, so a link to a runnable file passes.
    if (stat(path.c_str(), &status) != 0) return strerror(errno);
    if (!S_ISREG(status.st_mode)) return "not a file";
    if (access(path.c_str(), X_OK) != 0) return "not executable";
    return "";
}

}  // namespace

std::vector<std::string> defaultCompositionPaths() {
    std::string folder = executableFolder();
    if (folder.empty()) return {};
    std::vector<std::string> paths = {folder + "/ryn-composition"};
#ifdef RYN_RUNNER_BUILD_TREE_COMPOSITION
    // The macro must be a string literal, since it is joined to "/" at compile time.
    paths.push_back(folder + "/" RYN_RUNNER_BUILD_TREE_COMPOSITION);
#endif
    return paths;
}

bool locateComposition(const std::string &given, std::string &path, std::string &error) {
    if (!given.empty()) {
        std::string problem = whyNotRunnable(given);
        if (!problem.empty()) {
            error = "can't run the composition " + given + ": " + problem;
            return false;
        }
        path = given;
        return true;
    }
    std::string searched;
    for (const std::string &candidate : defaultCompositionPaths()) {
        if (whyNotRunnable(candidate).empty()) {
            char *resolved = realpath(candidate.c_str(), nullptr);
            // When realpath fails, the unresolved candidate is used.
            path = resolved ? resolved : candidate;
            free(resolved);
            return true;
        }
        searched += (searched.empty() ? "" : ", ") + candidate;
    }
    // "nothing" appears when the executable's folder couldn't be found.
    error = "couldn't find ryn-composition (looked for " + (searched.empty() ? "nothing" : searched) +
            "); build it (cmake --build build) or name one with --composition PATH";
    return false;
}

}  // namespace ryn::cli
