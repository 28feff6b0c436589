/**
 * Removing the shared-surface segments that processes which have ended left behind (a sender killed with SIGKILL,
 * or one that lost power to its exit handlers). docs/shared-surfaces.md, "Lifetime", describes what is removed.
 *
 * May be called from any thread; makes no GL calls.
 */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Removes each /dev/shm/ryn-surface-XXXXXXXX that is a regular file (never following a link) owned by this user with
 * mode 0600, holds a valid surface header, and records a creator in this PID namespace that has provably ended: no
 * process has its ID any more, or the one that has it started at another time. Segments that record no creator, and
 * everything else, are left alone. Returns how many it removed (logged when any).
 */
unsigned long RynIoSurface_sweepOrphanedSegments(void);

#ifdef __cplusplus
}
#endif
