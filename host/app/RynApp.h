/**
 * Process facts the host libraries read: the main thread, and where the licence texts of our
 * dependencies live.
 *
 * All functions are thread-safe.
 */
#pragma once

#include <pthread.h>

#ifdef __cplusplus
extern "C" {
#endif

/// The main thread; the executable sets it before `main` runs (zero until then).
extern pthread_t RynApp_mainThread;

/// Returns a new text the caller frees: the licence directory installed beside the executable
/// (`<exe dir>/../share/ryn/licenses`), else the build tree's copy (`<exe dir>/licenses`), else "".
char *RynApp_getRynFrameworkPath(void);
/// Returns a new text the caller frees: always "" (no runner framework exists here).
char *RynApp_getRynRunnerFrameworkPath(void);

#ifdef __cplusplus
}
#endif
