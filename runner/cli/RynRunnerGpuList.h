/**
 * `ryn-runner render --gpu list`: the EGL devices the composition can render on, as the composition itself lists
 * them (`--ryn-list-gpus`), so that the numbers are those `--gpu N` chooses. Runs on the calling thread.
 */
#pragma once

#include <string>

namespace ryn::cli {

/// Prints the devices of composition `executable` on standard output, one a line ("0  software renderer").
/// Returns the exit status: exitSuccess, or exitFailure after printing why on standard error.
int printGpuList(const std::string &executable);

}  // namespace ryn::cli
