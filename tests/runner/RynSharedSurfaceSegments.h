// Helper of the runner and composition tests (private to tests/): the shared-surface segments a process left.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "RynIoSurface.h"

namespace ryn::test {

/// The shared-surface segments in /dev/shm whose header names `pid` as their creator.
inline std::vector<std::string> segmentsCreatedBy(pid_t pid) {
    std::vector<std::string> found;
    DIR *entries = opendir("/dev/shm");
    if (!entries) return found;
    while (struct dirent *entry = readdir(entries)) {
        const std::string name = entry->d_name;
        if (name.compare(0, 12, "ryn-surface-") != 0) continue;
        int fd = open(("/dev/shm/" + name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        RynIoSurfaceHeader header;
        if (pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
            header.creatorPid == static_cast<uint32_t>(pid))
            found.push_back(name);
        close(fd);
    }
    closedir(entries);
    return found;
}

}  // namespace ryn::test
