/**
 * Private to the runtime: the composition's `--ryn-gpu N` and `--ryn-list-gpus`, and the GPU's early start. The GL
 * library keeps the EGL devices (host/gl/RynGlDevices.h); the runtime finds its entry points by name in the executable,
 * so a composition without GL links no GL. Call on the main thread while the composition starts.
 */
#pragma once

#include <string>

namespace ryn {

/// Chooses the EGL device `text` (a number from 0) for the composition's GL context. Returns the reason it can't
/// (an unknown number names the devices there are), or "" when it is chosen.
std::string chooseGpuOption(const char *text);

/// Starts creating the composition's GL context on a thread of its own (RynGlContext_prepareInBackground), once the
/// device is chosen, so that EGL's start-up (tens of milliseconds) runs beside the rest of the composition's and
/// the runner's; nothing for a composition without GL.
void prepareGpuInBackground();
/// Waits until that creation has ended: EGL's exit-time clean-up mustn't run beside its start-up. Call before the
/// process exits; nothing for a composition without GL. Any thread.
void finishGpuPreparation();

/// Ends the GL side of a composition that has stopped (RynGlContext_finishForExit): waits for the GPU's preparation
/// and unlinks the shared-surface segments the process made. True when the process may then end without its
/// exit-time clean-up; false for a composition without GL, which has nothing to spare. Main thread.
bool finishGpuForExit();

/// Prints the EGL devices on standard output, one a line; returns the process's exit status (0, or 1 after saying
/// why on standard error).
int printGpus();

}  // namespace ryn
