/**
 * Watches the files the preview reads (the shader, channel pictures) for saves, with inotify. It watches each file's
 * folder rather than the file, because editors often save by writing a new file and renaming it over the old one,
 * which a watch on the old file would miss.
 *
 * Not thread-safe: one thread at a time (the preview's driver).
 */
#pragma once

#include <set>
#include <string>
#include <vector>

namespace ryn::cli {

class FileWatcher {
public:
    FileWatcher() = default;
    ~FileWatcher();
    FileWatcher(const FileWatcher &) = delete;
    FileWatcher &operator=(const FileWatcher &) = delete;

    /// Watches `paths` (their folders must exist); false, with `error` set, when inotify refuses.
    bool watch(const std::vector<std::string> &paths, std::string &error);
    /// Readable (for poll) when something in a watched folder has changed; -1 before watch().
    int descriptor() const { return inotify; }
    /// Reads what has happened and returns the watched paths (as given to watch()) that were written, created,
    /// renamed into place or changed their attributes. Never blocks.
    std::set<std::string> takeChanges();

private:
    struct Watched {
        int folderWatch;
        std::string name;  ///< the file's name in its folder
        std::string path;  ///< as given
    };
    int inotify = -1;
    std::vector<Watched> files;
};

}  // namespace ryn::cli
