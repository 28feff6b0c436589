/**
 * The EGL devices a composition can render on (EGL_EXT_device_enumeration), and which one it uses.
 *
 * Devices are numbered in the order EGL lists them, from 0; Mesa's software renderer is a device too. Without a
 * choice the context is made on Mesa's surfaceless platform, as always; with one, on that device's display
 * (EGL_EXT_platform_device). The choice is made once, before the first GL block, from the composition's command
 * line (`--ryn-gpu N`, read by the runtime, which finds the C entry points below by name so that compositions
 * without GL need not link this library).
 *
 * All functions may be called from any thread.
 */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
#include <string>
#include <vector>

namespace ryn {

/// One EGL device as the user sees it.
struct GlDeviceDescription {
    int index = 0;
    std::string name;  ///< "software renderer (Mesa)", "/dev/dri/renderD128 (Mesa)", ...
    bool isSoftware = false;
};

/// The devices EGL lists; empty, with `error` set, when it can't list them.
std::vector<GlDeviceDescription> listGlDevices(std::string &error);

/// The device chosen with RynGlDevices__choose, or -1 for none (the surfaceless platform).
int chosenGlDevice();

/// The EGL display of device `index` (an EGLDisplay), not yet initialised; null with `error` set when there is no
/// such device.
void *glDeviceDisplay(int index, std::string &error);

}  // namespace ryn

extern "C" {
#endif

/// Chooses device `index` for the process's context. Returns 1; or 0 with a message of why not (an unknown index
/// names the devices there are) written into `message` (`size` bytes, NUL-terminated). Call before any GL block.
int RynGlDevices__choose(long index, char *message, size_t size);

/// Prints the devices on standard output, one a line ("0  software renderer (Mesa)"). Returns 1; or 0 with the
/// reason on standard error when EGL can't list them.
int RynGlDevices__print(void);

#ifdef __cplusplus
}
#endif
