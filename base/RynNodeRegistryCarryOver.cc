// RynNodeRegistry: moving contexts and port caches aside when a composition is replaced, and handing them
// to the replacement. The carried-over tables are keyed by identifier, since a node's index may change.
#include <cstdlib>

#include "RynCompositionHash.h"
#include "RynLog.h"
#include "RynNodeRegistry.h"

namespace {

/// Copies the port's entry of `live` into `carriedOver`; false if `live` has none.
template <typename Cache>
bool copyPortEntry(const Cache &live, Cache &carriedOver, const std::string &compositionIdentifier,
                   const std::string &portIdentifier) {
    // Only copies. The live entry stays until the caller removes it, as relocatePortIdentifier
    // does afterwards.
    auto ports = live.find(compositionIdentifier);
    if (ports == live.end()) return false;
    auto found = ports->second.find(portIdentifier);
    if (found == ports->second.end()) return false;
    // A port relocated twice keeps only the later entry.
    carriedOver[compositionIdentifier][portIdentifier] = found->second;
    return true;
}

/// Removes the port from the composition's inner map and the inner map once it is empty.
template <typename Cache>
void erasePortEntry(Cache &cache, const std::string &compositionIdentifier, const std::string &portIdentifier) {
    auto ports = cache.find(compositionIdentifier);
    if (ports == cache.end()) return;
    ports->second.erase(portIdentifier);
    // Dropping the empty inner map keeps compositions with no ports out of later lookups and out
    // of print().
    if (ports->second.empty()) cache.erase(ports);
}

}  // namespace

// Moves the context out of the index-keyed table into the identifier-keyed carried-over table, so
// the next composition can find it even if the node gets another index. The context is not freed
// here. The identifier is resolved through the old composition's metadata, so this must run before
// that metadata is cleared.
void RynNodeRegistry::relocateNodeContext(const std::string &compositionIdentifier, uint64_t nodeIndex) {
    std::string c = defaultToTopLevelCompositionIdentifier(compositionIdentifier);
    std::string nodeIdentifier = getNodeIdentifierForIndex(c, nodeIndex);
    // Live contexts are filed under the composition's hash, while carried-over ones are filed
    // under its identifier string.
    auto contexts = nodeContextForIndex.find(ryn::compositionHash(c));
    if (contexts == nodeContextForIndex.end() || !contexts->second.count(nodeIndex)) {
        RynLog("RynNodeRegistry", __LINE__, __func__, "Couldn't find context for node %s",
               loggedName(c, nodeIdentifier).c_str());
        // Nothing is moved, and the old composition's tables stay as they were.
        return;
    }
    carriedOverNodeContextForIdentifier[c][nodeIdentifier] = contexts->second[nodeIndex];
    contexts->second.erase(nodeIndex);
    // Removes the composition's entry once its last node context is gone.
    if (contexts->second.empty()) nodeContextForIndex.erase(contexts);
}

// Does the reverse of relocateNodeContext. The identifier comes from the new metadata at
// `nodeIndex`, and the context is filed under that new index. Returns null when nothing was
// carried over under that identifier; the callers in this document ignore the result.
NodeContext *RynNodeRegistry::carryOverNodeContext(const std::string &compositionIdentifier, uint64_t nodeIndex) {
    std::string c = defaultToTopLevelCompositionIdentifier(compositionIdentifier);
    // The identifier under the new composition's index.
    std::string nodeIdentifier = getNodeIdentifierForIndex(c, nodeIndex);
    auto contexts = carriedOverNodeContextForIdentifier.find(c);
    if (contexts == carriedOverNodeContextForIdentifier.end() || !contexts->second.count(nodeIdentifier)) {
        RynLog("RynNodeRegistry", __LINE__, __func__, "Couldn't find context for node %s",
               loggedName(c, nodeIdentifier).c_str());
        return nullptr;
    }
    NodeContext *nodeContext = contexts->second[nodeIdentifier];
    contexts->second.erase(nodeIdentifier);
    if (contexts->second.empty()) carriedOverNodeContextForIdentifier.erase(contexts);
    // The carried-over entry is already gone, so a second call for the same node fails.
    addNodeContext(c, nodeIndex, nodeContext);
    return nodeContext;
}

// Copies each of the four caches independently. A missing entry is logged, but the others are
// still moved. Then all live entries for the port are dropped; the value cell itself is not freed.
void RynNodeRegistry::relocatePortIdentifier(const std::string &compositionIdentifier,
                                             const std::string &portIdentifier) {
    std::string c = defaultToTopLevelCompositionIdentifier(compositionIdentifier);
    // Built once because up to four log lines may need it.
    std::string name = loggedName(c, portIdentifier);
    if (!copyPortEntry(dataForPort, carriedOverDataForPort, c, portIdentifier))
        RynLog("RynNodeRegistry", __LINE__, __func__, "Couldn't find data for port %s", name.c_str());
    if (!copyPortEntry(nodeSemaphoreForPort, carriedOverNodeSemaphoreForPort, c, portIdentifier))
        RynLog("RynNodeRegistry", __LINE__, __func__, "Couldn't find node semaphore for port %s", name.c_str());
    if (!copyPortEntry(nodeIndexForPort, carriedOverNodeIndexForPort, c, portIdentifier))
        RynLog("RynNodeRegistry", __LINE__, __func__, "Couldn't find node index for port %s", name.c_str());
    if (!copyPortEntry(typeIndexForPort, carriedOverTypeIndexForPort, c, portIdentifier))
        RynLog("RynNodeRegistry", __LINE__, __func__, "Couldn't find type index for port %s", name.c_str());
    removePortIdentifier(c, portIdentifier);
}

