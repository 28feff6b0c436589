/**
 * Writes frames as PNG files (RGBA, 8 or 16 bits a channel as the frame has them), encoded for speed (PngEncoder). A
 * file appears under its name only once it is complete (see OutputFile), so an interrupted run never leaves a truncated
 * frame, and only a regular file is replaced.
 *
 * Each call stands alone; calls may come from any thread.
 */
#pragma once

#include <string>

#include "RynRunnerOutputFile.h"
#include "RynRunnerPixels.h"

namespace ryn::cli {

/// Writes `frame` to `path`, creating missing parent folders; false, with `error` set, on failure.
bool writePng(const std::string &path, const RgbaFrame &frame, std::string &error);

/// Encodes `frame` into `file`, opened and not yet committed: the caller commits or abandons it. False, with
/// `error` set (naming the system's reason when a write failed), on failure.
bool encodePng(OutputFile &file, const RgbaFrame &frame, std::string &error);
/// The same at compression `level` (pngStoredCompression to pngSmallestCompression; encodePng's is
/// pngDefaultCompression).
bool encodePngAtLevel(OutputFile &file, const RgbaFrame &frame, int level, std::string &error);

/// Creates the folders leading to `path` (not `path` itself); false, with `error` set, on failure.
bool createParentFolders(const std::string &path, std::string &error);

}  // namespace ryn::cli
