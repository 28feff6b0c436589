/*
 * Lists the EGL devices through EGL_EXT_device_enumeration, names each one for the user, records
 * which one the context should use and opens an EGL display on it. RynGlDevices__choose lists the
 * devices, checks the index against that list and stores it. When the context is made,
 * chosenGlDevice reads the index back and glDeviceDisplay lists the devices again and takes the
 * one at that position. So an index is a position in EGL's list, each time it is listed. The C
 * entry points report failure as 0 with a text, never by throwing.
 */
#include "RynGlDevices.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <stdio.h>
#include <string.h>

#include <atomic>

namespace ryn {

namespace {

/// The device the context is made on; -1 for the surfaceless platform. Set before the first GL block (by the
/// runtime, on the main thread while it starts) and read when the context is made.
std::atomic<int> chosenDevice{-1};

/// Lists more devices than any machine has.
const EGLint maximumDevices = 64;

// Matches whole names in a space-separated list: a hit counts only when the list's start or a
// space comes before it and a space or the end comes after it. Looking for "EGL_EXT_device_drm" in
// "EGL_EXT_device_drm_render_node" finds a hit followed by '_', rejects it and searches on from
// the next character. A null list has no names.
bool hasExtension(const char *list, const char *name) {
    if (!list) return false;
    const size_t length = strlen(name);
    for (const char *at = strstr(list, name); at; at = strstr(at + 1, name))
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
    return false;
}

/// EGL's devices; false with `error` set when EGL has no device enumeration.
bool queryDevices(std::vector<EGLDeviceEXT> &devices, std::string &error) {
    const char *client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto queryDevicesEXT = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    if (!hasExtension(client, "EGL_EXT_device_enumeration") || !queryDevicesEXT) {
        error = "EGL can't list its devices (no EGL_EXT_device_enumeration)";
        return false;
    }
    // There is room for maximumDevices handles. EGL writes at most that many and reports in count
    // how many it wrote, and the vector is then cut to that count.
    devices.resize(maximumDevices);
    EGLint count = 0;
    if (!queryDevicesEXT(maximumDevices, devices.data(), &count)) {
        error = "EGL couldn't list its devices: error 0x" + std::to_string(eglGetError());
        return false;
    }
    devices.resize(static_cast<size_t>(count < 0 ? 0 : count));
    return true;
}

// The name is the software label if the software flag is set. Otherwise it is the render-node
// file, then the primary DRM device file, then a fixed fallback. Each file is queried only when
// its extension is listed.
GlDeviceDescription describe(int index, EGLDeviceEXT device) {
    auto queryString = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    const char *extensions = queryString ? queryString(device, EGL_EXTENSIONS) : nullptr;
    GlDeviceDescription description;
    description.index = index;
    description.isSoftware = hasExtension(extensions, "EGL_MESA_device_software");
    const char *file = nullptr;
    if (queryString && hasExtension(extensions, "EGL_EXT_device_drm_render_node"))
        file = queryString(device, EGL_DRM_RENDER_NODE_FILE_EXT);
    if (!file && queryString && hasExtension(extensions, "EGL_EXT_device_drm"))
        file = queryString(device, EGL_DRM_DEVICE_FILE_EXT);
    description.name = description.isSoftware ? "software renderer" : file ? file : "device without a name";
    return description;
}

}  // namespace

// `error` is only written on failure and never cleared, so callers pass an empty string and test
// it afterwards.
std::vector<GlDeviceDescription> listGlDevices(std::string &error) {
    std::vector<EGLDeviceEXT> devices;
    std::vector<GlDeviceDescription> descriptions;
    if (!queryDevices(devices, error)) return descriptions;
    for (size_t i = 0; i < devices.size(); ++i)
        descriptions.push_back(describe(static_cast<int>(i), devices[i]));
    return descriptions;
}

int chosenGlDevice() {
    return chosenDevice.load();
}

// The display is not initialised here; create() calls eglInitialize on it.
void *glDeviceDisplay(int index, std::string &error) {
    std::vector<EGLDeviceEXT> devices;
    if (!queryDevices(devices, error)) return nullptr;
    if (index < 0 || static_cast<size_t>(index) >= devices.size()) {
        error = "there is no EGL device " + std::to_string(index);
        return nullptr;
    }
    const char *client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!hasExtension(client, "EGL_EXT_platform_device") || !getPlatformDisplay) {
        error = "EGL can't make a display on a device (no EGL_EXT_platform_device)";
        return nullptr;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[static_cast<size_t>(index)], nullptr);
    if (display == EGL_NO_DISPLAY) error = "EGL made no display on device " + std::to_string(index);
    return display == EGL_NO_DISPLAY ? nullptr : display;
}

}  // namespace ryn

namespace {

/// "0 software renderer, 1 /dev/dri/renderD128".
std::string summary(const std::vector<ryn::GlDeviceDescription> &devices) {
    std::string text;
    for (const ryn::GlDeviceDescription &device : devices)
        text += (text.empty() ? "" : ", ") + std::to_string(device.index) + " " + device.name;
    return text;
}

// Writes nothing for a null buffer or zero size. Otherwise snprintf cuts a long text to size - 1
// bytes and always terminates it.
void copyMessage(const std::string &text, char *message, size_t size) {
    if (!message || size == 0) return;
    snprintf(message, size, "%s", text.c_str());
}

}  // namespace

int RynGlDevices__choose(long index, char *message, size_t size) {
    try {
        std::string error;
        std::vector<ryn::GlDeviceDescription> devices = ryn::listGlDevices(error);
        if (!error.empty()) {
            copyMessage(error, message, size);
            return 0;
        }
        // Negative indices are rejected too. With one device and index 2, the message reads "there
        // is no GPU 2: this machine has 1 EGL device (0 software renderer); --ryn-list-gpus lists
        // them".
        if (index < 0 || static_cast<size_t>(index) >= devices.size()) {
            copyMessage("there is no GPU " + std::to_string(index) + ": this machine has " +
                            std::to_string(devices.size()) +
                            (devices.size() == 1 ? " EGL device (" : " EGL devices (") + summary(devices) +
                            "); --ryn-list-gpus lists them",
                        message, size);
            return 0;
        }
        // The index is stored only after the check, so a failed call keeps the earlier choice. It
        // is below the device count, at most 64, so it fits an int.
        ryn::chosenDevice.store(static_cast<int>(index));
        return 1;
    } catch (const std::exception &e) {
        copyMessage(e.what(), message, size);
        return 0;
    }
}

int RynGlDevices__print(void) {
    try {
        std::string error;
        std::vector<ryn::GlDeviceDescription> devices = ryn::listGlDevices(error);
        if (!error.empty()) {
            fprintf(stderr, "%s\n", error.c_str());
            return 0;
        }
        for (const ryn::GlDeviceDescription &device : devices)
            printf("%d  %s\n", device.index, device.name.c_str());
        // Flushed here so the list is written even if the process then ends through _exit, without
        // its exit-time clean-up.
        fflush(stdout);
        return 1;
    } catch (const std::exception &e) {
        fprintf(stderr, "%s\n", e.what());
        return 0;
    }
}
