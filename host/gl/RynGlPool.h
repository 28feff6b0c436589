/**
 * The GL buffer pool: array and element-array buffers recycled by kind and size, with reference counts;
 * and the count of GPU memory the pools have allocated. Free buffers are kept within RynGlIdleLimits (by default 8
 * of one kind and size, 64 and 16 MiB in all, idle for 5 seconds at most).
 *
 * All functions may be called from any thread. RynGlPool_use makes GL calls and must run inside a
 * RynGlContext_perform block; the release may come from anywhere (buffers the pool doesn't keep are
 * deleted in a block of its own).
 */
#pragma once

#include "RynGl.h"
#include "RynGlContext.h"
#include "RynGlIdleLimits.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    RynGlPool_ArrayBuffer = 0,         ///< GL_ARRAY_BUFFER
    RynGlPool_ElementArrayBuffer = 1,  ///< GL_ELEMENT_ARRAY_BUFFER
} RynGlPool_BufferKind;

/// Returns a buffer of the kind with storage of exactly `size` bytes (contents undefined), recycled or new;
/// 0 on failure. Its count is 0: the caller retains it, and the last release returns it to the pool.
/// The buffer bindings are as they were before the call.
GLuint RynGlPool_use(RynGlContext context, RynGlPool_BufferKind kind, unsigned long size);

/// Count + 1. The source location names the caller in diagnostics.
void RynGlPool_retainF(GLuint name, const char *file, unsigned int line, const char *function);

/// Count − 1; at 0 the buffer returns to the pool as a buffer of that kind and size. Releasing a buffer
/// whose count is 0 is a broken invariant: it is logged with the source location and aborts.
void RynGlPool_releaseF(RynGlPool_BufferKind kind, unsigned long size, GLuint name, const char *file, unsigned int line,
                        const char *function);

/// Adds `bytes` to the count of GPU memory allocated (bookkeeping only; logged with debug logging on).
void RynGlPool_logVRAMAllocated(unsigned long bytes);

/// The running total of RynGlPool_logVRAMAllocated (for tests and diagnostics).
unsigned long long RynGlPool_getVRAMAllocated(void);

/// The count of buffer `name` (0 when not retained). For tests and diagnostics.
unsigned long RynGlPool_getRetainCount(GLuint name);

/// How many buffers the pool holds for reuse now, and their bytes (for tests and diagnostics).
unsigned long RynGlPool_countHeld(void);
unsigned long long RynGlPool_getHeldBytes(void);

/// For tests and benchmarks: the limits on free buffers; setting them releases what they no longer allow.
RynGlIdleLimits RynGlPool__getIdleLimits(void);
void RynGlPool__setIdleLimits(RynGlIdleLimits limits);

#ifdef __cplusplus
}
#endif

#define RynGlPool_retain(name) RynGlPool_retainF(name, __FILE__, __LINE__, __func__)
#define RynGlPool_release(kind, size, name) RynGlPool_releaseF(kind, size, name, __FILE__, __LINE__, __func__)
