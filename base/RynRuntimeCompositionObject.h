/**
 * This file is private to base/: where the composition's entry points are looked up by name. They are in the object
 * the runtime is linked into: the `ryn-composition` launcher loads that as a library of its own, locally (so that a
 * handle to the program doesn't reach it); a program linked with the runtime has it in the executable.
 *
 * Thread-safe.
 */
#pragma once

namespace ryn {

/// A new handle (the caller closes it with dlclose) to the object holding the runtime and the composition: the
/// library when one holds them, else the executable. Null, with dlerror() saying why, when neither can be opened.
void *openCompositionObject();

}  // namespace ryn
