// The licence listing of --ryn-licenses.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "RynApp.h"
#include "RynRuntime.h"

namespace {

/// The licence directory, or "" when there is none. Here the host library hands out the licence directory itself
/// (installed beside the executable) rather than a framework folder to look inside.
std::string licenseDirectory() {
    std::string directory;
    char *frameworkPath = RynApp_getRynFrameworkPath();
    if (frameworkPath && frameworkPath[0]) {
        directory = frameworkPath;
    } else {
        char *runnerFrameworkPath = RynApp_getRynRunnerFrameworkPath();
        if (runnerFrameworkPath && runnerFrameworkPath[0]) directory = runnerFrameworkPath;
        free(runnerFrameworkPath);
    }
    free(frameworkPath);
    return directory;
}

/// Copies the file's bytes to standard output.
void printFile(const std::string &path) {
    int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return;
    char buffer[1024];
    ssize_t count;
    while ((count = read(file, buffer, sizeof buffer)) > 0) {
        ssize_t written = 0;
        while (written < count) {
            ssize_t result = write(STDOUT_FILENO, buffer + written, static_cast<size_t>(count - written));
            if (result <= 0) break;
            written += result;
        }
        if (written < count) break;
    }
    close(file);
}

}  // namespace

namespace ryn {

void printLicenses() {
    puts("This composition may include software licensed under the following terms:\n");

    bool printedAny = false;
    std::string directory = licenseDirectory();
    DIR *entries = directory.empty() || access(directory.c_str(), F_OK) != 0 ? nullptr : opendir(directory.c_str());
    if (entries) {
        while (struct dirent *entry = readdir(entries)) {
            if (entry->d_name[0] == '.') continue;
            printf("=== %s =====================================================\n\n", entry->d_name);
            // The file's bytes go straight to the descriptor: what printf has buffered must be out first.
            fflush(stdout);
            printFile(directory + "/" + entry->d_name);
            puts("\n\n");
            printedAny = true;
        }
        closedir(entries);
    }
    if (!printedAny) puts("(No license information found.)");
    fflush(stdout);
}

}  // namespace ryn
