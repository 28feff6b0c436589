// Change Speed.
#include "ryn.time.changeSpeed.h"

#include <cstdlib>

#include "RynHeap.h"
#include "RynLog.h"

extern "C" const char *const ryn_time_changeSpeed__moduleDetails =
    "{ \"title\" : \"Change Speed\", "
    "\"keywords\" : [ \"retime\", \"faster\", \"fast forward\", \"slower\", \"slow motion\", \"reverse\", "
    "\"backwards\", \"rewind\", \"multiply\", \"adjust\", \"accelerate\", \"decelerate\", \"speed up\", "
    "\"slow down\" ], "
    "\"version\" : \"1.0.0\", "
    "\"node\" : { \"exampleCompositions\" : [ \"ChangeSpeedWithMouse.ryn\" ] } }";

namespace {

using InstanceData = ryn_time_changeSpeed_instanceData;

}  // namespace

extern "C" {

// Returns a new zero-filled block (count 0) that the caller retains.
void *ryn_time_changeSpeed__nodeInstanceInit(void) {
    auto *context = static_cast<InstanceData *>(calloc(1, sizeof(InstanceData)));
    RynAssert(context);
    RynRegisterF(context, free, "ryn.time.changeSpeed", 31, "nodeInstanceInit", "context");
    return context;
}

void ryn_time_changeSpeed__nodeInstanceEvent(void **instanceData, RynReal time, bool timeEvent, RynReal speed,
                                             bool speedEvent, bool resetEvent, RynReal *changedTime,
                                             bool *changedTimeEvent) {
    RynAssert(instanceData && *instanceData);
    auto *context = static_cast<InstanceData *>(*instanceData);
    // A reset together with a time applies first, and leaves lastTime alone: the output restarts from 0 and grows
    // by the time elapsed since the previous time event.
    if (resetEvent) context->changedTime = 0;
    if (timeEvent) {
        // The speed scales only the time since the previous time event, so a new speed changes the rate without a
        // jump.
        context->changedTime += (time - context->lastTime) * speed;
        *changedTime = context->changedTime;
        *changedTimeEvent = true;
        context->lastTime = time;
    }
}

void ryn_time_changeSpeed__nodeInstanceFini(void **instanceData) {}

}  // extern "C"
