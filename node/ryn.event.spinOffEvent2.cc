// Spin Off Event.
#include "ryn.event.spinOffEvent2.h"

#include "RynLog.h"

extern "C" const char *const ryn_event_spinOffEvent2__moduleDetails =
    "{ \"title\" : \"Spin Off Event\", "
    "\"keywords\" : [ \"scatter\", \"fork\", \"spawn\", \"thread\", \"multithread\", \"multicore\", \"parallel\", "
    "\"concurrent\", \"asynchronous\", \"background\" ], "
    "\"version\" : \"1.0.0\", "
    "\"node\" : { \"exampleCompositions\" : [ \"LoadImageAsynchronously.ryn\" ] } }";

extern "C" void ryn_event_spinOffEvent2__nodeEvent(bool fireEvent, void (*spunOff)(void)) {
    // Fires whatever the flag says: the node only executes when an event arrived (at fire or at refresh). The new
    // event runs on the trigger's own queue; the call only schedules it.
    RynAssert(spunOff);
    spunOff();
}
