#include "RynRunnerOutputFile.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "RynRunnerFileKind.h"

namespace ryn::cli {

namespace {

/// The kernel follows at most 40 links in a path; so do we.
const int maximumLinks = 40;

/// The folder part of `path` with its slash ("" for a name alone).
std::string folderOf(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

/// What the link at `path` holds; false with errno set when it can't be read.
bool readLink(const std::string &path, std::string &contents) {
    char buffer[PATH_MAX];
    ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
    if (length < 0) return false;
    if (static_cast<size_t>(length) >= sizeof buffer) {
        errno = ENAMETOOLONG;
        return false;
    }
    contents.assign(buffer, static_cast<size_t>(length));
    return true;
}

/// Six letters for a temporary name. O_EXCL is what makes the name safe; this only makes a clash unlikely, also
/// between threads and between runners writing into the same folder.
std::string randomLetters() {
    static std::atomic<unsigned long> counter{0};  // makes names of one process differ; any thread
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned long long mix =
        static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<unsigned long long>(getpid()) << 40) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    std::string text;
    for (int i = 0; i < 6; ++i) {
        mix ^= mix >> 29;
        mix *= 0xBF58476D1CE4E5B9ull;
        text += letters[mix % (sizeof letters - 1)];
    }
    return text;
}

}  // namespace

bool checkOutputTarget(const std::string &path, std::string &error, std::string *target) {
    std::string current = path;
    for (int links = 0;; ++links) {
        struct stat status;
        if (lstat(current.c_str(), &status) != 0) {
            if (errno == ENOENT && current == path) break;  // nothing there yet (the folders are made on writing)
            if (errno == ENOENT) {
                error = "won't write " + path + ": it links to " + current +
                        ", which doesn't exist (a link must point to a file)";
                return false;
            }
            error = "couldn't write " + path + ": " + strerror(errno);
            return false;
        }
        if (S_ISREG(status.st_mode)) break;
        if (!S_ISLNK(status.st_mode)) {
            error = "won't write " + path + ": " +
                    (current == path ? std::string("it is ") : "it links to " + current + ", ") +
                    fileKindOf(status.st_mode) + " (only a regular file is replaced)";
            return false;
        }
        std::string contents;
        if (links == maximumLinks) errno = ELOOP;
        if (links == maximumLinks || !readLink(current, contents)) {
            error = "couldn't write " + path + ": " + strerror(errno);
            return false;
        }
        current = contents[0] == '/' ? contents : folderOf(current) + contents;
    }
    if (target) *target = current;
    return true;
}

OutputFile::~OutputFile() {
    abandon();
}

bool OutputFile::open(const std::string &path, std::string &error) {
    abandon();
    requested = path;
    if (!checkOutputTarget(path, error, &target)) return false;
    const std::string folder = folderOf(target);
    std::string name = target.substr(folder.size());
    // ".XXXXXX.part" must still fit in a name.
    const size_t room = NAME_MAX - 12;
    if (name.size() > room) name.resize(room);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = folder + name + "." + randomLetters() + ".part";
        fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temporary = candidate;
            return true;
        }
        if (errno != EEXIST) break;
    }
    error = "couldn't write " + path + ": " + strerror(errno);
    return false;
}

int OutputFile::releaseDescriptor() {
    int released = fd;
    fd = -1;
    return released;
}

bool OutputFile::commit(std::string &error) {
    if (temporary.empty()) {
        error = "couldn't write " + requested + ": the file isn't open";
        return false;
    }
    if (fd >= 0 && close(fd) != 0) {
        fd = -1;
        error = "couldn't write " + requested + ": " + strerror(errno);
        abandon();
        return false;
    }
    fd = -1;
    // Something else may have appeared at the name while the file was written.
    std::string now;
    if (!checkOutputTarget(requested, error, &now)) {
        abandon();
        return false;
    }
    if (now != target) {
        error = "won't write " + requested + ": it changed into a link to " + now + " while the file was written";
        abandon();
        return false;
    }
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        error = "couldn't write " + requested + ": " + strerror(errno);
        abandon();
        return false;
    }
    temporary.clear();
    return true;
}

void OutputFile::abandon() {
    if (fd >= 0) close(fd);
    fd = -1;
    if (!temporary.empty()) unlink(temporary.c_str());
    temporary.clear();
}

}  // namespace ryn::cli
