/**
 * The process's one OpenGL context and the only way to use it.
 *
 * One desktop-OpenGL compatibility context (GLSL 1.20) on Mesa's surfaceless EGL platform, created at
 * the first RynGlContext_perform. There is no window surface: drawing goes into framebuffer objects.
 *
 * RynGlContext_perform runs a block synchronously with that context current on the calling thread and
 * releases it afterwards, so a block may come from any thread; blocks run one at a time. A perform
 * issued from inside a block on the same thread runs inline (the context is already current). Every
 * block receives the same context, so container objects (framebuffers, vertex arrays) made in one
 * block are valid in the next.
 *
 * All functions may be called from any thread. Don't wait inside a block for another thread that
 * itself needs a block: that deadlocks.
 */
#pragma once

#include <stdbool.h>

#include "RynGl.h"

#ifdef __cplusplus
#include <functional>
extern "C" {
#endif

/// The shared context, as handed to blocks. Opaque; compare and use as a map key only.
typedef struct RynGlContextObject *RynGlContext;

typedef void (*RynGlContextFunction)(RynGlContext context, void *userContext);

/// Runs `function(context, userContext)` with the shared context current, one block at a time, and
/// returns after it. If no context can be created the function doesn't run (logged once).
void RynGlContext_performF(void *userContext, RynGlContextFunction function);

/// Starts creating the shared context on a thread of its own and returns at once, so that the first block finds it
/// made: starting EGL (loading and starting the driver) takes tens of milliseconds, which a program can spend on
/// other start-up work meanwhile. Only the first call starts anything. A block that comes before the context is made
/// waits for it. Call it after choosing the device (RynGlDevices.h).
void RynGlContext_prepareInBackground(void);

/// Waits until the creation that RynGlContext_prepareInBackground started has ended (returns at once when none was
/// started). A program that prepared must call it before it exits: EGL's exit-time clean-up must not run beside its
/// start-up (a composition stopped as it starts would crash or hang in it).
void RynGlContext_finishPreparation(void);

/// For a process whose composition has stopped (its nodes' fini has run) and that is about to end: waits as
/// RynGlContext_finishPreparation does, then unlinks every shared-surface segment the process made
/// (RynIoSurfacePool_fini; those still handed out are destroyed when given back). The process may then end without
/// its exit-time clean-up (flushing its standard streams and calling _exit), which spares it Mesa's and LLVM's
/// exit-time destructors, a few milliseconds of work that the process's end does anyway.
void RynGlContext_finishForExit(void);

/// True for a 3.2 core-profile context. Ours is a compatibility context: always false.
bool RynGlContext_isOpenGL32Core(RynGlContext context);

/// Whether the calling thread is inside a RynGlContext_perform block.
bool RynGlContext_isPerformingOnThisThread(void);

/// Logs every pending GL error with the caller's source location. Call inside a block after a failure.
void RynGlContext__logErrors(const char *file, unsigned int line, const char *function);

#ifdef __cplusplus
}

/// C++ form of RynGlContext_performF. Exceptions thrown by the block propagate after the context is
/// released.
void RynGlContext_perform(const std::function<void(RynGlContext context)> &block);
#endif

#define _RGL() RynGlContext__logErrors(__FILE__, __LINE__, __func__)
