// Which process created a shared-surface segment: the identity a sender records in the header and the test of
// whether a recorded creator is still running.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "RynIoSurfacePrivate.h"

namespace ryn::gl {

namespace {

// Reads a small /proc file whole; false with errno set when it can't be opened or read.
bool readProcFile(const char *path, char *buffer, size_t size) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t length = 0;
    while (length + 1 < size) {
        ssize_t n = read(fd, buffer + length, size - 1 - length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        length += static_cast<size_t>(n);
    }
    int error = errno;
    close(fd);
    buffer[length] = 0;
    errno = error;
    return length > 0;
}

// Field 22 of a /proc/<pid>/stat text, the start time; 0 when it isn't there. The command name (field 2) is in
// parentheses and may itself hold spaces and parentheses: the fields after it start after the last ')'.
uint64_t startTimeField(const char *stat) {
    const char *field = strrchr(stat, ')');
    if (!field) return 0;
    ++field;
    for (int number = 3; number < 22; ++number) {  // skip fields 3 to 21
        while (*field == ' ')
            ++field;
        while (*field && *field != ' ')
            ++field;
        if (!*field) return 0;
    }
    char *end = nullptr;
    errno = 0;
    unsigned long long value = strtoull(field, &end, 10);
    if (errno || end == field || (*end != ' ' && *end != 0 && *end != '\n')) return 0;
    return value;
}

ProcessIdentity readOwnIdentity() {
    ProcessIdentity identity;
    char statText[1024];
    struct stat pidNamespace;
    if (!readProcFile("/proc/self/stat", statText, sizeof statText) || stat("/proc/self/ns/pid", &pidNamespace) != 0)
        return identity;
    identity.startTime = startTimeField(statText);
    identity.pidNamespace = pidNamespace.st_ino;
    if (identity.startTime && identity.pidNamespace) identity.pid = static_cast<uint32_t>(getpid());
    return identity;
}

}  // namespace

ProcessIdentity thisProcessIdentity() {
    // Read once per process; a forked child is another process with a start time of its own.
    static std::mutex mutex;  // guards `cached`
    static ProcessIdentity cached;
    std::lock_guard<std::mutex> hold(mutex);
    if (cached.pid != static_cast<uint32_t>(getpid())) cached = readOwnIdentity();  // again while /proc can't tell
    return cached;
}

CreatorState creatorState(const ProcessIdentity &creator) {
    if (creator.pid == 0 || creator.pid > INT32_MAX || creator.startTime == 0 || creator.pidNamespace == 0)
        return CreatorState::unknown;
    // Another PID namespace numbers its processes differently: nothing can be told from here.
    if (creator.pidNamespace != thisProcessIdentity().pidNamespace) return CreatorState::unknown;
    char path[64], statText[1024];
    snprintf(path, sizeof path, "/proc/%u/stat", creator.pid);
    if (!readProcFile(path, statText, sizeof statText))
        return errno == ENOENT || errno == ESRCH ? CreatorState::ended : CreatorState::unknown;
    uint64_t startTime = startTimeField(statText);
    if (startTime == 0) return CreatorState::unknown;
    // The same ID with another start time is another process: the creator has ended and its ID was reused.
    return startTime == creator.startTime ? CreatorState::running : CreatorState::ended;
}

}  // namespace ryn::gl
