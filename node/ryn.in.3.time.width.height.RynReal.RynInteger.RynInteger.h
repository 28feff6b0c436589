/**
 * The published-input node: hands the three published inputs (time, width, height) to the graph.
 *
 * Ports: 0 refresh; 1 time; 2 width; 3 height (doors); 4 timeOut; 5 widthOut; 6 heightOut. Stateless.
 */
#pragma once

#include <stdbool.h>

#include "RynInteger.h"
#include "RynReal.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const char *const ryn_in_3_time_width_height_RynReal_RynInteger_RynInteger__moduleDetails;
/// The parameter declarations, in port order, ending with a null entry.
extern const char *const ryn_in_3_time_width_height_RynReal_RynInteger_RynInteger__declarations[];

/// Copies each input that has an event to its output and fires that output; the others stay untouched.
void ryn_in_3_time_width_height_RynReal_RynInteger_RynInteger__nodeEvent(RynReal time, bool timeEvent, RynInteger width,
                                                                         bool widthEvent, RynInteger height,
                                                                         bool heightEvent, RynReal *timeOut,
                                                                         bool *timeOutEvent, RynInteger *widthOut,
                                                                         bool *widthOutEvent, RynInteger *heightOut,
                                                                         bool *heightOutEvent);

#ifdef __cplusplus
}
#endif
