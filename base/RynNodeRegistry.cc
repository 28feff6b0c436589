/*
 * Keeps the per-composition lookup tables that generated code queries by composition identifier:
 * node metadata in registration order, node contexts by index, four parallel port caches (data
 * cell, node semaphore, node index, type index) and a map from composition hash back to
 * identifier. Every member first maps an empty composition identifier to the top-level identifier
 * read by updateCompositionSymbols, so that call must come before empty identifiers can resolve.
 * Node contexts are filed under a hash of the identifier rather than the string itself. Failed
 * lookups log at a limited rate and return an empty string, null, 0 or unknownNodeIndex. The C
 * entry points find the registry through the composition state, turn null strings into empty ones
 * and forward the call.
 */
#include "RynNodeRegistry.h"

#include <dlfcn.h>

#include <stdexcept>

#include "RynCompositionHash.h"
#include "RynLog.h"
#include "RynLogRateLimiter.h"
#include "RynLogText.h"
#include "RynRuntimeLookUp.h"

namespace {

// The index under which a composition's own context is filed among its node contexts.
const uint64_t compositionContextIndex = RYN_COMPOSITION_CONTEXT_INDEX;
/// Returned for a node that isn't there; matches no node.
const uint64_t unknownNodeIndex = RYN_COMPOSITION_CONTEXT_INDEX - 1;

/// Removes `key` from the composition's inner map and the inner map once it is empty; false if absent.
template <typename Outer, typename Key>
bool eraseFromInnerMap(Outer &outer, const typename Outer::key_type &outerKey, const Key &key) {
    auto inner = outer.find(outerKey);
    if (inner == outer.end()) return false;
    auto item = inner->second.find(key);
    if (item == inner->second.end()) return false;
    inner->second.erase(item);
    // Dropping an emptied inner map means a later find on the outer key misses, instead of finding
    // an empty map.
    if (inner->second.empty()) outer.erase(inner);
    return true;
}

}  // namespace

RynNodeRegistry::RynNodeRegistry(RynCompositionDiff *compositionDiff) : compositionDiff(compositionDiff) {}

void RynNodeRegistry::updateCompositionSymbols(void *executableHandle) {
    // Clears any earlier error, so the dlerror call after a failed lookup reports only this one.
    dlerror();
    // The symbol is the address of a const char * variable, so it is dereferenced to get the text.
    const char **symbol = static_cast<const char **>(dlsym(executableHandle, "rynTopLevelCompositionIdentifier"));
    if (!symbol) {
        const char *error = dlerror();
        throw std::runtime_error(
            std::string("The composition couldn't be started because its rynTopLevelCompositionIdentifier variable "
                        "couldn't be found : ") +
            (error ? error : ""));
    }
    // The pointer itself is stored, not a copy of the text.
    topLevelCompositionIdentifier = *symbol;
}

std::string RynNodeRegistry::defaultToTopLevelCompositionIdentifier(const std::string &compositionIdentifier) const {
    // A non-empty identifier passes through unchanged. An empty one stays empty until the
    // top-level symbol has been read.
    if (compositionIdentifier.empty() && topLevelCompositionIdentifier) return topLevelCompositionIdentifier;
    return compositionIdentifier;
}

std::string RynNodeRegistry::buildCompositionIdentifier(const std::string &parentCompositionIdentifier,
                                                        const std::string &nodeIdentifier) {
    // For example, "Top" and "node1" give "Top/node1".
    return parentCompositionIdentifier + "/" + nodeIdentifier;
}

void RynNodeRegistry::splitCompositionIdentifier(const std::string &compositionIdentifier,
                                                 std::string &parentCompositionIdentifier,
                                                 std::string &nodeIdentifier) {
    // The split is at the last slash. For example, "Top/a/b" gives parent "Top/a" and node "b";
    // with no slash, the whole string becomes the parent and the node is empty.
    size_t slash = compositionIdentifier.rfind('/');
    if (slash == std::string::npos) {
        parentCompositionIdentifier = compositionIdentifier;
        nodeIdentifier.clear();
        return;
    }
    parentCompositionIdentifier = compositionIdentifier.substr(0, slash);
    nodeIdentifier = compositionIdentifier.substr(slash + 1);
}

