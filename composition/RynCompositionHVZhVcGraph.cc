// The compiled graph: its nodes, ports and published ports, the contexts built for them, and set-up and clean-up.
#include <stdlib.h>

#include <string>

#include "RynCompositionHVZhVc.h"
#include "RynNodeContext.h"
#include "RynNodeRegistry.h"
#include "RynRuntime.h"

using namespace ryn::composition;

namespace {

/// A port of the graph. Type indices: 0 text, 1 real, 2 image, 3 integer, 4 colour depth, 5 2D point, 6 boolean,
/// 7 no data (event-only and trigger ports).
struct PortEntry {
    // Joined to the node identifier with a colon to form the port identifier given to
    // rynAddPortMetadata, and for a trigger port also the dispatch queue label.
    const char *name;
    // Indexes cellSize, so it has to stay below 8. It picks the byte size of the port's value
    // cell, and index 7 gets no cell at all.
    uint64_t typeIndex;
    // rynAddPortMetadata gets defaultFragmentShaderJson() in place of the null; an empty text is
    // passed on as it stands.
    const char *initialValue;  ///< null: the default fragment program
    // Only ports with this set get a queue label. In these tables only spunOff sets it, so each
    // trigger node has exactly one trigger port.
    bool isTrigger;
};

// A row's position in nodes is its node index, the number that portContext, rynGetNodeContext and
// the other files take.
struct NodeEntry {
    const char *identifier;
    // Passed straight to rynCreateNodeContext when the node's context is built.
    bool isStateful;
    // Tables can be shared: the two trigger nodes use spinOffPorts and the two AllowChanges nodes
    // use allowChangesPorts, each with its own port contexts.
    const PortEntry *ports;
    uint64_t portCount;
};

// The last index of cellSize, whose entry is 0, so no-data ports get a null cell.
constexpr uint64_t noData = 7;

const PortEntry spinOffPorts[] = {
    {"refresh", noData, "", false}, {"fire", noData, "", false}, {"spunOff", noData, "", true}};
// Ports 1 to 3 are the inputs and 4 to 6 the matching outputs: time at 1 goes to timeOut at 4,
// width at 2 to widthOut at 5, and height at 3 to heightOut at 6.
const PortEntry publishedInputsPorts[] = {
    {"refresh", noData, "", false}, {"time", 1, "", false},     {"width", 3, "", false},    {"height", 3, "", false},
    {"timeOut", 1, "", false},      {"widthOut", 3, "", false}, {"heightOut", 3, "", false}};
const PortEntry allowChangesPorts[] = {
    {"refresh", noData, "", false}, {"value", 3, "", false}, {"changedValue", 3, "", false}};
// speed is the only port in this table with a non-empty initial value.
const PortEntry changeSpeedPorts[] = {{"refresh", noData, "", false},
                                      {"time", 1, "", false},
                                      {"speed", 1, "1", false},
                                      {"reset", noData, "", false},
                                      {"changedTime", 1, "", false}};
// fragmentShader is the only port whose initial value is null. The starting values that are filled
// in, such as 640, "16bpc" and the point object, are written as JSON.
const PortEntry shadertoyPorts[] = {{"refresh", noData, "", false},
                                    {"fragmentShader", 0, nullptr, false},
                                    {"GlobalTime", 1, "", false},
                                    {"Channel0", 2, "", false},
                                    {"Channel1", 2, "", false},
                                    {"Channel2", 2, "", false},
                                    {"Channel3", 2, "", false},
                                    {"width", 3, "640", false},
                                    {"height", 3, "480", false},
                                    {"colorDepth", 4, "\"16bpc\"", false},
                                    {"mousePosition", 5, "{\"x\":0,\"y\":0}", false},
                                    {"mouseIsPressed", 6, "false", false},
                                    {"frameTime", 1, "", false},
                                    {"frameRate", 1, "", false},
                                    {"firstFrameTime", 1, "", false},
                                    {"shaderImage", 2, "", false}};
const PortEntry publishedOutputsPorts[] = {
    {"refresh", noData, "", false}, {"outputImage", 2, "", false}, {"gather", noData, "", false}};

// Gives a table's pointer and its element count. It works only on real arrays, because on a
// pointer sizeof would give a wrong count. Example: spinOffPorts has 3 entries, so portCount is 3.
#define RYN_PORTS(table) table, sizeof(table) / sizeof(table[0])
// Row order must match the node index constants such as PublishedInputs and ImageWithShadertoy,
// because metadata registration and context creation both go by this order.
const NodeEntry nodes[nodeCount] = {
    {"PublishedInputsTrigger", false, RYN_PORTS(spinOffPorts)},
    {"PublishedInputs", false, RYN_PORTS(publishedInputsPorts)},
    {"ManuallyFirableTrigger", false, RYN_PORTS(spinOffPorts)},
    {"AllowChanges2", true, RYN_PORTS(allowChangesPorts)},
    {"AllowChanges3", true, RYN_PORTS(allowChangesPorts)},
    {"ChangeSpeed", true, RYN_PORTS(changeSpeedPorts)},
    {"ImageWithShadertoy", true, RYN_PORTS(shadertoyPorts)},
    {"PublishedOutputs", false, RYN_PORTS(publishedOutputsPorts)},
};
#undef RYN_PORTS

/// Bytes of a value cell per type index; 0 for no cell.
constexpr size_t cellSize[] = {8, 8, 8, 8, 4, 8, 8, 0};

/// The fixed label prefix of every dispatch queue of the process.
constexpr const char *queueLabelPrefix = "ryn.composition.";

// These are parallel arrays: entry i of names, types and details describes the same port. Their
// lengths must agree with the counts returned further down, 3 inputs and 1 output.
const char *const publishedInputNames[] = {"time", "width", "height"};
const char *const publishedInputTypes[] = {"RynReal", "RynInteger", "RynInteger"};
const char *const publishedInputDetails[] = {"{}", "{}", "{}"};
const char *const publishedOutputNames[] = {"outputImage"};
const char *const publishedOutputTypes[] = {"RynImage"};
const char *const publishedOutputDetails[] = {"{}"};

}  // namespace

