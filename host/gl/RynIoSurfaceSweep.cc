#include "RynIoSurfaceSweep.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "RynIoSurfacePrivate.h"
#include "RynLog.h"

namespace {

const char shmDirectory[] = "/dev/shm";

// "ryn-surface-" and exactly 8 lowercase hexadecimal digits, as RynIoSurface_getSegmentName writes them.
bool isSegmentName(const char *name) {
    static const char prefix[] = "ryn-surface-";
    if (strncmp(name, prefix, sizeof prefix - 1) != 0) return false;
    const char *digits = name + sizeof prefix - 1;
    for (int i = 0; i < 8; ++i)
        if (!((digits[i] >= '0' && digits[i] <= '9') || (digits[i] >= 'a' && digits[i] <= 'f'))) return false;
    return digits[8] == 0;
}

bool readHeader(int fd, RynIoSurfaceHeader &header) {
    size_t done = 0;
    auto *bytes = reinterpret_cast<unsigned char *>(&header);
    while (done < sizeof header) {
        ssize_t n = pread(fd, bytes + done, sizeof header - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Whether the entry `name` of the directory is a segment whose creator has provably ended. Looks before it opens,
// so that nothing but a regular file is ever opened, and checks that what it opened is what it looked at.
bool isOrphan(int directory, const char *name) {
    struct stat before;
    if (fstatat(directory, name, &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(before.st_mode)) return false;
    int fd = openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status;
    RynIoSurfaceHeader header;
    bool orphan = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_dev == before.st_dev &&
                  status.st_ino == before.st_ino && status.st_uid == geteuid() && (status.st_mode & 07777) == 0600 &&
                  status.st_size >= RynIoSurface_headerSize && readHeader(fd, header) &&
                  !ryn::gl::headerProblem(header, static_cast<uint64_t>(status.st_size), true);
    close(fd);
    if (!orphan) return false;
    ryn::gl::ProcessIdentity creator;
    creator.pid = header.creatorPid;
    creator.startTime = header.creatorStartTime;
    creator.pidNamespace = header.creatorPidNamespace;
    return ryn::gl::creatorState(creator) == ryn::gl::CreatorState::ended;
}

}  // namespace

unsigned long RynIoSurface_sweepOrphanedSegments(void) {
    // Without a view of our own process, no creator can be proven gone.
    if (ryn::gl::thisProcessIdentity().pid == 0) return 0;
    int directory = open(shmDirectory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return 0;
    DIR *entries = fdopendir(directory);
    if (!entries) {
        close(directory);
        return 0;
    }
    unsigned long removed = 0;
    while (struct dirent *entry = readdir(entries)) {
        if (!isSegmentName(entry->d_name) || !isOrphan(directory, entry->d_name)) continue;
        if (unlinkat(directory, entry->d_name, 0) == 0) ++removed;
    }
    closedir(entries);  // closes `directory` too
    if (removed)
        RynLog(__FILE__, __LINE__, __func__,
               "Removed %lu shared-surface segment%s left behind by processes that have ended.", removed,
               removed == 1 ? "" : "s");
    return removed;
}
