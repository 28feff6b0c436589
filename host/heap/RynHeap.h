/**
 * Reference-counting heap: blocks registered with a deallocator are freed when the last holder releases
 * them. A registered block starts with count 0 and every holder retains it.
 *
 * All functions are thread-safe; retain and release of distinct blocks scale across threads.
 */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*RynDeallocator)(void *pointer);

/// Tracks `pointer` with count 0; `deallocator` runs once, when a release brings the count back to 0.
/// The labels (any may be null) only name the block in diagnostics; they must outlive the block.
/// Registering a pointer that is already registered is a broken invariant and aborts.
void RynRegisterF(void *pointer, RynDeallocator deallocator, const char *file, unsigned int line, const char *function,
                  const char *pointerName);
/// Tracks `pointer` as never to be freed: retain and release have no effect on it.
void RynRegisterSingletonF(void *pointer, const char *file, unsigned int line, const char *function,
                           const char *pointerName);
/// Count + 1. Null and unregistered pointers are ignored. Returns the pointer.
void *RynRetain(const void *pointer);
/// Count - 1; at 0 the deallocator runs and the block is forgotten. Null and unregistered pointers are
/// ignored. Releasing a registered block whose count is already 0 is a broken invariant and aborts.
void RynRelease(const void *pointer);
/// Logs every block still registered (singletons excepted), with its labels and count.
void RynHeap_report(void);
/// How many blocks are registered now, singletons excepted (for tests and diagnostics).
unsigned long RynHeap_countRegistered(void);

#define RynRegister(pointer, deallocator) RynRegisterF(pointer, deallocator, __FILE__, __LINE__, __func__, #pointer)
#define RynRegisterSingleton(pointer) RynRegisterSingletonF(pointer, __FILE__, __LINE__, __func__, #pointer)

#ifdef __cplusplus
}
#endif
