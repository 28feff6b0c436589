/**
 * Waits the dispatch layer can't see. The worker pool keeps as many threads running as there are processors and
 * counts a thread that blocks in one of its own primitives (a semaphore, a group, a queue's sync) as not running;
 * a job that waits in anything else (a socket poll, a pipe, a sleep) looks busy, and queued work waits for the pool's
 * stall check (a millisecond) to get a thread. A job that waits so says so, and the pool starts or wakes another
 * thread at once.
 */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/// Before such a wait. On a thread outside the pool, nothing.
void RynDispatch_willBlock(void);
/// After it, on the same thread.
void RynDispatch_didUnblock(void);

#ifdef __cplusplus
}

/// RynDispatch_willBlock for as long as the object lives; on the thread that makes it.
class RynBlockingWait {
public:
    RynBlockingWait() { RynDispatch_willBlock(); }
    ~RynBlockingWait() { RynDispatch_didUnblock(); }
    RynBlockingWait(const RynBlockingWait &) = delete;
    RynBlockingWait &operator=(const RynBlockingWait &) = delete;
};
#endif