namespace ryn::composition {

// Finds the node context for nodeIndex in this composition state, then the port context at
// portIndex within it. No range check is made here.
PortContext *portContext(RynCompositionState *compositionState, uint64_t nodeIndex, uint64_t portIndex) {
    return rynGetNodeContextPortContext(rynGetNodeContext(compositionState, nodeIndex), portIndex);
}

// Reads the port's event flag, which execute reads and transmit sets and resets.
bool portEvent(RynCompositionState *compositionState, uint64_t nodeIndex, uint64_t portIndex) {
    return rynGetPortContextEvent(portContext(compositionState, nodeIndex, portIndex));
}

void setPortEvent(RynCompositionState *compositionState, uint64_t nodeIndex, uint64_t portIndex, bool event) {
    rynSetPortContextEvent(portContext(compositionState, nodeIndex, portIndex), event);
}

// Each entry point builds its own temporary state for the top composition and frees it when done.
// "Top" matches rynTopLevelCompositionIdentifier.
RynCompositionState *createTopCompositionState() {
    return rynCreateCompositionState(rynRuntimeState, "Top");
}

}  // namespace ryn::composition

extern "C" {

// `extern`: a const object has internal linkage otherwise, and the module's details are looked up by name.
extern const char *const RynCompositionHVZhVc__moduleDetails =
    "{\"title\":\"Ryn Composition- H V Zh Vc\","
    "\"description\":\"Renders concentric rings of coloured arcs that turn with time, from a fragment shader "
    "written for the Shadertoy conventions.\","
    "\"keywords\":[],"
    "\"dependencies\":[\"RynImage\",\"RynInteger\",\"RynReal\",\"ryn.event.allowChanges2.RynInteger\","
    "\"ryn.event.spinOffEvent2\",\"ryn.image.make.shadertoy\","
    "\"ryn.in.3.time.width.height.RynReal.RynInteger.RynInteger\",\"ryn.out.1.outputImage.RynImage\","
    "\"ryn.time.changeSpeed\"],"
    "\"node\":{}}";

/// The registry finds the top-level composition under this identifier.
const char *rynTopLevelCompositionIdentifier = "Top";

// Every node gets the same five callbacks. The ports are registered right after their node, so
// each port belongs to the node registered just before it.
void RynCompositionHVZhVc__compositionAddNodeMetadata(RynCompositionState *compositionState) {
    // The order of these calls defines the node and port indices.
    for (const NodeEntry &node : nodes) {
        rynAddNodeMetadata(compositionState, node.identifier, RynCompositionHVZhVc__compositionCreateContextForNode,
                           RynCompositionHVZhVc__compositionSetPortValue, RynCompositionHVZhVc__compositionGetPortValue,
                           RynCompositionHVZhVc__compositionFireTriggerPortEvent,
                           RynCompositionHVZhVc__compositionReleasePortData);
        for (uint64_t i = 0; i < node.portCount; ++i) {
            const PortEntry &port = node.ports[i];
            // For example "ChangeSpeed:speed". The string lives until the end of the loop body, so
            // c_str() stays valid for the call.
            std::string identifier = std::string(node.identifier) + ":" + port.name;
            rynAddPortMetadata(compositionState, identifier.c_str(), port.name, port.typeIndex,
                               port.initialValue ? port.initialValue : defaultFragmentShaderJson());
        }
    }
}

// Builds a fresh context for one node: one zeroed value cell for each port, sized by its type,
// plus a queue label for each trigger port.
NodeContext *RynCompositionHVZhVc__compositionCreateContextForNode(uint64_t nodeIndex) {
    // An out-of-range index gives null instead of reading past the end of nodes.
    if (nodeIndex >= nodeCount) return nullptr;
    const NodeEntry &node = nodes[nodeIndex];
    NodeContext *nodeContext = rynCreateNodeContext(node.isStateful, false, 0);
    // Handed over to the node context with rynSetNodeContextPortContexts.
    PortContext **portContexts = static_cast<PortContext **>(calloc(node.portCount, sizeof(PortContext *)));
    for (uint64_t i = 0; i < node.portCount; ++i) {
        const PortEntry &port = node.ports[i];
        // Example: a colour-depth port (index 4) gets a zeroed 4-byte cell, a real (index 1) gets
        // 8 bytes, and a no-data port (index 7) gets a null pointer.
        size_t size = cellSize[port.typeIndex];
        void *data = size ? calloc(1, size) : nullptr;
        // Example: "ryn.composition.ManuallyFirableTrigger:spunOff". Non-trigger ports pass an
        // empty label.
        std::string label = port.isTrigger ? std::string(queueLabelPrefix) + node.identifier + ":" + port.name : "";
        portContexts[i] = rynCreatePortContext(data, port.isTrigger, label.c_str());
    }
    rynSetNodeContextPortContexts(nodeContext, portContexts, node.portCount);
    return nodeContext;
}

// The order matters: metadata is registered, then the top-level context is initialised on it, then
// the three published inputs are set, then the data-only transmissions run, and last the trigger
// functions are attached.
void rynSetup(void) {
    RynCompositionState *compositionState = createTopCompositionState();
    RynCompositionHVZhVc__compositionAddNodeMetadata(compositionState);
    rynInitContextForTopLevelComposition(compositionState, true, 1);
    // The composition isn't running yet: no locking, propagation or telemetry. The empty text reads as 0.
    for (const char *name : publishedInputNames)
        RynCompositionHVZhVc__compositionSetPublishedInputPortValue(compositionState, name, "", false);
    RynCompositionHVZhVc__compositionPerformDataOnlyTransmissions(compositionState);
    // Each trigger function is tied to the spunOff port of its own node. The cast stores it as an
    // untyped pointer.
    rynSetPortContextTriggerFunction(
        portContext(compositionState, PublishedInputsTrigger, spunOffPort),
        reinterpret_cast<void *>(Top__RynCompositionHVZhVc__PublishedInputsTrigger__spunOff));
    rynSetPortContextTriggerFunction(
        portContext(compositionState, ManuallyFirableTrigger, spunOffPort),
        reinterpret_cast<void *>(Top__RynCompositionHVZhVc__ManuallyFirableTrigger__spunOff));
    // Only this temporary state is freed here. The top-level context initialised above is finished
    // later by rynCleanup.
    rynFreeCompositionState(compositionState);
}

void rynCleanup(void) {
    // A new temporary state is enough, because the context being finished is the top-level one
    // that rynSetup initialised.
    RynCompositionState *compositionState = createTopCompositionState();
    rynFiniContextForTopLevelComposition(compositionState);
    rynFreeCompositionState(compositionState);
}

// Must equal the three entries of each published-input array.
int getPublishedInputPortCount(void) {
    return 3;
}

// Must equal the single entry of each published-output array.
int getPublishedOutputPortCount(void) {
    return 1;
}

// The published-port texts are constants; the caller doesn't free them.
const char *const *getPublishedInputPortNames(void) {
    // Entries 0 to getPublishedInputPortCount() minus 1 are valid; there is no terminating null.
    return publishedInputNames;
}
const char *const *getPublishedInputPortTypes(void) {
    return publishedInputTypes;
}
const char *const *getPublishedInputPortDetails(void) {
    return publishedInputDetails;
}
const char *const *getPublishedOutputPortNames(void) {
    return publishedOutputNames;
}
const char *const *getPublishedOutputPortTypes(void) {
    return publishedOutputTypes;
}
const char *const *getPublishedOutputPortDetails(void) {
    return publishedOutputDetails;
}

}  // extern "C"
