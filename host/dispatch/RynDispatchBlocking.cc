/*
 * Forwards the C blocking hooks to the worker pool's static willBlock and didUnblock.
 */
#include "RynDispatchBlocking.h"

#include "WorkerPool.h"

// A pool thread stops counting as active, so another thread can start.
void RynDispatch_willBlock(void) {
    ryn::WorkerPool::willBlock();
}

void RynDispatch_didUnblock(void) {
    ryn::WorkerPool::didUnblock();
}
