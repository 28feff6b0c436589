/**
 * The node registry: the runtime's index of a composition's nodes. The compiled composition describes its
 * nodes and ports at set-up (node metadata); the registry then creates the node contexts of the top-level
 * composition and of every sub-composition, files them by composition and node index, and caches per port
 * the value cell, the node's semaphore, the node index and the type index. During a live-coding replacement
 * it moves the contexts and port caches of unchanged nodes aside and hands them to the new composition.
 *
 * Identifiers: a composition is "Top" (whatever the composition exports as rynTopLevelCompositionIdentifier)
 * or parent + "/" + node identifier; a port is node identifier + ":" + port name. The empty composition
 * identifier stands for the top-level composition.
 *
 * Threads: no lock. The maps are written only while the composition is set up, torn down or swapped, when no
 * event flows; while it runs, generated code and control requests only read them (the getters never insert).
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "RynCompositionState.h"
#include "RynDispatch.h"
#include "RynNodeContext.h"

#ifdef __cplusplus
extern "C" {
#endif

/// The generated functions through which the registry serves the nodes of one composition.
/// Returns a new node context with its port contexts, or null for an unknown index; the registry owns it.
typedef NodeContext *(*RynCompositionCreateContextForNodeFunction)(uint64_t nodeIndex);
/// Sets a port's value from text; the flags say whether to lock the port's node, propagate, send telemetry,
/// release the old value and store a new one.
typedef void (*RynCompositionSetPortValueFunction)(RynCompositionState *compositionState, const char *portIdentifier,
                                                   const char *valueAsString, bool isThreadSafe,
                                                   bool shouldUpdateTriggers, bool shouldSendTelemetry,
                                                   bool hasOldValue, bool hasNewValue);
/// Returns a new text that the caller frees (or null): form 0 summary, 1 string, 2 interprocess string.
typedef char *(*RynCompositionGetPortValueFunction)(RynCompositionState *compositionState, const char *portIdentifier,
                                                    int serializationType, bool isThreadSafe);
typedef void (*RynCompositionFireTriggerPortEventFunction)(RynCompositionState *compositionState,
                                                           const char *portIdentifier);
/// Releases the value held in a port's cell (not the cell).
typedef void (*RynCompositionReleasePortDataFunction)(void *portData, uint64_t typeIndex);

/// The node index under which a composition's own context is filed.
#define RYN_COMPOSITION_CONTEXT_INDEX (~(uint64_t)0)

#ifdef __cplusplus
}

#include <map>
#include <string>
#include <vector>

class RynCompositionDiff;

class RynNodeRegistry {
public:
    struct PortMetadata {
        std::string identifier;  ///< "Node:port"
        std::string name;        ///< "port"
        uint64_t typeIndex;
        std::string initialValue;  ///< the value's string form, possibly empty
    };

    struct NodeMetadata {
        std::string identifier;
        std::vector<PortMetadata> portMetadata;  ///< in port-index order
        RynCompositionCreateContextForNodeFunction compositionCreateContextForNode;
        RynCompositionSetPortValueFunction compositionSetPortValue;
        RynCompositionGetPortValueFunction compositionGetPortValue;
        RynCompositionFireTriggerPortEventFunction compositionFireTriggerPortEvent;
        RynCompositionReleasePortDataFunction compositionReleasePortData;
    };

    /// `compositionDiff` (not owned) outlives the registry: it says which nodes a live-coding reload carries over.
    explicit RynNodeRegistry(RynCompositionDiff *compositionDiff);
    RynNodeRegistry(const RynNodeRegistry &) = delete;
    RynNodeRegistry &operator=(const RynNodeRegistry &) = delete;

    /// Finds the top-level composition identifier (the data symbol rynTopLevelCompositionIdentifier, a
    /// `const char *` variable) through the dynamic loader; throws std::runtime_error when it is missing.
    void updateCompositionSymbols(void *executableHandle);
    /// Null until updateCompositionSymbols (or setTopLevelCompositionIdentifier); not owned.
    const char *getTopLevelCompositionIdentifier() const { return topLevelCompositionIdentifier; }
    /// For hosts that know the identifier without a loader lookup; `identifier` must outlive the registry.
    void setTopLevelCompositionIdentifier(const char *identifier) { topLevelCompositionIdentifier = identifier; }
    std::string defaultToTopLevelCompositionIdentifier(const std::string &compositionIdentifier) const;

    static std::string buildCompositionIdentifier(const std::string &parentCompositionIdentifier,
                                                  const std::string &nodeIdentifier);
    /// Splits at the last "/"; without one the whole identifier is the parent and the node identifier empty.
    static void splitCompositionIdentifier(const std::string &compositionIdentifier,
                                           std::string &parentCompositionIdentifier, std::string &nodeIdentifier);
    /// Splits at the last ":"; without one the outputs are left unchanged.
    static void splitPortIdentifier(const std::string &portIdentifier, std::string &nodeIdentifier,
                                    std::string &portName);

    // Metadata.
    void addNodeMetadata(const std::string &compositionIdentifier, const std::string &nodeIdentifier,
                         RynCompositionCreateContextForNodeFunction compositionCreateContextForNode,
                         RynCompositionSetPortValueFunction compositionSetPortValue,
                         RynCompositionGetPortValueFunction compositionGetPortValue,
                         RynCompositionFireTriggerPortEventFunction compositionFireTriggerPortEvent,
                         RynCompositionReleasePortDataFunction compositionReleasePortData);
    /// Appends to the composition's last-added node; ignored when the composition has no node yet.
    void addPortMetadata(const std::string &compositionIdentifier, const std::string &portIdentifier,
                         const std::string &portName, uint64_t typeIndex, const std::string &initialValue);
    std::string getNodeIdentifierForIndex(const std::string &compositionIdentifier, uint64_t nodeIndex) const;
    uint64_t getNodeIndexForIdentifier(const std::string &compositionIdentifier,
                                       const std::string &nodeIdentifier) const;
    /// Points into the registry's metadata (valid until metadata is next added or cleared), or null.
    const NodeMetadata *getNodeMetadataForPort(const std::string &compositionIdentifier,
                                               const std::string &portIdentifier) const;
    std::string getCompositionIdentifierForHash(uint64_t compositionHash) const;

    // Node contexts (filed, not owned).
    void addNodeContext(const std::string &compositionIdentifier, uint64_t nodeIndex, NodeContext *nodeContext);
    void removeNodeContext(const std::string &compositionIdentifier, uint64_t nodeIndex);
    NodeContext *getNodeContext(const std::string &compositionIdentifier, uint64_t nodeIndex) const;
    NodeContext *getCompositionContext(const std::string &compositionIdentifier) const;

    // Port caches (the cells belong to the port contexts).
    void addPortIdentifier(const std::string &compositionIdentifier, const std::string &portIdentifier, void *data,
                           RynDispatchSemaphore *nodeSemaphore, uint64_t nodeIndex, uint64_t typeIndex);
    void removePortIdentifier(const std::string &compositionIdentifier, const std::string &portIdentifier);
    void *getDataForPort(const std::string &compositionIdentifier, const std::string &portIdentifier) const;
    RynDispatchSemaphore *getNodeSemaphoreForPort(const std::string &compositionIdentifier,
                                                  const std::string &portIdentifier) const;
    uint64_t getNodeIndexForPort(const std::string &compositionIdentifier, const std::string &portIdentifier) const;
    uint64_t getTypeIndexForPort(const std::string &compositionIdentifier, const std::string &portIdentifier) const;

    // Contexts of the whole composition.
    void initContextForTopLevelComposition(RynCompositionState *compositionState, bool isStateful,
                                           uint64_t compositionOutputCount);
    void finiContextForTopLevelComposition(RynCompositionState *compositionState);
    void initContextsForCompositionContents(RynCompositionState *compositionState);
    void finiContextsForCompositionContents(RynCompositionState *compositionState);

    // Runner-facing port operations.
    void setPortValue(RynCompositionState *compositionState, const std::string &portIdentifier,
                      const char *valueAsString);
    /// Returns a new text that the caller frees, or null.
    char *getPortValue(RynCompositionState *compositionState, const std::string &portIdentifier, bool isInterprocess);
    /// Returns a new text that the caller frees, or null.
    char *getPortSummary(RynCompositionState *compositionState, const std::string &portIdentifier);
    void fireTriggerPortEvent(RynCompositionState *compositionState, const std::string &portIdentifier);

    /// Writes every map's content to standard output, in key order.
    void print() const;

    // Live-coding carry-over.
    void relocateNodeContext(const std::string &compositionIdentifier, uint64_t nodeIndex);
    NodeContext *carryOverNodeContext(const std::string &compositionIdentifier, uint64_t nodeIndex);
    void relocatePortIdentifier(const std::string &compositionIdentifier, const std::string &portIdentifier);
    void carryOverPortIdentifier(const std::string &compositionIdentifier, const std::string &portIdentifier,
                                 uint64_t nodeIndex, uint64_t typeIndex);
    void carryOverPortIdentifiersForNode(const std::string &compositionIdentifier, const std::string &nodeIdentifier,
                                         uint64_t nodeIndex, const std::vector<std::string> &portIdentifiers,
                                         const std::vector<uint64_t> &typeIndexes);
    void removeCarriedOverPortIdentifier(const std::string &compositionIdentifier, const std::string &portIdentifier);
    /// Hands the carried-over cell of `oldPortIdentifier` to `newPortContext`, freeing the cell the new port
    /// context had (it holds no value yet). False when there is nothing to take over or the two ports' types
    /// differ; the new port context is then unchanged.
    bool carryOverPortData(const std::string &compositionIdentifier, const std::string &oldPortIdentifier,
                           const std::string &newPortIdentifier, PortContext *newPortContext);

private:
    template <typename T>
    using PortCache = std::map<std::string, std::map<std::string, T>>;  ///< composition -> port -> item

    std::string fullName(const std::string &compositionIdentifier, const std::string &nodeOrPortIdentifier) const;
    /// The full name as a log line shows it: identifiers may come from a peer, so it is cut short and escaped.
    std::string loggedName(const std::string &compositionIdentifier, const std::string &nodeOrPortIdentifier) const;
    /// The port's item in `cache`, or null; never inserts.
    template <typename T>
    static const T *findCachedInfoForPort(const PortCache<T> &cache, const std::string &compositionIdentifier,
                                          const std::string &portIdentifier) {
        auto ports = cache.find(compositionIdentifier);
        if (ports == cache.end()) return nullptr;
        auto found = ports->second.find(portIdentifier);
        return found == ports->second.end() ? nullptr : &found->second;
    }

    std::map<std::string, std::vector<NodeMetadata>> nodeMetadata;
    std::map<uint64_t, std::map<uint64_t, NodeContext *>> nodeContextForIndex;
    std::map<uint64_t, std::string> compositionIdentifierForHash;
    PortCache<void *> dataForPort;
    PortCache<RynDispatchSemaphore *> nodeSemaphoreForPort;
    PortCache<uint64_t> nodeIndexForPort;
    PortCache<uint64_t> typeIndexForPort;
    std::map<std::string, std::map<std::string, NodeContext *>> carriedOverNodeContextForIdentifier;
    PortCache<void *> carriedOverDataForPort;
    PortCache<RynDispatchSemaphore *> carriedOverNodeSemaphoreForPort;
    PortCache<uint64_t> carriedOverNodeIndexForPort;
    PortCache<uint64_t> carriedOverTypeIndexForPort;
    RynCompositionDiff *compositionDiff;                  ///< not owned
    const char *topLevelCompositionIdentifier = nullptr;  ///< not owned
};

extern "C" {
#endif

void rynAddNodeMetadata(RynCompositionState *compositionState, const char *nodeIdentifier,
                        RynCompositionCreateContextForNodeFunction compositionCreateContextForNode,
                        RynCompositionSetPortValueFunction compositionSetPortValue,
                        RynCompositionGetPortValueFunction compositionGetPortValue,
                        RynCompositionFireTriggerPortEventFunction compositionFireTriggerPortEvent,
                        RynCompositionReleasePortDataFunction compositionReleasePortData);
void rynAddPortMetadata(RynCompositionState *compositionState, const char *portIdentifier, const char *portName,
                        uint64_t typeIndex, const char *initialValue);
/// The filed context (owned by the registry's composition), or null.
NodeContext *rynGetNodeContext(RynCompositionState *compositionState, uint64_t nodeIndex);
NodeContext *rynGetCompositionContext(RynCompositionState *compositionState);
/// The port's value cell (owned by its port context), or null.
void *rynGetDataForPort(RynCompositionState *compositionState, const char *portIdentifier);
RynDispatchSemaphore *rynGetNodeSemaphoreForPort(RynCompositionState *compositionState, const char *portIdentifier);
uint64_t rynGetNodeIndexForPort(RynCompositionState *compositionState, const char *portIdentifier);
uint64_t rynGetTypeIndexForPort(RynCompositionState *compositionState, const char *portIdentifier);
void rynInitContextForTopLevelComposition(RynCompositionState *compositionState, bool isStateful,
                                          uint64_t compositionOutputCount);
void rynFiniContextForTopLevelComposition(RynCompositionState *compositionState);

#ifdef __cplusplus
}
#endif
