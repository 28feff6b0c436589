/**
 * Files the runner writes for the user (frames, saved images; later videos, EXR files, logs). Only a regular file is
 * ever replaced: a device, FIFO, socket or folder at the name is refused. A symbolic link as the name's last part
 * is written through: the file it points to is replaced and the link stays. The link must point to a regular file
 * (links to links are followed); a link that points nowhere is refused, so a planted link can't make the runner
 * create a file somewhere else.
 *
 * A file appears under its name only once it is complete: it is written beside its target under a temporary name
 * of its own (NAME.XXXXXX.part, made with O_EXCL and O_NOFOLLOW, so nothing already there is opened) and renamed
 * over the target when done. An abandoned file is removed.
 */
#pragma once

#include <string>

namespace ryn::cli {

/// Whether a file may be written at `path`: nothing is there, or a regular file, or a link (through links) to a
/// regular file. `target`, when given, receives the path that writing replaces (`path`, or where its link points).
/// False, with `error` saying why, otherwise. Thread-safe.
bool checkOutputTarget(const std::string &path, std::string &error, std::string *target = nullptr);

/// A file being written, committed under its name or abandoned. One thread at a time may use an OutputFile.
class OutputFile {
public:
    OutputFile() = default;
    /// Abandons the file unless it was committed.
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    /// Checks `path` (see checkOutputTarget) and creates the temporary file beside its target, with the usual
    /// permissions (0666 less the umask). False, with `error` set, when either fails.
    bool open(const std::string &path, std::string &error);
    /// The open file to write to; the OutputFile keeps owning it (until commit or abandon).
    int descriptor() const { return fd; }
    /// Hands the descriptor to the caller (who closes it, for example through fclose), before commit. The
    /// temporary file stays the OutputFile's.
    int releaseDescriptor();
    /// Closes the file (if still held) and renames it over the target, after checking again that the target is a
    /// regular file or absent. False, with `error` set, when that fails; the temporary file is removed then.
    bool commit(std::string &error);
    /// Closes and removes the temporary file (if any).
    void abandon();

    /// The name given to open().
    const std::string &path() const { return requested; }
    /// The temporary file's name, empty when there is none.
    const std::string &temporaryPath() const { return temporary; }

private:
    std::string requested;
    std::string target;     ///< what the rename replaces
    std::string temporary;  ///< empty once committed or abandoned
    int fd = -1;
};

}  // namespace ryn::cli
