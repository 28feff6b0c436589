#include "RynRuntimeCompositionObject.h"

#include <dlfcn.h>

namespace ryn {

void *openCompositionObject() {
    // The object this function is in; the executable's name doesn't open it (dlopen knows it by no name), so that
    // one falls through to the program's handle.
    Dl_info found;
    if (dladdr(reinterpret_cast<void *>(&openCompositionObject), &found) && found.dli_fname && *found.dli_fname) {
        if (void *library = dlopen(found.dli_fname, RTLD_LAZY | RTLD_NOLOAD)) return library;
    }
    return dlopen(nullptr, RTLD_LAZY);
}

}  // namespace ryn
