/**
 * Telemetry: what the composition tells its runner without being asked. The numbered message kinds (part of the
 * wire protocol, docs/protocol.md: never renumber them) and the C entry points through which the compiled
 * composition and node code report. Each entry point takes the caller's composition state, finds the runtime's
 * telemetry publisher through it and passes the state's composition identifier as the message's composition
 * identifier; a null state, or a runtime without a publisher, sends nothing.
 *
 * All entry points may be called from any thread.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "RynCompositionState.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    RynTelemetryStats = 0,                        ///< u64 user CPU µs, u64 system CPU µs
    RynTelemetryNodeExecutionStarted = 1,         ///< cid, node
    RynTelemetryNodeExecutionFinished = 2,        ///< cid, node
    RynTelemetryInputPortsUpdated = 3,            ///< cid, port, bool event, bool data, summary
    RynTelemetryOutputPortsUpdated = 4,           ///< cid, port, bool event, bool data, summary
    RynTelemetryPublishedOutputPortsUpdated = 5,  ///< published output name, bool data, summary
    RynTelemetryEventFinished = 6,                ///< no parts
    RynTelemetryEventDropped = 7,                 ///< cid, trigger port
    RynTelemetryError = 8,                        ///< message
    RynTelemetryStopRequested = 9,                ///< no parts
} RynTelemetry;

void rynSendNodeExecutionStarted(RynCompositionState *compositionState, const char *nodeIdentifier);
void rynSendNodeExecutionFinished(RynCompositionState *compositionState, const char *nodeIdentifier);
/// `summary` may be null; it is sent only to runners that asked for port data.
void rynSendInputPortsUpdated(RynCompositionState *compositionState, const char *portIdentifier, bool receivedEvent,
                              bool receivedData, const char *summary);
void rynSendOutputPortsUpdated(RynCompositionState *compositionState, const char *portIdentifier, bool sentEvent,
                               bool sentData, const char *summary);
void rynSendPublishedOutputPortsUpdated(RynCompositionState *compositionState, const char *portName, bool sentData,
                                        const char *summary);
/// Reports the event finished in the state's composition; the runner hears of it when the composition has become
/// idle.
void rynSendEventFinished(RynCompositionState *compositionState, uint64_t eventId);
void rynSendEventDropped(RynCompositionState *compositionState, const char *portIdentifier);
void rynSendError(RynCompositionState *compositionState, const char *message);
/// Whether the runner wants the port's data (so that the caller computes a summary at all).
bool rynShouldSendPortDataTelemetry(RynCompositionState *compositionState, const char *portIdentifier);
/// Returns a new text that the caller frees, or null: the port's value in its JSON (or interprocess) form.
char *rynGetInputPortString(RynCompositionState *compositionState, const char *portIdentifier, bool isInterprocess);
/// Returns a new text that the caller frees, or null.
char *rynGetOutputPortString(RynCompositionState *compositionState, const char *portIdentifier, bool isInterprocess);

#ifdef __cplusplus
}
#endif
