#include "RynApp.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "RynAppPaths.h"
#include "RynLog.h"

// Written once by the executable's static initialiser before any other thread exists; read-only afterwards.
pthread_t RynApp_mainThread;

namespace ryn::app {

namespace {

/// `path` made canonical if it names a directory, else "".
std::string existingDirectory(const std::string &path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return "";
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) return "";
    return resolved;
}

}  // namespace

std::string licenseDirectoryBeside(const std::string &executableDirectory) {
    if (executableDirectory.empty()) return "";
    std::string installed = existingDirectory(executableDirectory + "/../share/ryn/licenses");
    if (!installed.empty()) return installed;
    return existingDirectory(executableDirectory + "/licenses");
}

std::string executableDirectory() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    path[length] = '\0';
    char *slash = strrchr(path, '/');
    if (!slash) return "";
    *slash = '\0';
    return path[0] ? path : "/";
}

}  // namespace ryn::app

namespace {

// Returns a new text the caller frees (never null: allocation failure aborts).
char *copyText(const std::string &text) {
    char *copy = strdup(text.c_str());
    RynAssert(copy);
    return copy;
}

}  // namespace

char *RynApp_getRynFrameworkPath(void) {
    return copyText(ryn::app::licenseDirectoryBeside(ryn::app::executableDirectory()));
}

char *RynApp_getRynRunnerFrameworkPath(void) {
    return copyText("");
}