// Only the data entry decides whether the port was carried over. The node and type indexes come
// from the caller's new metadata, not from the carried-over caches.
void RynNodeRegistry::carryOverPortIdentifier(const std::string &compositionIdentifier,
                                              const std::string &portIdentifier, uint64_t nodeIndex,
                                              uint64_t typeIndex) {
    std::string c = defaultToTopLevelCompositionIdentifier(compositionIdentifier);
    // The finder returns a pointer to const, so `const_cast` below gives back the stored `void *`.
    const void *const *data = findCachedInfoForPort(carriedOverDataForPort, c, portIdentifier);
    if (!data) {
        RynLog("RynNodeRegistry", __LINE__, __func__, "Couldn't find cache for port %s",
               loggedName(c, portIdentifier).c_str());
        return;
    }
    dataForPort[c][portIdentifier] = const_cast<void *>(*data);
    RynDispatchSemaphore *const *semaphore = findCachedInfoForPort(carriedOverNodeSemaphoreForPort, c, portIdentifier);
    // A port carried over without a semaphore entry gets null.
    nodeSemaphoreForPort[c][portIdentifier] = semaphore ? *semaphore : nullptr;
    // The node may have moved to another index.
    nodeIndexForPort[c][portIdentifier] = nodeIndex;
    typeIndexForPort[c][portIdentifier] = typeIndex;
    // Clears all four carried-over entries, so a port is handed over at most once.
    removeCarriedOverPortIdentifier(c, portIdentifier);
}

void RynNodeRegistry::carryOverPortIdentifiersForNode(const std::string &compositionIdentifier,
                                                      const std::string &nodeIdentifier, uint64_t nodeIndex,
                                                      const std::vector<std::string> &portIdentifiers,
                                                      const std::vector<uint64_t> &typeIndexes) {
    // The two vectors are parallel: `typeIndexes[i]` belongs to `portIdentifiers[i]`.
    RynAssert(portIdentifiers.size() == typeIndexes.size());
    for (size_t i = 0; i < portIdentifiers.size(); ++i)
        carryOverPortIdentifier(compositionIdentifier, portIdentifiers[i], nodeIndex, typeIndexes[i]);
}

void RynNodeRegistry::removeCarriedOverPortIdentifier(const std::string &compositionIdentifier,
                                                      const std::string &portIdentifier) {
    std::string c = defaultToTopLevelCompositionIdentifier(compositionIdentifier);
    // When the data entry is absent, any leftover semaphore or index entries for the port are left
    // in place.
    if (!findCachedInfoForPort(carriedOverDataForPort, c, portIdentifier)) {
        RynLog("RynNodeRegistry", __LINE__, __func__, "Couldn't find cache for port %s",
               loggedName(c, portIdentifier).c_str());
        return;
    }
    erasePortEntry(carriedOverDataForPort, c, portIdentifier);
    erasePortEntry(carriedOverNodeSemaphoreForPort, c, portIdentifier);
    erasePortEntry(carriedOverNodeIndexForPort, c, portIdentifier);
    erasePortEntry(carriedOverTypeIndexForPort, c, portIdentifier);
}

// The old port is looked up in the carried-over tables and the new one in the live tables. The new
// port must already be cached by addPortIdentifier, so that its type can be checked and its cell
// replaced. The carried-over entry is not removed here; that is up to the caller.
bool RynNodeRegistry::carryOverPortData(const std::string &compositionIdentifier, const std::string &oldPortIdentifier,
                                        const std::string &newPortIdentifier, PortContext *newPortContext) {
    std::string c = defaultToTopLevelCompositionIdentifier(compositionIdentifier);
    void *const *data = findCachedInfoForPort(carriedOverDataForPort, c, oldPortIdentifier);
    if (!data) {
        RynLog("RynNodeRegistry", __LINE__, __func__, "Couldn't find data for carried-over port %s",
               loggedName(c, newPortIdentifier).c_str());
        return false;
    }
    // The diff comes from outside: a cell holding a value of another type would be read as the new type.
    const uint64_t *oldTypeIndex = findCachedInfoForPort(carriedOverTypeIndexForPort, c, oldPortIdentifier);
    const uint64_t *newTypeIndex = findCachedInfoForPort(typeIndexForPort, c, newPortIdentifier);
    // The check runs only when both types are known. For example, types 3 and 3 carry the cell
    // over, while 3 and 5 return false and leave the new context unchanged.
    if (oldTypeIndex && newTypeIndex && *oldTypeIndex != *newTypeIndex) {
        RynLog("RynNodeRegistry", __LINE__, __func__,
               "Error: Couldn't carry over the data of port %s to port %s: their types differ",
               loggedName(c, oldPortIdentifier).c_str(), loggedName(c, newPortIdentifier).c_str());
        return false;
    }

    void *cell = *data;
    // The new context's own cell holds no value yet (its initial value is not set when data is carried over).
    if (newPortContext->data != cell) free(newPortContext->data);
    rynSetPortContextData(newPortContext, cell);

    auto ports = dataForPort.find(c);
    // Keeps getDataForPort pointing at the carried cell rather than the freed one.
    if (ports != dataForPort.end() && ports->second.count(newPortIdentifier))
        ports->second[newPortIdentifier] = cell;
    else
        RynLog("RynNodeRegistry", __LINE__, __func__, "Couldn't find data for port %s",
               loggedName(c, newPortIdentifier).c_str());
    // Returns true even when the live cache had no entry, because the context itself already holds
    // the carried cell.
    return true;
}
