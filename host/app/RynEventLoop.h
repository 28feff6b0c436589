/**
 * The main thread's event loop: it runs the work submitted to the main dispatch queue, returns when asked to
 * break, and turns SIGINT and SIGTERM into a request to stop the composition.
 *
 * RynEventLoop_processEvent belongs to the main thread; every other function may be called from any thread.
 */
#pragma once

#include <stdbool.h>

#include "RynDispatch.h"

#ifdef __cplusplus
extern "C" {
#endif

/// Mode 0: waits until the main queue has work or RynEventLoop_break is called, runs what is pending and
/// returns. Mode 1: runs what is pending and returns without waiting. Other modes are treated as mode 1.
void RynEventLoop_processEvent(int mode);
/// Makes the current mode-0 call return, or the next one if none is waiting now.
void RynEventLoop_break(void);

/// Makes SIGINT and SIGTERM call the termination-request handler (or, while none is set, break the loop).
/// The handler runs on a watcher thread, never inside the signal handler. Installing twice does nothing more.
void RynEventLoop_installSignalHandlers(void);
/// Sets what SIGINT and SIGTERM do from now on (the runtime's stop request); null restores breaking the loop.
void RynEventLoop_setTerminationRequestHandler(void (*handler)(void));

/// Does nothing: there is no App Nap here.
void RynEventLoop_disableAppNap(void);
/// Whether the host application permits force-quitting now: always true.
bool RynEventLoop_mayBeTerminated(void);
/// The attribute for serial queues that run user-facing work.
RynDispatchQueueAttribute RynEventLoop_getDispatchInteractiveAttribute(void);

#ifdef __cplusplus
}
#endif
