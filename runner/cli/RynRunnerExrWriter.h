/**
 * Writes frames as OpenEXR files (libopenexr): channels R, G, B and A of 16-bit half or 32-bit float, with the linear
 * values the shader produced (float frames carry them unclamped), colours premultiplied by alpha as OpenEXR expects,
 * rows top first, ZIP-compressed. Only a regular file is replaced and a file appears
 * under its name once complete (see OutputFile).
 *
 * libopenexr is the module ryn-runner-exr.so (RynRunnerModules.h), loaded by the first call.
 *
 * Each call stands alone; calls may come from any thread.
 */
#pragma once

#include <string>

#include "RynRunnerOutputFile.h"
#include "RynRunnerPixels.h"

namespace ryn::cli {

/// Loads the encoder's module, so that a render can refuse to start without it. False, with `error` set, when it can't.
bool prepareExrEncoder(std::string &error);

/// Encodes `frame` (float or 16-bit RGBA, premultiplied) into `file`, opened and not yet committed, with half channels,
/// or float ones when `asFloat`: the caller commits or abandons it. False, with `error` set, on failure.
bool encodeExr(OutputFile &file, const RgbaFrame &frame, bool asFloat, std::string &error);

}  // namespace ryn::cli
