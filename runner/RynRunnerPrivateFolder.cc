#include "RynRunnerPrivateFolder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <optional>
#include <sstream>
#include <vector>

namespace ryn {

namespace {

const char *const prefix = "ryn-runner-";
/// The longest name an endpoint inside gets ("telemetry"), with its slash.
const size_t longestEndpointName = sizeof("/telemetry") - 1;

/// Who made a folder, as its name says.
struct Creator {
    unsigned long long pidNamespace = 0;
    long long pid = 0;
    unsigned long long startTime = 0;
};

/// The inode of this process's pid namespace; none where /proc doesn't show it.
std::optional<unsigned long long> ownPidNamespace() {
    struct stat status;
    if (stat("/proc/self/ns/pid", &status) != 0) return std::nullopt;
    return static_cast<unsigned long long>(status.st_ino);
}

/// The start time of process `which` ("self" or a pid) from /proc/`which`/stat; none when it can't be read, with
/// `missing` set when /proc shows no such process.
std::optional<unsigned long long> startTimeOf(const std::string &which, bool *missing = nullptr) {
    if (missing) *missing = false;
    int file = open(("/proc/" + which + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        if (missing) *missing = errno == ENOENT || errno == ESRCH;
        return std::nullopt;
    }
    char buffer[1024];
    ssize_t count = read(file, buffer, sizeof buffer - 1);
    close(file);
    if (count <= 0) return std::nullopt;
    std::string line(buffer, static_cast<size_t>(count));
    // pid (name) state ppid ...: the name may hold spaces and parentheses, so read after the last ')'. The start
    // time is the 22nd field, the 20th after the name.
    size_t close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(line.substr(close + 1));
    std::string field;
    for (int i = 0; i < 19 && rest >> field; ++i) {
    }
    unsigned long long started = 0;
    if (!(rest >> started)) return std::nullopt;
    return started;
}

/// Whether the runner `creator` is provably gone: no process has its pid, or the one that has started at another
/// time (the pid was reused). When /proc can't tell, it isn't.
bool isGone(const Creator &creator) {
    bool missing = false;
    std::optional<unsigned long long> started = startTimeOf(std::to_string(creator.pid), &missing);
    return missing || (started && *started != creator.startTime);
}

/// The name's prefix for this runner ("ryn-runner-NS-PID-START-"), or plain "ryn-runner-" where /proc can't say.
std::string ownPrefix() {
    std::optional<unsigned long long> pidNamespace = ownPidNamespace();
    std::optional<unsigned long long> started = startTimeOf("self");
    if (!pidNamespace || !started) return prefix;
    return prefix + std::to_string(*pidNamespace) + "-" + std::to_string(getpid()) + "-" + std::to_string(*started) +
           "-";
}

/// Reads a decimal number of 1 to 20 digits at `at`, followed by '-'; moves past both.
bool readNumber(const std::string &name, size_t &at, unsigned long long &value) {
    size_t start = at;
    value = 0;
    while (at < name.size() && isdigit(static_cast<unsigned char>(name[at])) && at - start < 20)
        value = value * 10 + static_cast<unsigned long long>(name[at++] - '0');
    if (at == start || at >= name.size() || name[at] != '-') return false;
    ++at;
    return true;
}

/// Who made the folder `name`, when it is named as a private folder is.
std::optional<Creator> creatorOf(const std::string &name) {
    if (name.compare(0, strlen(prefix), prefix) != 0) return std::nullopt;
    size_t at = strlen(prefix);
    Creator creator;
    unsigned long long pid = 0;
    if (!readNumber(name, at, creator.pidNamespace) || !readNumber(name, at, pid) ||
        !readNumber(name, at, creator.startTime))
        return std::nullopt;
    // mkdtemp's six letters and digits end the name.
    if (name.size() - at != 6) return std::nullopt;
    for (; at < name.size(); ++at)
        if (!isalnum(static_cast<unsigned char>(name[at]))) return std::nullopt;
    if (pid < 1 || pid > 0x7fffffff) return std::nullopt;
    creator.pid = static_cast<long long>(pid);
    return creator;
}

/// The folder private folders go in, for names `nameLength` long.
std::string parentFolder(size_t nameLength) {
    const char *temporary = getenv("TMPDIR");
    std::string base = temporary && temporary[0] ? temporary : "/tmp";
    // ipc paths must fit a socket address (with its terminating zero).
    if (base.size() + 1 + nameLength + longestEndpointName >= sizeof(sockaddr_un::sun_path)) base = "/tmp";
    return base;
}

/// Unlinks what the open folder `folder` holds, other than folders; never follows a link.
void removeEntries(int folder) {
    int listed = dup(folder);
    if (listed < 0) return;
    DIR *entries = fdopendir(listed);
    if (!entries) {
        close(listed);
        return;
    }
    std::vector<std::string> names;
    while (struct dirent *entry = readdir(entries)) {
        std::string name = entry->d_name;
        struct stat status;
        if (name == "." || name == ".." || fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            S_ISDIR(status.st_mode))
            continue;
        names.push_back(name);
    }
    closedir(entries);
    for (const std::string &name : names)
        unlinkat(folder, name.c_str(), 0);
}

}  // namespace

std::string makePrivateFolder(std::string *error) {
    const std::string namePrefix = ownPrefix();
    const std::string base = parentFolder(namePrefix.size() + 6);
    std::string pattern = base + "/" + namePrefix + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        *error = "couldn't create a private directory in " + base + ": " + strerror(errno);
        return "";
    }
    return buffer.data();
}

void removePrivateFolder(const std::string &path) {
    if (path.empty()) return;
    int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return;
    removeEntries(folder);
    close(folder);
    rmdir(path.c_str());
}

int sweepAbandonedPrivateFolders() {
    std::optional<unsigned long long> pidNamespace = ownPidNamespace();
    if (!pidNamespace) return 0;
    const std::string base = parentFolder(ownPrefix().size() + 6);
    int parent = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return 0;
    int listed = dup(parent);
    DIR *entries = listed >= 0 ? fdopendir(listed) : nullptr;
    if (!entries) {
        if (listed >= 0) close(listed);
        close(parent);
        return 0;
    }
    std::vector<std::string> abandoned;
    while (struct dirent *entry = readdir(entries)) {
        std::string name = entry->d_name;
        std::optional<Creator> creator = creatorOf(name);
        // A runner of another pid namespace may be running though no process here has its pid.
        if (!creator || creator->pidNamespace != *pidNamespace) continue;
        if (!isGone(*creator)) continue;
        abandoned.push_back(name);
    }
    closedir(entries);

    int removed = 0;
    const uid_t user = geteuid();
    for (const std::string &name : abandoned) {
        // Opened without following a link, then checked through the descriptor: what is emptied is what was checked.
        int folder = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0) continue;
        struct stat status;
        bool ours = fstat(folder, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == user &&
                    (status.st_mode & 07777) == 0700;
        if (ours) removeEntries(folder);
        close(folder);
        if (ours && unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0) ++removed;
    }
    close(parent);
    return removed;
}

}  // namespace ryn
