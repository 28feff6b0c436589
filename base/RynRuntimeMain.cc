// The composition executable's `main`. Kept alone in this file so that only programs without a `main` of their
// own take it from the library. The `ryn-composition` launcher, which loads the runtime as a library, calls
// rynCompositionMain instead.
#include <pthread.h>
#include <stdio.h>
#include <unistd.h>

#include "RynApp.h"
#include "RynEventLoop.h"
#include "RynRuntime.h"
#include "RynRuntimeGpuOption.h"

namespace {

// Runs before `main`, on the main thread.
__attribute__((constructor)) void RynRuntimeMain_init(void) {
    RynApp_mainThread = pthread_self();
}

/// SIGINT and SIGTERM ask the composition to stop, as the composition itself would.
void stopOnSignal(void) {
    rynStopComposition(nullptr);
}

}  // namespace

/// The composition process's whole life: `main`'s body, named so that a launcher can find it in the runtime's library.
extern "C" int rynCompositionMain(int argc, char **argv) {
    rynInit(argc, argv);
    // Nothing started (the reason has been logged): nothing would ever end the main loop. The start may have failed
    // after EGL began starting, whose exit-time clean-up mustn't run beside it.
    if (!ryn::hasStartedComposition()) {
        ryn::finishGpuPreparation();
        return 1;
    }

    RynEventLoop_setTerminationRequestHandler(stopOnSignal);
    RynEventLoop_installSignalHandlers();
    RynEventLoop_disableAppNap();

    while (!rynIsCurrentCompositionStopped())
        RynEventLoop_processEvent(0);

    // The runtime state isn't destroyed: the process ends with it.
    rynFini();
    // The composition has stopped and its last telemetry has gone (rynFini ended the messaging): what must outlive
    // the process is its standard streams' text and no segment name. The GL libraries' exit-time destructors (Mesa's,
    // LLVM's) free only what the process's end frees anyway, and took a few milliseconds of every run.
    if (ryn::finishGpuForExit()) {
        fflush(nullptr);
        _exit(0);
    }
    // A composition stopped as it started may still be starting EGL, whose exit-time clean-up mustn't run beside it.
    ryn::finishGpuPreparation();
    return 0;
}

int main(int argc, char **argv) {
    return rynCompositionMain(argc, argv);
}
