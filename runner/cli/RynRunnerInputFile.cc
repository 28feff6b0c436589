#include "RynRunnerInputFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "RynRunnerFileKind.h"

namespace ryn::cli {

namespace {

/// Closes a descriptor when the scope ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    const int fd;
};

}  // namespace

bool readUserFile(const std::string &path, const std::string &what, size_t limit, const std::string &limitText,
                  std::string &contents, std::string &error) {
    const std::string cant = "can't read " + what + " " + path + ": ";
    // O_NONBLOCK: opening a FIFO waits for a writer otherwise; regular files ignore it.
    Descriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.fd < 0) {
        error = cant + strerror(errno);
        return false;
    }
    struct stat status;
    if (fstat(file.fd, &status) != 0) {
        error = cant + strerror(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = cant + "it is " + fileKindOf(status.st_mode) + ", not a regular file";
        return false;
    }
    const std::string tooLarge = cant + "it is larger than " + limitText;
    if (static_cast<unsigned long long>(status.st_size) > limit) {
        error = tooLarge;
        return false;
    }
    // One byte past the limit shows a file that grew after fstat. The buffer starts at the size fstat gave (a
    // limit of hundreds of megabytes isn't allocated for a small file) and grows only for a file that grows.
    contents.assign(static_cast<size_t>(status.st_size) + 1, '\0');
    size_t filled = 0;
    for (;;) {
        if (filled == contents.size()) {
            if (contents.size() > limit) break;
            contents.resize(std::min(limit + 1, contents.size() * 2));
        }
        ssize_t count = read(file.fd, &contents[filled], contents.size() - filled);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            error = cant + strerror(errno);
            contents.clear();
            return false;
        }
        if (count == 0) break;
        filled += static_cast<size_t>(count);
    }
    contents.resize(filled);
    if (filled > limit) {
        error = tooLarge;
        contents.clear();
        return false;
    }
    return true;
}

}  // namespace ryn::cli
