#include "RynRunnerModules.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "RynRunnerCompositionPath.h"

namespace ryn::cli {

namespace {

std::mutex loading;                     // guards `loaded`
std::map<std::string, void *> *loaded;  // handles by file name; never freed, as the modules are never closed

}  // namespace

std::string runnerModulePath(const std::string &fileName) {
    const std::string folder = executableFolder();
    return folder.empty() ? "" : folder + "/" + fileName;
}

void *loadRunnerModuleSymbol(const std::string &fileName, const char *symbol, std::string &error) {
    std::lock_guard<std::mutex> hold(loading);
    if (!loaded) loaded = new std::map<std::string, void *>;
    void *&module = (*loaded)[fileName];
    const std::string path = runnerModulePath(fileName);
    if (!module) {
        if (path.empty()) {
            error = "couldn't find " + fileName + ": this program's folder can't be read";
            return nullptr;
        }
        // Never closed: what it made (threads of libraries it uses among them) may live until the process ends.
        module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char *why = dlerror();
            error = "couldn't load " + path + ": " + (why ? why : "unknown error");
            return nullptr;
        }
    }
    void *address = dlsym(module, symbol);
    if (!address) error = "couldn't load " + path + ": it has no " + symbol;
    return address;
}

}  // namespace ryn::cli
