// Allow Changes, specialised for RynInteger.
#include "ryn.event.allowChanges2.RynInteger.h"

#include <cstdlib>

#include "RynHeap.h"
#include "RynLog.h"

// Under RynInteger, the genericTypes entry lists the compatibleTypes that the node's generic port
// may take; this file implements the RynInteger form.
extern "C" const char *const ryn_event_allowChanges2_RynInteger__moduleDetails =
    "{ \"title\" : \"Allow Changes\", "
    "\"keywords\" : [ \"pulse\", \"watcher\", \"filter\", \"hold\", \"block\", \"prevent\", \"unchanged\", \"same\", "
    "\"duplicate\", \"pass\" ], "
    "\"version\" : \"2.0.0\", "
    "\"node\" : { \"exampleCompositions\" : [ ] }, "
    "\"genericTypes\" : { \"RynInteger\" : { \"compatibleTypes\" : [ "
    "\"RynBoolean\", \"RynColor\", \"RynImage\", \"RynInteger\", \"RynPoint2d\", \"RynPoint3d\", \"RynPoint4d\", "
    "\"RynReal\", \"RynScreen\", \"RynText\", \"RynArtNetInputDevice\", \"RynArtNetOutputDevice\", "
    "\"RynAudioInputDevice\", \"RynAudioOutputDevice\", \"RynAudioFrame\", \"RynData\", \"RynCoordinateUnit\", "
    "\"RynDistribution3d\", \"RynDragEvent\", \"RynGridType\", \"RynHidControl\", \"RynHidDevice\", "
    "\"RynImageFormat\", \"RynFont\", \"RynMidiController\", \"RynMidiInputDevice\", \"RynMidiNote\", "
    "\"RynMidiOutputDevice\", \"RynMidiPitchBend\", \"RynMultisample\", \"RynBaudRate\", \"RynParity\", "
    "\"RynOscInputDevice\", \"RynOscOutputDevice\", \"RynRange\", \"RynRectangle\", \"RynRelativeTime\", "
    "\"RynRoundingMethod\", \"RynSerialDevice\", \"RynVertexAttribute\", \"RynSyphonServerDescription\", "
    "\"RynTempoRange\", \"RynNumberFormat\", \"RynIconPosition\", \"RynMovieFormat\", \"RynVideoFrame\", "
    "\"RynVideoInputDevice\", \"RynTime\", \"RynTimeUnit\", \"RynTimeFormat\", \"RynWeekday\", "
    "\"RynHorizontalAlignment\", \"RynVerticalAlignment\", \"RynAnchor\" ] } } }";

namespace {

using InstanceData = ryn_event_allowChanges2_RynInteger_instanceData;

// Event and Fini both reach the state through here, so Init must have run and stored its block
// first.
InstanceData *instanceOf(void **instanceData) {
    RynAssert(instanceData && *instanceData);
    return static_cast<InstanceData *>(*instanceData);
}

}  // namespace

extern "C" {

// Returns a new block (count 0) that the caller retains.
void *ryn_event_allowChanges2_RynInteger__nodeInstanceInit(void) {
    // Because calloc zeroes the block, lastValue starts out zeroed and holds no retain until the
    // first event.
    auto *context = static_cast<InstanceData *>(calloc(1, sizeof(InstanceData)));
    RynAssert(context);
    // With `free` registered as its destructor, the heap frees the block once the caller's retains
    // drop back to zero.
    RynRegisterF(context, free, "ryn.event.allowChanges2", 60, "nodeInstanceInit", "context");
    // Until this flag is cleared, Fini releases nothing, because no value has been retained yet.
    context->isFirstEvent = true;
    return context;
}

// `value` stays the caller's; the instance data retains the copy it remembers.
void ryn_event_allowChanges2_RynInteger__nodeInstanceEvent(void **instanceData, RynInteger value, bool valueEvent,
                                                           RynInteger *changedValue, bool *changedValueEvent) {
    // The value event isn't consulted: a refresh compares the current value just as a value event does.
    InstanceData *context = instanceOf(instanceData);
    if (context->isFirstEvent) {
        // The first value always passes, even the type's default.
        *changedValue = value;
        *changedValueEvent = true;
        // Clearing the flag here means every later event compares against the remembered value.
        context->isFirstEvent = false;
        context->lastValue = value;
        // The remembered copy must outlive the call, while the caller keeps its own retain; this
        // retain is the one Fini gives back.
        RynInteger_retain(context->lastValue);
    } else if (!RynInteger_areEqual(context->lastValue, value)) {
        *changedValue = value;
        *changedValueEvent = true;
        // The old value is released before it is replaced, so the instance holds exactly one
        // retain at any time.
        RynInteger_release(context->lastValue);
        context->lastValue = value;
        RynInteger_retain(context->lastValue);
    }
}

void ryn_event_allowChanges2_RynInteger__nodeInstanceFini(void **instanceData) {
    InstanceData *context = instanceOf(instanceData);
    // Only the remembered value is released here; the heap frees the block itself when the caller
    // lets it go.
    if (!context->isFirstEvent) RynInteger_release(context->lastValue);
}

}  // extern "C"
