/**
 * The runner's optional encoders live in modules of their own beside the ryn-runner executable, loaded the first time
 * a run needs one: ryn-runner-video.so (the FFmpeg libraries, some 110 shared libraries) and ryn-runner-exr.so
 * (OpenEXR). Linked into the executable, their libraries cost every run their loading before main (about 25 ms and
 * 1.2 ms), a one-frame PNG as much as a video.
 *
 * Thread-safe. A loaded module stays for the process's life.
 */
#pragma once

#include <string>

namespace ryn::cli {

/// Where the module `fileName` is looked for: the executable's folder. Empty when that can't be read.
std::string runnerModulePath(const std::string &fileName);

/// The address of `symbol` (C linkage) in the module `fileName`, loaded the first time; null, with `error` saying why,
/// when the module can't be loaded or lacks the symbol (every call says so again).
void *loadRunnerModuleSymbol(const std::string &fileName, const char *symbol, std::string &error);

}  // namespace ryn::cli
