/*
 * Looks up the OpenGL device and context functions by name across the whole process when called,
 * so a composition without OpenGL still runs: each helper then does nothing, returns false, or
 * reports withoutGl.
 */
#include "RynRuntimeGpuOption.h"

#include <dlfcn.h>
#include <stdio.h>

#include "RynRuntimeOptions.h"

namespace ryn {

namespace {

using ChooseFunction = int (*)(long index, char *message, size_t size);
using PrintFunction = int (*)(void);

const char *const withoutGl = "this composition doesn't render with OpenGL, so it has no GPU to choose";

}  // namespace

std::string chooseGpuOption(const char *text) {
    long index = 0;
    if (!parseWholeDecimal(text, 1023, index))
        return std::string("--ryn-gpu=") + text + " isn't a device number (from 0; --ryn-list-gpus lists them)";
    auto choose = reinterpret_cast<ChooseFunction>(dlsym(RTLD_DEFAULT, "RynGlDevices__choose"));
    if (!choose) return withoutGl;
    char message[1024] = "";
    // An empty string means the device was chosen; when choose returns 0, the message it wrote
    // into the buffer becomes the error.
    return choose(index, message, sizeof message) ? "" : message;
}

void prepareGpuInBackground() {
    auto prepare = reinterpret_cast<void (*)(void)>(dlsym(RTLD_DEFAULT, "RynGlContext_prepareInBackground"));
    if (prepare) prepare();
}

void finishGpuPreparation() {
    auto finish = reinterpret_cast<void (*)(void)>(dlsym(RTLD_DEFAULT, "RynGlContext_finishPreparation"));
    if (finish) finish();
}

bool finishGpuForExit() {
    auto finish = reinterpret_cast<void (*)(void)>(dlsym(RTLD_DEFAULT, "RynGlContext_finishForExit"));
    // False tells the caller that no OpenGL context needed finishing.
    if (!finish) return false;
    finish();
    return true;
}

int printGpus() {
    auto print = reinterpret_cast<PrintFunction>(dlsym(RTLD_DEFAULT, "RynGlDevices__print"));
    if (!print) {
        fprintf(stderr, "%s\n", withoutGl);
        return 1;
    }
    // Returns an exit status: 0 when the list was printed, 1 otherwise.
    return print() ? 0 : 1;
}

}  // namespace ryn
