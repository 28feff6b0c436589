// The published-input node class: generated for the composition's three published inputs.
#include "ryn.in.3.time.width.height.RynReal.RynInteger.RynInteger.h"

extern "C" const char *const ryn_in_3_time_width_height_RynReal_RynInteger_RynInteger__moduleDetails = "{}";

// Per input: data, type, event, the event's details, the data's details. Per output: data, type, event, the event's
// details and, but for the last, the data's details.
extern "C" const char *const ryn_in_3_time_width_height_RynReal_RynInteger_RynInteger__declarations[] = {
    "rynInputData",
    "rynType:RynReal",
    "rynInputEvent",
    "rynDetails:{\"data\":\"time\",\"eventBlocking\":\"door\"}",
    "rynDetails:{}",
    "rynInputData",
    "rynType:RynInteger",
    "rynInputEvent",
    "rynDetails:{\"data\":\"width\",\"eventBlocking\":\"door\"}",
    "rynDetails:{}",
    "rynInputData",
    "rynType:RynInteger",
    "rynInputEvent",
    "rynDetails:{\"data\":\"height\",\"eventBlocking\":\"door\"}",
    "rynDetails:{}",
    "rynOutputData",
    "rynType:RynReal",
    "rynOutputEvent",
    "rynDetails:{\"data\":\"timeOut\"}",
    "rynDetails:{}",
    "rynOutputData",
    "rynType:RynInteger",
    "rynOutputEvent",
    "rynDetails:{\"data\":\"widthOut\"}",
    "rynDetails:{}",
    "rynOutputData",
    "rynType:RynInteger",
    "rynOutputEvent",
    "rynDetails:{\"data\":\"heightOut\"}",
    nullptr,
};

extern "C" void ryn_in_3_time_width_height_RynReal_RynInteger_RynInteger__nodeEvent(
    RynReal time, bool timeEvent, RynInteger width, bool widthEvent, RynInteger height, bool heightEvent,
    RynReal *timeOut, bool *timeOutEvent, RynInteger *widthOut, bool *widthOutEvent, RynInteger *heightOut,
    bool *heightOutEvent) {
    // Inputs without an event leave their outputs as they were.
    if (timeEvent) {
        *timeOutEvent = true;
        *timeOut = time;
    }
    if (widthEvent) {
        *widthOutEvent = true;
        *widthOut = width;
    }
    if (heightEvent) {
        *heightOutEvent = true;
        *heightOut = height;
    }
}
