/**
 * The run-time records of a running composition: one NodeContext per node (and one per composition, its
 * composition context) and one PortContext per port, with the C functions that the generated composition
 * code calls on them.
 *
 * Threads: creation and destruction run while no event flows (set-up, stop, a live-coding swap). The
 * accessors are called from trigger queues, chain workers and the control queue; a worker touches a node's
 * ports only while it holds the node's claim (its semaphore plus `claimingEventId`), which is what keeps
 * them consistent. `claimingEventId` itself is read and written atomically, because waiting workers of the
 * same event poll it without holding the semaphore. The executing-event list of a composition context has
 * its own lock: its four operations come from different threads.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "RynDispatch.h"

#ifdef __cplusplus
extern "C" {
#endif

/// The ordered list of events executing in a composition (opaque; private to RynNodeContext).
typedef struct RynExecutingEventList RynExecutingEventList;

typedef struct PortContext {
    bool event;                              ///< an event arrived at / was fired from the port in this execution
    void *data;                              ///< the value cell (malloc'd), or null for an event-only port
    bool dataRetained;                       ///< the cell was handed to another context: freeing leaves it alone
    RynDispatchQueue *triggerQueue;          ///< trigger ports only: the serial queue of the trigger's events
    RynDispatchSemaphore *triggerSemaphore;  ///< trigger ports only: count 1
    void *triggerFunction;                   ///< trigger ports only: the fire function, cast by its caller
} PortContext;

typedef struct NodeContext {
    PortContext **portContexts;                ///< indexed by port index; owned with every entry
    uint64_t portContextCount;                 ///< entries in portContexts
    void *instanceData;                        ///< stateful nodes: malloc'd cell holding the instance-data reference
    RynDispatchSemaphore *semaphore;           ///< count 1; claimed by the worker that executes the node
    uint64_t claimingEventId;                  ///< event holding the claim, 0 for none; accessed atomically
    RynDispatchGroup *executingGroup;          ///< composition contexts only
    RynExecutingEventList *executingEventIds;  ///< composition contexts only: oldest first, own lock
    bool *outputEvents;                        ///< composition contexts only: one flag per composition output
} NodeContext;

/// Returns a new port context that owns `data` (a malloc'd cell, or null). A trigger port also gets a serial
/// queue labelled `triggerQueueName` (copied) and a semaphore of count 1. Free it with rynFreePortContext.
PortContext *rynCreatePortContext(void *data, bool isTrigger, const char *triggerQueueName);
/// Returns a new node context with a semaphore of count 1; a composition context also gets an executing
/// group, an empty executing-event list and `outputEventCount` false flags; a stateful one a cell holding
/// null. Free it with rynFreeNodeContext.
NodeContext *rynCreateNodeContext(bool isStateful, bool isComposition, uint64_t outputEventCount);
/// The node context takes over `portContexts` (a malloc'd array) and every port context in it; no copy.
void rynSetNodeContextPortContexts(NodeContext *nodeContext, PortContext **portContexts, uint64_t count);
/// Frees the value cell unless retained, releases the trigger queue and semaphore, frees the record.
/// The value inside the cell is not released.
void rynFreePortContext(PortContext *portContext);
/// Frees the port contexts in index order, their array, the instance-data cell (not the instance data),
/// the executing-event list and the flags; releases the semaphore and group; frees the record.
void rynFreeNodeContext(NodeContext *nodeContext);

void rynSetPortContextEvent(PortContext *portContext, bool event);
bool rynGetPortContextEvent(PortContext *portContext);
/// Replaces the cell pointer; the previous cell is neither freed nor released (the caller has moved it).
void rynSetPortContextData(PortContext *portContext, void *data);
/// The value cell itself (still owned by the context), or null.
void *rynGetPortContextData(PortContext *portContext);
/// Marks the cell as handed over: rynFreePortContext will leave it allocated.
void rynRetainPortContextData(PortContext *portContext);
void rynSetPortContextTriggerFunction(PortContext *portContext, void *triggerFunction);
void *rynGetPortContextTriggerFunction(PortContext *portContext);
RynDispatchQueue *rynGetPortContextTriggerQueue(PortContext *portContext);
RynDispatchSemaphore *rynGetPortContextTriggerSemaphore(PortContext *portContext);

/// `portContexts[index]`; the index must be below the count (not checked).
PortContext *rynGetNodeContextPortContext(NodeContext *nodeContext, uint64_t index);
/// Frees the current instance-data cell (not the instance data it refers to) and takes over `instanceData`,
/// a malloc'd pointer-sized cell.
void rynSetNodeContextInstanceData(NodeContext *nodeContext, void *instanceData);
/// The instance-data cell (still owned by the context), or null for a stateless node.
void *rynGetNodeContextInstanceData(NodeContext *nodeContext);
RynDispatchSemaphore *rynGetNodeContextSemaphore(NodeContext *nodeContext);
void rynSetNodeContextClaimingEventId(NodeContext *nodeContext, uint64_t claimingEventId);
uint64_t rynGetNodeContextClaimingEventId(NodeContext *nodeContext);
RynDispatchGroup *rynGetNodeContextExecutingGroup(NodeContext *nodeContext);
void rynSetNodeContextOutputEvent(NodeContext *nodeContext, uint64_t index, bool event);
bool rynGetNodeContextOutputEvent(NodeContext *nodeContext, uint64_t index);
/// Clears the event flag of every port, in index order.
void rynResetNodeContextEvents(NodeContext *nodeContext);

/// Composition contexts only. Empties the list, then appends `eventId`.
void rynStartedExecutingEvent(NodeContext *compositionContext, uint64_t eventId);
/// Composition contexts only. Appends `eventId` unless the list is empty (an untracked spin-off).
void rynSpunOffExecutingEvent(NodeContext *compositionContext, uint64_t eventId);
/// Composition contexts only. Removes the oldest occurrence of `eventId`; true exactly when one was removed
/// and the list is now empty (the composition has become idle).
bool rynFinishedExecutingEvent(NodeContext *compositionContext, uint64_t eventId);
/// Composition contexts only. The oldest executing event, or 0 (no event) when none is executing.
uint64_t rynGetOneExecutingEvent(NodeContext *compositionContext);

#ifdef __cplusplus
}
#endif
