/**
 * Checks, before a render starts, that every frame's file may be written (see checkOutputTarget): a device, FIFO,
 * socket or folder at any frame's name stops the render before the composition starts.
 */
#pragma once

#include <string>

#include "RynRunnerOutputPattern.h"

namespace ryn::cli {

/// Checks the names of frames `first` to `last` of `pattern` (file numbers, from 1); false, with `error` naming the
/// lowest frame that can't be written, otherwise. Reads the folder once when all names share one (so a long render
/// costs no more than the folder's size), else looks at each name. Thread-safe.
bool checkFrameTargets(const OutputPattern &pattern, long first, long last, std::string &error);

}  // namespace ryn::cli
