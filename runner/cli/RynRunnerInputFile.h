/**
 * Files the runner reads from a path the user gave (shaders; later channel images): only a regular file of bounded
 * size is read. The file is opened without blocking (a FIFO can't hold the runner up) and checked through the open
 * descriptor, so what is read is what was checked; the read stops at the bound even if the file grows meanwhile.
 */
#pragma once

#include <stddef.h>

#include <string>

namespace ryn::cli {

/// Reads the regular file at `path` into `contents` (replaced). `what` names it for messages ("the shader file");
/// `limit` is the most bytes accepted, `limitText` says it for people ("1 MB"). False, with `error` set, when the
/// file can't be opened, isn't a regular file, is larger than `limit` or can't be read. Thread-safe.
bool readUserFile(const std::string &path, const std::string &what, size_t limit, const std::string &limitText,
                  std::string &contents, std::string &error);

}  // namespace ryn::cli
