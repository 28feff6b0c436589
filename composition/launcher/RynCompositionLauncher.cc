// The `ryn-composition` executable: a launcher that loads the composition and its runtime from the library beside it
// (ryn-composition-runtime.so) and runs it.
//
// Why not one executable: when EGL starts, the GPU driver it loads (Mesa and LLVM) binds its symbols, and every
// look-up searches the program's global scope first: the executable and each library it was linked with. Linked into
// the executable, the runtime's libraries (ZeroMQ and its dependencies, ICU, json-c) were fifteen objects more in
// that scope: 469,000 checks of an object for a symbol in a one-frame run, 1.5-2 ms of every start. Loaded locally
// from here, they stay out of it, and the driver's look-ups search this launcher and the C library before the
// driver's own objects (153,000 checks). So this file uses no C++ library.
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

const char runtimeFileName[] = "ryn-composition-runtime.so";

/// Writes the runtime library's path (this executable's folder, then its name) into `path`; false when this
/// executable's path can't be read or is too long.
bool findRuntimeLibrary(char (&path)[PATH_MAX]) {
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return false;
    path[length] = '\0';
    char *lastSlash = strrchr(path, '/');
    if (!lastSlash) return false;
    const size_t folderLength = static_cast<size_t>(lastSlash - path) + 1;
    if (folderLength + sizeof runtimeFileName > sizeof path) return false;
    memcpy(lastSlash + 1, runtimeFileName, sizeof runtimeFileName);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    const char *self = argc > 0 ? argv[0] : "ryn-composition";
    char path[PATH_MAX];
    if (!findRuntimeLibrary(path)) {
        fprintf(stderr, "%s: couldn't find %s: this program's folder can't be read\n", self, runtimeFileName);
        return 1;
    }
    // Locally: see above. Never closed: the process ends with it.
    void *runtime = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
    if (!runtime) {
        const char *why = dlerror();
        fprintf(stderr, "%s: couldn't load %s: %s\n", self, path, why ? why : "unknown error");
        return 1;
    }
    using CompositionMain = int (*)(int, char **);
    auto run = reinterpret_cast<CompositionMain>(dlsym(runtime, "rynCompositionMain"));
    if (!run) {
        fprintf(stderr, "%s: couldn't load %s: it has no rynCompositionMain\n", self, path);
        return 1;
    }
    return run(argc, argv);
}