void RynNodeRegistry::splitPortIdentifier(const std::string &portIdentifier, std::string &nodeIdentifier,
                                          std::string &portName) {
    size_t colon = portIdentifier.rfind(':');
    // With no colon, both outputs are left untouched, so callers must pass them in already empty.
    if (colon == std::string::npos) return;
    nodeIdentifier = portIdentifier.substr(0, colon);
    portName = portIdentifier.substr(colon + 1);
}

std::string RynNodeRegistry::fullName(const std::string &compositionIdentifier,
                                      const std::string &nodeOrPortIdentifier) const {
    // This uses the same form as buildCompositionIdentifier, so a sub-composition node's full name
    // equals its own composition identifier; removeNodeContext depends on that.
    return compositionIdentifier + "/" + nodeOrPortIdentifier;
}

std::string RynNodeRegistry::loggedName(const std::string &compositionIdentifier,
                                        const std::string &nodeOrPortIdentifier) const {
    return ryn::quoteForLog(fullName(compositionIdentifier, nodeOrPortIdentifier));
}

// ---- Metadata ----

void RynNodeRegistry::addNodeMetadata(const std::string &compositionIdentifier, const std::string &nodeIdentifier,
                                      RynCompositionCreateContextForNodeFunction compositionCreateContextForNode,
                                      RynCompositionSetPortValueFunction compositionSetPortValue,
                                      RynCompositionGetPortValueFunction compositionGetPortValue,
                                      RynCompositionFireTriggerPortEventFunction compositionFireTriggerPortEvent,
                                      RynCompositionReleasePortDataFunction compositionReleasePortData) {
    // The position in the vector becomes the node index, so the order of these calls fixes the
    // indices. Duplicate identifiers are not checked.
    std::string c = defaultToTopLevelCompositionIdentifier(compositionIdentifier);
    nodeMetadata[c].push_back(NodeMetadata{nodeIdentifier,
                                           {},
                                           compositionCreateContextForNode,
                                           compositionSetPortValue,
                                           compositionGetPortValue,
                                           compositionFireTriggerPortEvent,
                                           compositionReleasePortData});
}

void RynNodeRegistry::addPortMetadata(const std::string &compositionIdentifier, const std::string &portIdentifier,
                                      const std::string &portName, uint64_t typeIndex,
                                      const std::string &initialValue) {
    auto nodes = nodeMetadata.find(defaultToTopLevelCompositionIdentifier(compositionIdentifier));
    // Ports attach to the most recently added node, so they must be added right after their node.
    // Ports that arrive before any node are dropped without a log.
    if (nodes == nodeMetadata.end() || nodes->second.empty()) return;
    nodes->second.back().portMetadata.push_back(PortMetadata{portIdentifier, portName, typeIndex, initialValue});
}

std::string RynNodeRegistry::getNodeIdentifierForIndex(const std::string &compositionIdentifier,
                                                       uint64_t nodeIndex) const {
    // This mirrors getNodeIndexForIdentifier, where an empty identifier maps to the composition
    // context index.
    if (nodeIndex == compositionContextIndex) return std::string();
    std::string c = defaultToTopLevelCompositionIdentifier(compositionIdentifier);
    auto nodes = nodeMetadata.find(c);
    if (nodes != nodeMetadata.end() && nodeIndex < nodes->second.size()) return nodes->second[nodeIndex].identifier;
    RynLogLimited("RynNodeRegistry", __LINE__, __func__, "Couldn't find identifier for node %s/%lu", c.c_str(),
                  static_cast<unsigned long>(nodeIndex));
    return std::string();
}

uint64_t RynNodeRegistry::getNodeIndexForIdentifier(const std::string &compositionIdentifier,
                                                    const std::string &nodeIdentifier) const {
    // An empty node identifier refers to the composition itself.
    if (nodeIdentifier.empty()) return compositionContextIndex;
    std::string c = defaultToTopLevelCompositionIdentifier(compositionIdentifier);
    auto nodes = nodeMetadata.find(c);
    if (nodes != nodeMetadata.end())
        for (size_t i = 0; i < nodes->second.size(); ++i)
            if (nodes->second[i].identifier == nodeIdentifier) return i;
    RynLogLimited("RynNodeRegistry", __LINE__, __func__, "Couldn't find index for node %s",
                  loggedName(c, nodeIdentifier).c_str());
    return unknownNodeIndex;
}

