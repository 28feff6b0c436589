#include <dlfcn.h>

#include <mutex>

#include "RynRunnerCompositionPath.h"
#include "RynRunnerVideoCodec.h"

namespace ryn::cli {

namespace {

std::mutex loading;                        // guards `entryPoint`
OpenVideoCodecSession entryPoint = nullptr;  // once loaded, the module stays for the process's life

}  // namespace

std::string videoCodecModulePath() {
    const std::string folder = executableFolder();
    return folder.empty() ? "" : folder + "/ryn-runner-video.so";
}

OpenVideoCodecSession loadVideoCodecModule(std::string &error) {
    std::lock_guard<std::mutex> hold(loading);
    if (entryPoint) return entryPoint;
    const std::string path = videoCodecModulePath();
    if (path.empty()) {
        error = "couldn't find the video encoder: this program's folder can't be read";
        return nullptr;
    }
    // Never closed: sessions and libav's own threads may use it until the process ends.
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char *why = dlerror();
        error = "couldn't load the video encoder " + path + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    void *symbol = dlsym(module, RYN_RUNNER_VIDEO_OPEN_SYMBOL);
    if (!symbol) {
        error = "couldn't load the video encoder " + path + ": it has no " RYN_RUNNER_VIDEO_OPEN_SYMBOL;
        dlclose(module);
        return nullptr;
    }
    entryPoint = reinterpret_cast<OpenVideoCodecSession>(symbol);
    return entryPoint;
}

}  // namespace ryn::cli
