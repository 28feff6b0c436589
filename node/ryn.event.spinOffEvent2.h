/**
 * Spin Off Event: holds a trigger port through which a new event enters the composition.
 *
 * Ports: 0 refresh; 1 fire (event only); 2 spunOff (trigger). Stateless.
 */
#pragma once

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

extern const char *const ryn_event_spinOffEvent2__moduleDetails;

/// Calls `spunOff` once, whatever `fireEvent` says.
void ryn_event_spinOffEvent2__nodeEvent(bool fireEvent, void (*spunOff)(void));

#ifdef __cplusplus
}
#endif