const RynNodeRegistry::NodeMetadata *RynNodeRegistry::getNodeMetadataForPort(const std::string &compositionIdentifier,
                                                                             const std::string &portIdentifier) const {
    std::string c = defaultToTopLevelCompositionIdentifier(compositionIdentifier);
    std::string nodeIdentifier, portName;
    // Only the part before the last colon is used to find the node; the port name is discarded.
    splitPortIdentifier(portIdentifier, nodeIdentifier, portName);
    auto nodes = nodeMetadata.find(c);
    if (nodes != nodeMetadata.end())
        for (const NodeMetadata &node : nodes->second)
            if (node.identifier == nodeIdentifier) return &node;
    RynLogLimited("RynNodeRegistry", __LINE__, __func__, "Couldn't find node metadata for port %s",
                  loggedName(c, portIdentifier).c_str());
    return nullptr;
}

std::string RynNodeRegistry::getCompositionIdentifierForHash(uint64_t compositionHash) const {
    auto found = compositionIdentifierForHash.find(compositionHash);
    if (found != compositionIdentifierForHash.end()) return found->second;
    RynLogLimited("RynNodeRegistry", __LINE__, __func__, "Couldn't find composition identifier for hash %lu",
                  static_cast<unsigned long>(compositionHash));
    return std::string();
}

// ---- Node contexts ----

void RynNodeRegistry::addNodeContext(const std::string &compositionIdentifier, uint64_t nodeIndex,
                                     NodeContext *nodeContext) {
    std::string c = defaultToTopLevelCompositionIdentifier(compositionIdentifier);
    // Contexts are keyed by hash, so the identifier is recorded below to allow
    // getCompositionIdentifierForHash to map it back.
    uint64_t hash = ryn::compositionHash(c);
    std::map<uint64_t, NodeContext *> &contexts = nodeContextForIndex[hash];
    // The replacement still goes ahead. The old context is not freed here, only logged.
    if (contexts.count(nodeIndex))
        RynLog("RynNodeRegistry", __LINE__, __func__, "Context overwritten for node %s",
               loggedName(c, getNodeIdentifierForIndex(c, nodeIndex)).c_str());
    contexts[nodeIndex] = nodeContext;
    compositionIdentifierForHash[hash] = c;
}

void RynNodeRegistry::removeNodeContext(const std::string &compositionIdentifier, uint64_t nodeIndex) {
    std::string c = defaultToTopLevelCompositionIdentifier(compositionIdentifier);
    // The identifier is looked up before erasing, because the full-name erase below needs it; for
    // the composition context index it is empty.
    std::string nodeIdentifier = getNodeIdentifierForIndex(c, nodeIndex);
    if (!eraseFromInnerMap(nodeContextForIndex, ryn::compositionHash(c), nodeIndex)) {
        RynLog("RynNodeRegistry", __LINE__, __func__, "Couldn't find context for node %s",
               loggedName(c, nodeIdentifier).c_str());
        return;
    }
    // A sub-composition node is filed as a composition under its full name. For the composition context the
    // name ends in "/" and matches nothing.
    compositionIdentifierForHash.erase(ryn::compositionHash(fullName(c, nodeIdentifier)));
}

NodeContext *RynNodeRegistry::getNodeContext(const std::string &compositionIdentifier, uint64_t nodeIndex) const {
    std::string c = defaultToTopLevelCompositionIdentifier(compositionIdentifier);
    auto contexts = nodeContextForIndex.find(ryn::compositionHash(c));
    if (contexts != nodeContextForIndex.end()) {
        auto found = contexts->second.find(nodeIndex);
        if (found != contexts->second.end()) return found->second;
    }
    RynLogLimited("RynNodeRegistry", __LINE__, __func__, "Couldn't find context for node %s",
                  loggedName(c, getNodeIdentifierForIndex(c, nodeIndex)).c_str());
    return nullptr;
}

NodeContext *RynNodeRegistry::getCompositionContext(const std::string &compositionIdentifier) const {
    std::string parent, nodeIdentifier;
    // A composition's own context is filed in its parent's table. For example, "Top/sub" looks up
    // node "sub" in "Top". "Top" has no slash, so it looks up the empty node in "Top", which is
    // compositionContextIndex.
    splitCompositionIdentifier(defaultToTopLevelCompositionIdentifier(compositionIdentifier), parent, nodeIdentifier);
    return getNodeContext(parent, getNodeIndexForIdentifier(parent, nodeIdentifier));
}

