/**
 * Writes frames as PNG files (8-bit RGBA) with libpng. A file appears under its name only once it is complete: it
 * is written beside it as NAME.part and renamed, so an interrupted run never leaves a truncated frame.
 *
 * Each call stands alone; calls may come from any thread.
 */
#pragma once

#include <string>

#include "RynRunnerPixels.h"

namespace ryn::cli {

/// Writes `frame` to `path`, creating missing parent folders; false, with `error` set, on failure.
bool writePng(const std::string &path, const RgbaFrame &frame, std::string &error);

/// Creates the folders leading to `path` (not `path` itself); false, with `error` set, on failure.
bool createParentFolders(const std::string &path, std::string &error);

}  // namespace ryn::cli
