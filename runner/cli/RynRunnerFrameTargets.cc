#include "RynRunnerFrameTargets.h"

#include <dirent.h>
#include <errno.h>

#include "RynRunnerOutputFile.h"

namespace ryn::cli {

namespace {

/// The check name by name, for patterns whose number names a folder.
bool checkEach(const OutputPattern &pattern, long first, long last, std::string &error) {
    for (long number = first; number <= last; ++number)
        if (!checkOutputTarget(pattern.fileName(number), error)) return false;
    return true;
}

}  // namespace

bool checkFrameTargets(const OutputPattern &pattern, long first, long last, std::string &error) {
    if (!pattern.hasOneFolder()) return checkEach(pattern, first, last, error);
    const std::string folder = pattern.folder();
    DIR *entries = opendir(folder.empty() ? "." : folder.c_str());
    if (!entries) {
        if (errno == ENOENT) return true;  // made on writing: nothing in it yet
        // Not a folder, not readable: the first name's check says why, or each name is looked at.
        return checkOutputTarget(pattern.fileName(first), error) && checkEach(pattern, first, last, error);
    }
    // The folder lists its names in no order: the message names the lowest frame that can't be written.
    long worst = 0;
    while (struct dirent *entry = readdir(entries)) {
        if (entry->d_type == DT_REG) continue;  // what may be replaced; anything else (or unknown) is looked at
        const std::string name = folder + entry->d_name;
        long number = pattern.numberOf(name);
        std::string problem;
        if (number < first || number > last || (worst > 0 && number > worst) || checkOutputTarget(name, problem))
            continue;
        worst = number;
        error = problem;
    }
    closedir(entries);
    return worst == 0;
}

}  // namespace ryn::cli