// ---- Port caches ----

void RynNodeRegistry::addPortIdentifier(const std::string &compositionIdentifier, const std::string &portIdentifier,
                                        void *data, RynDispatchSemaphore *nodeSemaphore, uint64_t nodeIndex,
                                        uint64_t typeIndex) {
    std::string c = defaultToTopLevelCompositionIdentifier(compositionIdentifier);
    // All four caches are keyed by the same composition and port identifiers, but only the data
    // cache checks for an overwrite.
    std::map<std::string, void *> &cells = dataForPort[c];
    if (cells.count(portIdentifier))
        RynLog("RynNodeRegistry", __LINE__, __func__, "Cache overwritten for port %s",
               loggedName(c, portIdentifier).c_str());
    cells[portIdentifier] = data;
    nodeSemaphoreForPort[c][portIdentifier] = nodeSemaphore;
    nodeIndexForPort[c][portIdentifier] = nodeIndex;
    typeIndexForPort[c][portIdentifier] = typeIndex;
}

void RynNodeRegistry::removePortIdentifier(const std::string &compositionIdentifier,
                                           const std::string &portIdentifier) {
    std::string c = defaultToTopLevelCompositionIdentifier(compositionIdentifier);
    // The name is built once and shared by all four failure logs.
    std::string name = loggedName(c, portIdentifier);
    // Each cache is erased on its own, so missing from one does not stop removal from the others.
    if (!eraseFromInnerMap(dataForPort, c, portIdentifier))
        RynLog("RynNodeRegistry", __LINE__, __func__, "Couldn't find data for port %s", name.c_str());
    if (!eraseFromInnerMap(nodeSemaphoreForPort, c, portIdentifier))
        RynLog("RynNodeRegistry", __LINE__, __func__, "Couldn't find node semaphore for port %s", name.c_str());
    if (!eraseFromInnerMap(nodeIndexForPort, c, portIdentifier))
        RynLog("RynNodeRegistry", __LINE__, __func__, "Couldn't find node index for port %s", name.c_str());
    if (!eraseFromInnerMap(typeIndexForPort, c, portIdentifier))
        RynLog("RynNodeRegistry", __LINE__, __func__, "Couldn't find type index for port %s", name.c_str());
}

void *RynNodeRegistry::getDataForPort(const std::string &compositionIdentifier,
                                      const std::string &portIdentifier) const {
    std::string c = defaultToTopLevelCompositionIdentifier(compositionIdentifier);
    // A non-null result points at the stored entry, which is copied out; a miss falls through to
    // the log.
    if (void *const *data = findCachedInfoForPort(dataForPort, c, portIdentifier)) return *data;
    RynLogLimited("RynNodeRegistry", __LINE__, __func__, "Couldn't find data for port %s",
                  loggedName(c, portIdentifier).c_str());
    return nullptr;
}

RynDispatchSemaphore *RynNodeRegistry::getNodeSemaphoreForPort(const std::string &compositionIdentifier,
                                                               const std::string &portIdentifier) const {
    std::string c = defaultToTopLevelCompositionIdentifier(compositionIdentifier);
    if (RynDispatchSemaphore *const *semaphore = findCachedInfoForPort(nodeSemaphoreForPort, c, portIdentifier))
        return *semaphore;
    RynLogLimited("RynNodeRegistry", __LINE__, __func__, "Couldn't find node semaphore for port %s",
                  loggedName(c, portIdentifier).c_str());
    return nullptr;
}

uint64_t RynNodeRegistry::getNodeIndexForPort(const std::string &compositionIdentifier,
                                              const std::string &portIdentifier) const {
    std::string c = defaultToTopLevelCompositionIdentifier(compositionIdentifier);
    if (const uint64_t *index = findCachedInfoForPort(nodeIndexForPort, c, portIdentifier)) return *index;
    RynLogLimited("RynNodeRegistry", __LINE__, __func__, "Couldn't find node index for port %s",
                  loggedName(c, portIdentifier).c_str());
    return 0;
}

