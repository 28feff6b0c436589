/**
 * Change Speed: accumulates elapsed time scaled by a settable speed.
 *
 * Ports: 0 refresh; 1 time (RynReal, passing); 2 speed (RynReal, blocking); 3 reset (event only, blocking);
 * 4 changedTime (RynReal output with its own event).
 */
#pragma once

#include <stdbool.h>

#include "RynReal.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const char *const ryn_time_changeSpeed__moduleDetails;

/// The node's state, one heap block: the output so far and the time of the previous time event.
struct ryn_time_changeSpeed_instanceData {
    double changedTime;
    double lastTime;
};

/// Returns new zero-filled instance data registered with the heap facility (count 0); the caller retains it.
void *ryn_time_changeSpeed__nodeInstanceInit(void);
void ryn_time_changeSpeed__nodeInstanceEvent(void **instanceData, RynReal time, bool timeEvent, RynReal speed,
                                             bool speedEvent, bool resetEvent, RynReal *changedTime,
                                             bool *changedTimeEvent);
/// Does nothing: the instance data holds no heap values.
void ryn_time_changeSpeed__nodeInstanceFini(void **instanceData);

#ifdef __cplusplus
}
#endif
