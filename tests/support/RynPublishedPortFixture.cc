// The fixture composition's published-port entry points and two enumerated types of its ports, found by name (dlsym)
// as the compiled composition's are. Linked whole into the control-channel test and the control-request fuzz target.
#include "RynPublishedPortFixture.h"

#include <json-c/json.h>
#include <stdlib.h>
#include <string.h>

#include "RynCompositionState.h"
#include "RynHeap.h"

namespace ryn::test {

// Written by the entry points below and read by tests. Every write to it happens under its mutex.
CompositionCalls compositionCalls;
// Both start null, so a request for "slow" does not block unless a test sets both semaphores.
RynDispatchSemaphore *slowRequestStarted = nullptr;
RynDispatchSemaphore *slowRequestMayFinish = nullptr;

}  // namespace ryn::test

extern "C" {
// These lifecycle entry points do nothing; they exist so that a lookup by name finds them as it
// would in a compiled composition.
void rynInstanceInit(void) {}
void rynInstanceTriggerStart(void) {}
void rynInstanceTriggerStop(void) {}
void rynSetInputPortValue(const char *, const char *) {}
int getPublishedInputPortCount(void) {
    // The count must match the length of each input array below (names, types and details), which
    // are read index by index together.
    return 3;
}
int getPublishedOutputPortCount(void) {
    return 1;
}
const char **getPublishedInputPortNames(void) {
    // The returned arrays are static, so callers read them but must not free them.
    static const char *names[] = {"time", "width", "direction"};
    return names;
}
const char **getPublishedOutputPortNames(void) {
    static const char *names[] = {"outputImage"};
    return names;
}
const char **getPublishedInputPortTypes(void) {
    static const char *types[] = {"RynReal", "RynTestSwitch", "RynTestDirection"};
    return types;
}
const char **getPublishedOutputPortTypes(void) {
    static const char *types[] = {"RynImage"};
    return types;
}
const char **getPublishedInputPortDetails(void) {
    // One JSON details text per input, in the same order as the names. "width" has the switch
    // type, so its default is a JSON boolean.
    static const char *details[] = {"{}", "{\"default\":true}", "{\"default\":\"east\"}"};
    return details;
}
const char **getPublishedOutputPortDetails(void) {
    static const char *details[] = {"{\"note\":\"output\"}"};
    return details;
}
void firePublishedInputPortEvent(const char **names, unsigned int count) {
    // Names are copied, with null as "(null)", before the lock is taken, so the lock is held only
    // while appending. Each call adds one step such as "fire time width".
    std::vector<std::string> fired;
    for (unsigned int i = 0; i < count; ++i)
        fired.push_back(names[i] ? names[i] : "(null)");
    std::lock_guard<std::mutex> lock(ryn::test::compositionCalls.mutex);
    std::string step = "fire";
    for (const std::string &name : fired)
        step += " " + name;
    ryn::test::compositionCalls.steps.push_back(step);
    ryn::test::compositionCalls.fired.push_back(fired);
}
void setPublishedInputPortValue(const char *name, const char *value) {
    std::lock_guard<std::mutex> lock(ryn::test::compositionCalls.mutex);
    // Records that the call ran without composition state in thread-local storage. Nothing here
    // clears the flag, so it stays set for the rest of the run.
    if (!rynGetCompositionStateFromThreadLocalStorage()) ryn::test::compositionCalls.threadLocalStateMissing = true;
    ryn::test::compositionCalls.set.push_back(std::string(name ? name : "(null)") + "=" + (value ? value : "(null)"));
    ryn::test::compositionCalls.steps.push_back("set " + ryn::test::compositionCalls.set.back());
}
char *getPublishedInputPortValue(const char *name, int isInterprocess) {
    // The wait happens before the lock is taken, so a blocked "slow" request does not stop the
    // other entry points from recording.
    if (strcmp(name, "slow") == 0 && ryn::test::slowRequestStarted && ryn::test::slowRequestMayFinish) {
        RynDispatchSemaphore_signal(ryn::test::slowRequestStarted);
        RynDispatchSemaphore_wait(ryn::test::slowRequestMayFinish, RYN_DISPATCH_TIME_FOREVER);
    }
    if (strcmp(name, "width") != 0) return nullptr;
    // Only "width" has a value; the text is strdup'd, and the interprocess form differs so tests
    // can tell which path asked.
    return strdup(isInterprocess ? "640 (interprocess)" : "640");
}
char *getPublishedOutputPortValue(const char *name, int isInterprocess) {
    {
        // The inner scope releases the lock before the result is built.
        std::lock_guard<std::mutex> lock(ryn::test::compositionCalls.mutex);
        ryn::test::compositionCalls.steps.push_back(std::string("get ") + name);
    }
    return strcmp(name, "outputImage") == 0 ? strdup("{\"image\":1}") : nullptr;
}

// An enumerated type as the type modules provide it: four directions with text JSON forms.
typedef int RynTestDirection;
void *RynTestDirection_getAllowedValues(void) {
    // Holds the values 0 to 3. It is registered with the heap using free, so releasing the list
    // frees the block.
    RynTestDirection *list = static_cast<RynTestDirection *>(malloc(4 * sizeof(RynTestDirection)));
    for (int i = 0; i < 4; ++i)
        list[i] = i;
    RynRegister(list, free);
    return list;
}
json_object *RynTestDirection_getJson(RynTestDirection value) {
    static const char *names[] = {"north", "east", "south", "west"};
    // `value & 3` keeps the index inside the table: for example 5 gives "east".
    return json_object_new_string(names[value & 3]);
}
char *RynTestDirection_getSummary(RynTestDirection value) {
    static const char *names[] = {"North", "East", "South", "West"};
    return strdup(names[value & 3]);
}
unsigned long RynListGetCount_RynTestDirection(void *) {
    return 4;
}
RynTestDirection RynListGetValue_RynTestDirection(void *list, unsigned long index) {
    // Indexes start at 1, so index 1 reads list[0].
    return static_cast<RynTestDirection *>(list)[index - 1];
}

// An enumerated type whose JSON forms are not texts: it has no menu.
typedef bool RynTestSwitch;
void *RynTestSwitch_getAllowedValues(void) {
    // Holds false then true, registered with the heap like the direction list.
    bool *list = static_cast<bool *>(malloc(2));
    list[0] = false;
    list[1] = true;
    RynRegister(list, free);
    return list;
}
json_object *RynTestSwitch_getJson(RynTestSwitch value) {
    // The JSON form is a boolean, not a text.
    return json_object_new_boolean(value);
}
char *RynTestSwitch_getSummary(RynTestSwitch value) {
    return strdup(value ? "On" : "Off");
}
unsigned long RynListGetCount_RynTestSwitch(void *) {
    return 2;
}
RynTestSwitch RynListGetValue_RynTestSwitch(void *list, unsigned long index) {
    // Indexes start at 1, as for the direction list.
    return static_cast<bool *>(list)[index - 1];
}
}