uint64_t RynNodeRegistry::getTypeIndexForPort(const std::string &compositionIdentifier,
                                              const std::string &portIdentifier) const {
    std::string c = defaultToTopLevelCompositionIdentifier(compositionIdentifier);
    if (const uint64_t *index = findCachedInfoForPort(typeIndexForPort, c, portIdentifier)) return *index;
    RynLogLimited("RynNodeRegistry", __LINE__, __func__, "Couldn't find type index for port %s",
                  loggedName(c, portIdentifier).c_str());
    return 0;
}

// ---- C entry points: find the registry through the composition state and forward. ----

namespace {

RynNodeRegistry *registryFor(RynCompositionState *compositionState) {
    // Every entry point needs a registry, so a state without one fails this assertion rather than
    // being forwarded.
    RynNodeRegistry *registry = ryn::getNodeRegistry(compositionState);
    RynAssert(registry);
    return registry;
}

const char *orEmpty(const char *text) {
    // Null C strings become empty ones; an empty composition identifier then resolves to the
    // top-level one.
    return text ? text : "";
}

}  // namespace

void rynAddNodeMetadata(RynCompositionState *compositionState, const char *nodeIdentifier,
                        RynCompositionCreateContextForNodeFunction compositionCreateContextForNode,
                        RynCompositionSetPortValueFunction compositionSetPortValue,
                        RynCompositionGetPortValueFunction compositionGetPortValue,
                        RynCompositionFireTriggerPortEventFunction compositionFireTriggerPortEvent,
                        RynCompositionReleasePortDataFunction compositionReleasePortData) {
    registryFor(compositionState)
        ->addNodeMetadata(orEmpty(compositionState->compositionIdentifier), orEmpty(nodeIdentifier),
                          compositionCreateContextForNode, compositionSetPortValue, compositionGetPortValue,
                          compositionFireTriggerPortEvent, compositionReleasePortData);
}

void rynAddPortMetadata(RynCompositionState *compositionState, const char *portIdentifier, const char *portName,
                        uint64_t typeIndex, const char *initialValue) {
    registryFor(compositionState)
        ->addPortMetadata(orEmpty(compositionState->compositionIdentifier), orEmpty(portIdentifier), orEmpty(portName),
                          typeIndex, orEmpty(initialValue));
}

NodeContext *rynGetNodeContext(RynCompositionState *compositionState, uint64_t nodeIndex) {
    return registryFor(compositionState)->getNodeContext(orEmpty(compositionState->compositionIdentifier), nodeIndex);
}

NodeContext *rynGetCompositionContext(RynCompositionState *compositionState) {
    return registryFor(compositionState)->getCompositionContext(orEmpty(compositionState->compositionIdentifier));
}

void *rynGetDataForPort(RynCompositionState *compositionState, const char *portIdentifier) {
    return registryFor(compositionState)
        ->getDataForPort(orEmpty(compositionState->compositionIdentifier), orEmpty(portIdentifier));
}

RynDispatchSemaphore *rynGetNodeSemaphoreForPort(RynCompositionState *compositionState, const char *portIdentifier) {
    return registryFor(compositionState)
        ->getNodeSemaphoreForPort(orEmpty(compositionState->compositionIdentifier), orEmpty(portIdentifier));
}

uint64_t rynGetNodeIndexForPort(RynCompositionState *compositionState, const char *portIdentifier) {
    return registryFor(compositionState)
        ->getNodeIndexForPort(orEmpty(compositionState->compositionIdentifier), orEmpty(portIdentifier));
}

uint64_t rynGetTypeIndexForPort(RynCompositionState *compositionState, const char *portIdentifier) {
    return registryFor(compositionState)
        ->getTypeIndexForPort(orEmpty(compositionState->compositionIdentifier), orEmpty(portIdentifier));
}

void rynInitContextForTopLevelComposition(RynCompositionState *compositionState, bool isStateful,
                                          uint64_t compositionOutputCount) {
    // These forward the whole composition state rather than its identifier.
    registryFor(compositionState)
        ->initContextForTopLevelComposition(compositionState, isStateful, compositionOutputCount);
}

void rynFiniContextForTopLevelComposition(RynCompositionState *compositionState) {
    registryFor(compositionState)->finiContextForTopLevelComposition(compositionState);
}
