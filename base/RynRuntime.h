/**
 * Process entry of the composition executable and the small exported C entry points through which node classes
 * and host libraries reach the process's runtime state.
 *
 * rynInit and rynInitInProcess run on the main thread; the other entry points may be called from any thread. The
 * entry points that take a composition state use its runtime state, or the process's one when the state is null;
 * without either they do nothing (rynGetRunnerPid then returns -1 and rynGetWorkingDirectory the current
 * directory).
 */
#pragma once

#include <stdbool.h>
#include <sys/types.h>

#include "RynCompositionState.h"

#ifdef __cplusplus
class RynRuntimeState;
extern "C" {
#else
typedef struct RynRuntimeState RynRuntimeState;
#endif

/// The process's runtime state (a RynRuntimeState), set by rynInitInProcess; the compiled composition builds its
/// composition states from it.
extern void *rynRuntimeState;

/// Parses the command line; answers --help and --ryn-licenses by printing and exiting with status 0; otherwise
/// starts the composition in this process.
void rynInit(int argc, char **argv);
/// Starts a composition in this process. A null `zmqContext` makes the runtime its own; an empty
/// `workingDirectory` means the current directory; a null `previousRuntimeState` makes a new runtime state (a
/// reload passes the old one). Failures are logged and leave the composition unstarted.
void rynInitInProcess(void *zmqContext, const char *controlUrl, const char *telemetryUrl, bool startPaused,
                      pid_t runnerPid, int runnerPipe, bool continueIfRunnerDies, const char *workingDirectory,
                      void *executableHandle, RynRuntimeState *previousRuntimeState, bool initApp);
/// Finalises the process's runtime state and returns it (the caller may destroy it with rynFiniRuntimeState).
RynRuntimeState *rynFini(void);
/// Destroys a runtime state and its persistent state; null is ignored.
void rynFiniRuntimeState(RynRuntimeState *runtimeState);

/// Returns a new text that the caller frees.
char *rynGetWorkingDirectory(RynCompositionState *compositionState);
pid_t rynGetRunnerPid(RynCompositionState *compositionState);
void rynStopComposition(RynCompositionState *compositionState);
void rynAddCompositionFiniCallback(RynCompositionState *compositionState, void (*callback)(void));
void rynDisableTermination(RynCompositionState *compositionState);
void rynEnableTermination(RynCompositionState *compositionState);
/// Whether the process's composition has stopped (true when none was ever started).
bool rynIsCurrentCompositionStopped(void);

#ifdef __cplusplus
}

namespace ryn {
/// Whether rynInitInProcess started a composition (false after --help-free start-up failures), for `main`.
bool hasStartedComposition();
/// Prints the licence listing of --ryn-licenses to standard output.
void printLicenses();
}  // namespace ryn
#endif
