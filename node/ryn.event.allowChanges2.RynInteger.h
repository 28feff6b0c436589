/**
 * Allow Changes, specialised for RynInteger: lets a value through only when it differs from the previous one.
 *
 * Ports: 0 refresh; 1 value (RynInteger, door); 2 changedValue (RynInteger output with its own event).
 * Called by the composition's generated code under the node's claim, one event at a time.
 */
#pragma once

#include <stdbool.h>

#include "RynInteger.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const char *const ryn_event_allowChanges2_RynInteger__moduleDetails;

/// The node's state, one heap block. `lastValue` holds one retain once `isFirstEvent` is false.
struct ryn_event_allowChanges2_RynInteger_instanceData {
    bool isFirstEvent;
    RynInteger lastValue;
};

/// Returns new instance data registered with the heap facility (count 0); the caller retains it.
void *ryn_event_allowChanges2_RynInteger__nodeInstanceInit(void);
/// Writes `value` to `*changedValue` and sets `*changedValueEvent` on the first event and whenever it changed.
void ryn_event_allowChanges2_RynInteger__nodeInstanceEvent(void **instanceData, RynInteger value, bool valueEvent,
                                                           RynInteger *changedValue, bool *changedValueEvent);
/// Releases the remembered value; the caller still holds (and later releases) the instance data itself.
void ryn_event_allowChanges2_RynInteger__nodeInstanceFini(void **instanceData);

#ifdef __cplusplus
}
#endif
