/*
 * Watches files through one inotify descriptor, created on the first watch(), with a watch on each
 * path's folder and a record of that folder watch and the file's name. takeChanges() drains the
 * descriptor without blocking. It matches each event's watch and name against those records and
 * returns the paths as they were given. Paths in the same folder share one inotify watch but keep
 * separate records.
 */
#include "RynRunnerServeFileWatcher.h"

#include <errno.h>
#include <string.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <map>

namespace ryn::cli {

namespace {

void splitPath(const std::string &path, std::string &folder, std::string &name) {
    size_t slash = path.rfind('/');
    // `a.txt` gives folder "." and name `a.txt`; `/a` gives "/" and `a`; `/x/y.glsl` gives `/x`
    // and `y.glsl`.
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

FileWatcher::~FileWatcher() {
    if (inotify >= 0) close(inotify);
}

bool FileWatcher::watch(const std::vector<std::string> &paths, std::string &error) {
    // Non-blocking, so the read loop in takeChanges() ends when the queue is empty instead of
    // waiting; a later watch() reuses this descriptor.
    if (inotify < 0) inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify < 0) {
        error = std::string("couldn't watch files for changes: ") + strerror(errno);
        return false;
    }
    for (const std::string &path : paths) {
        std::string folder, name;
        splitPath(path, folder, name);
        // A folder added twice yields the same watch: inotify merges them.
        int folderWatch = inotify_add_watch(inotify, folder.c_str(),
                                            IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ATTRIB | IN_ONLYDIR);
        if (folderWatch < 0) {
            error = "couldn't watch " + folder + " for changes to " + path + ": " + strerror(errno);
            return false;
        }
        files.push_back({folderWatch, name, path});
    }
    return true;
}

std::set<std::string> FileWatcher::takeChanges() {
    std::set<std::string> changed;
    if (inotify < 0) return changed;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        ssize_t count = read(inotify, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        // Zero, or an error such as EAGAIN once nothing is left, ends the drain.
        if (count <= 0) break;
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= count;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            // Each event is followed by its name padded to `len` bytes, so the next event starts
            // after both.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // Events about the folder itself carry no name and can match no file.
            if (event->len == 0) continue;
            const std::string name = event->name;
            for (const Watched &file : files)
                if (file.folderWatch == event->wd && file.name == name) changed.insert(file.path);
        }
    }
    return changed;
}

}  // namespace ryn::cli
