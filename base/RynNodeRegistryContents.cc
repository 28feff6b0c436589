// RynNodeRegistry: building and tearing down the contexts of a composition and its sub-compositions, the
// runner-facing port operations, and the dump.
#include <json-c/json.h>

#include <cstdio>

#include "RynCompositionDiff.h"
#include "RynLog.h"
#include "RynNodeRegistry.h"

namespace {

// The node index under which the composition's own context is filed, next to the node indexes 0,
// 1, 2 and so on.
const uint64_t compositionContextIndex = RYN_COMPOSITION_CONTEXT_INDEX;

const char *compositionIdentifierOf(const RynCompositionState *compositionState) {
    // A state without an identifier maps to "", which defaultToTopLevelCompositionIdentifier
    // treats as the top level.
    return compositionState->compositionIdentifier ? compositionState->compositionIdentifier : "";
}

/// The composition state of a sub-composition, for the duration of a recursion.
class SubcompositionState {
public:
    // Shares the parent's runtime state but carries the sub-composition's identifier, so that
    // generated calls made during the recursion act on the sub-composition. The state is freed
    // when the object leaves scope.
    SubcompositionState(RynCompositionState *parent, const std::string &compositionIdentifier)
        : state(rynCreateCompositionState(parent->runtimeState, compositionIdentifier.c_str())) {}
    ~SubcompositionState() { rynFreeCompositionState(state); }
    SubcompositionState(const SubcompositionState &) = delete;
    SubcompositionState &operator=(const SubcompositionState &) = delete;
    RynCompositionState *get() const { return state; }

private:
    RynCompositionState *state;
};

}  // namespace

void RynNodeRegistry::initContextForTopLevelComposition(RynCompositionState *compositionState, bool isStateful,
                                                        uint64_t compositionOutputCount) {
    std::string c = defaultToTopLevelCompositionIdentifier(compositionIdentifierOf(compositionState));
    // On start a fresh composition context is created. During a live-coding swap, the context
    // relocated by the old composition's finiContextForTopLevelComposition is taken back instead.
    if (compositionDiff->isCompositionStartingOrStopping())
        addNodeContext(c, compositionContextIndex, rynCreateNodeContext(isStateful, true, compositionOutputCount));
    else
        carryOverNodeContext(c, compositionContextIndex);
    // Runs after the composition context is in place.
    initContextsForCompositionContents(compositionState);
}

// A node's position in the composition's metadata list is its node index. Each node gets a new
// context or its carried-over one, and then the same is done for its sub-composition, depth first.
void RynNodeRegistry::initContextsForCompositionContents(RynCompositionState *compositionState) {
    std::string c = defaultToTopLevelCompositionIdentifier(compositionIdentifierOf(compositionState));
    RynCompositionDiff *diff = compositionDiff;
    // Inserting here lets the loop and later lookups index `nodeMetadata[c]` without checking for
    // the key.
    nodeMetadata[c];  // the composition has a (possibly empty) list from now on

    for (uint64_t i = 0; i < nodeMetadata[c].size(); ++i) {
        // A copy: the recursion below may add metadata and move the list.
        NodeMetadata m = nodeMetadata[c][i];
        json_object *replacement = nullptr;
        // `replacement` is filled only for some changes. It is released at the end of each
        // iteration.
        RynCompositionDiff::ChangeType change = diff->findNode(c, m.identifier, &replacement);

        // Started, added and replaced nodes get fresh contexts; all other nodes reuse the ones
        // carried over.
        if (change == RynCompositionDiff::ChangeStartOrStop || change == RynCompositionDiff::ChangeAdd ||
            change == RynCompositionDiff::ChangeReplace) {
            NodeContext *nodeContext = m.compositionCreateContextForNode(i);
            RynAssert(nodeContext);
            // Port contexts and port metadata must correspond one to one, so that index `j` pairs
            // each cell with its identifier and type.
            RynAssert(nodeContext->portContextCount == m.portMetadata.size());
            addNodeContext(c, i, nodeContext);
            RynDispatchSemaphore *semaphore = nodeContext->semaphore;
            // All ports are cached before any value is set. carryOverPortData needs the new port's
            // type index and cache entry to exist.
            for (size_t j = 0; j < m.portMetadata.size(); ++j)
                addPortIdentifier(c, m.portMetadata[j].identifier, nodeContext->portContexts[j]->data, semaphore, i,
                                  m.portMetadata[j].typeIndex);

            for (size_t j = 0; j < m.portMetadata.size(); ++j) {
                PortContext *portContext = nodeContext->portContexts[j];
                // Ports without a value cell need neither a carried value nor an initial one.
                if (!portContext->data) continue;
                const PortMetadata &port = m.portMetadata[j];
                std::string oldNodeIdentifier, oldPortIdentifier;
                // The three conditions short-circuit. Data is carried over only for a replaced
                // node whose port names an old port, and only if the takeover succeeded.
                if (change == RynCompositionDiff::ChangeReplace &&
                    RynCompositionDiff::isPortReplacingAnother(port.name, replacement, oldNodeIdentifier,
                                                               oldPortIdentifier) &&
                    carryOverPortData(c, oldPortIdentifier, port.identifier, portContext)) {
                    // The old port's carried-over entries are dropped so that no later node can
                    // take the same cell.
                    removeCarriedOverPortIdentifier(c, oldPortIdentifier);
                    continue;
                }
                // Also when the old value couldn't be taken over: the new cell must not stay uninitialised.
                m.compositionSetPortValue(compositionState, port.identifier.c_str(), port.initialValue.c_str(), false,
                                          false, false, false, true);
            }
        } else {
            // The node keeps its context and its port cells. The new index `i` may differ from the
            // one it had before.
            carryOverNodeContext(c, i);
            std::vector<std::string> portIdentifiers;
            std::vector<uint64_t> typeIndexes;
            for (const PortMetadata &port : m.portMetadata) {
                portIdentifiers.push_back(port.identifier);
                typeIndexes.push_back(port.typeIndex);
            }
            carryOverPortIdentifiersForNode(c, m.identifier, i, portIdentifiers, typeIndexes);
        }

        json_object_put(replacement);

        // For example, node "Node1" in "Top" has the sub-composition "Top/Node1". Only nodes whose
        // metadata list exists are recursed into.
        std::string subcompositionIdentifier = buildCompositionIdentifier(c, m.identifier);
        if (nodeMetadata.count(subcompositionIdentifier)) {
            SubcompositionState subcomposition(compositionState, subcompositionIdentifier);
            initContextsForCompositionContents(subcomposition.get());
        }
    }
}

// Mirrors initContextForTopLevelComposition. On stop the composition context is freed; during a
// swap it is moved aside for the replacing composition.
void RynNodeRegistry::finiContextForTopLevelComposition(RynCompositionState *compositionState) {
    std::string c = defaultToTopLevelCompositionIdentifier(compositionIdentifierOf(compositionState));
    if (compositionDiff->isCompositionStartingOrStopping()) {
        // Fetched before removeNodeContext, which drops the only filing of the pointer.
        NodeContext *compositionContext = getNodeContext(c, compositionContextIndex);
        removeNodeContext(c, compositionContextIndex);
        rynFreeNodeContext(compositionContext);
    } else {
        relocateNodeContext(c, compositionContextIndex);
    }
    finiContextsForCompositionContents(compositionState);
    // The compiled composition adds its metadata again at the next set-up.
    nodeMetadata.clear();
}

void RynNodeRegistry::finiContextsForCompositionContents(RynCompositionState *compositionState) {
    std::string c = defaultToTopLevelCompositionIdentifier(compositionIdentifierOf(compositionState));
    RynCompositionDiff *diff = compositionDiff;
    auto nodes = nodeMetadata.find(c);
    // Uses find rather than operator[], so an unknown composition has zero nodes and nothing is
    // inserted.
    size_t nodeCount = nodes == nodeMetadata.end() ? 0 : nodes->second.size();

    for (uint64_t i = 0; i < nodeCount; ++i) {
        NodeMetadata m = nodeMetadata[c][i];
        json_object *replacement = nullptr;
        RynCompositionDiff::ChangeType change = diff->findNode(c, m.identifier, &replacement);

        // Stopped, removed and replaced nodes lose their context. Each cell's value is released
        // unless a replacing port takes it over.
        if (change == RynCompositionDiff::ChangeStartOrStop || change == RynCompositionDiff::ChangeRemove ||
            change == RynCompositionDiff::ChangeReplace) {
            // May be null, in which case only the port caches are dropped.
            NodeContext *nodeContext = getNodeContext(c, i);
            if (nodeContext) RynAssert(nodeContext->portContextCount == m.portMetadata.size());
            for (size_t j = 0; j < m.portMetadata.size(); ++j) {
                const PortMetadata &port = m.portMetadata[j];
                PortContext *portContext = nodeContext ? nodeContext->portContexts[j] : nullptr;
                if (portContext && portContext->data) {
                    // The retained cell survives rynFreeNodeContext below. Its cache entries move
                    // to the carried-over tables for carryOverPortData.
                    if (change == RynCompositionDiff::ChangeReplace &&
                        RynCompositionDiff::isPortBeingReplaced(port.name, replacement)) {
                        // The replacing node takes the cell over, value and all.
                        rynRetainPortContextData(portContext);
                        relocatePortIdentifier(c, port.identifier);
                        continue;
                    }
                    // Releases the value in the cell. The cell goes away with the port context.
                    m.compositionReleasePortData(portContext->data, port.typeIndex);
                }
                removePortIdentifier(c, port.identifier);
            }
            removeNodeContext(c, i);
            rynFreeNodeContext(nodeContext);
        } else {
            // An unchanged node's ports and context are moved aside under its identifier, for
            // initContextsForCompositionContents of the next composition.
            for (const PortMetadata &port : m.portMetadata)
                relocatePortIdentifier(c, port.identifier);
            relocateNodeContext(c, i);
        }

        json_object_put(replacement);

        // Sub-compositions are torn down after their node, in the same depth-first order as
        // set-up.
        std::string subcompositionIdentifier = buildCompositionIdentifier(c, m.identifier);
        if (nodeMetadata.count(subcompositionIdentifier)) {
            SubcompositionState subcomposition(compositionState, subcompositionIdentifier);
            finiContextsForCompositionContents(subcomposition.get());
        }
    }
}

// ---- Runner-facing port operations ----

void RynNodeRegistry::setPortValue(RynCompositionState *compositionState, const std::string &portIdentifier,
                                   const char *valueAsString) {
    const NodeMetadata *m = getNodeMetadataForPort(compositionIdentifierOf(compositionState), portIdentifier);
    // An unknown port makes this a no-op.
    if (!m) return;
    // A null value becomes "". The flags lock the node, propagate, send telemetry, release the old
    // value and store the new one, because events may flow while the composition runs.
    m->compositionSetPortValue(compositionState, portIdentifier.c_str(), valueAsString ? valueAsString : "", true, true,
                               true, true, true);
}

char *RynNodeRegistry::getPortValue(RynCompositionState *compositionState, const std::string &portIdentifier,
                                    bool isInterprocess) {
    const NodeMetadata *m = getNodeMetadataForPort(compositionIdentifierOf(compositionState), portIdentifier);
    if (!m) return nullptr;
    // Form 2 is the interprocess string and form 1 the plain string.
    return m->compositionGetPortValue(compositionState, portIdentifier.c_str(), isInterprocess ? 2 : 1, true);
}

char *RynNodeRegistry::getPortSummary(RynCompositionState *compositionState, const std::string &portIdentifier) {
    const NodeMetadata *m = getNodeMetadataForPort(compositionIdentifierOf(compositionState), portIdentifier);
    if (!m) return nullptr;
    // Form 0 is the summary.
    return m->compositionGetPortValue(compositionState, portIdentifier.c_str(), 0, true);
}

void RynNodeRegistry::fireTriggerPortEvent(RynCompositionState *compositionState, const std::string &portIdentifier) {
    // Unknown ports are ignored, as in the other runner-facing operations.
    const NodeMetadata *m = getNodeMetadataForPort(compositionIdentifierOf(compositionState), portIdentifier);
    if (!m) return;
    m->compositionFireTriggerPortEvent(compositionState, portIdentifier.c_str());
}

// ---- Dump ----

void RynNodeRegistry::print() const {
    const char *indent = "  ";

    printf("=== node metadatas ===\n\n");
    for (const auto &composition : nodeMetadata) {
        printf("%s%s\n", indent, composition.first.c_str());
        for (size_t i = 0; i < composition.second.size(); ++i)
            printf("%s%s%lu %s, %lu ports\n", indent, indent, static_cast<unsigned long>(i),
                   composition.second[i].identifier.c_str(),
                   static_cast<unsigned long>(composition.second[i].portMetadata.size()));
    }
    printf("\n");

    printf("=== node contexts ===\n\n");
    for (const auto &composition : nodeContextForIndex) {
        // Live contexts are keyed by hash, so the identifier is looked up again for display.
        std::string compositionIdentifier = getCompositionIdentifierForHash(composition.first);
        printf("%s%s\n", indent, compositionIdentifier.c_str());
        for (const auto &context : composition.second)
            printf("%s%s%s %p\n", indent, indent,
                   getNodeIdentifierForIndex(compositionIdentifier, context.first).c_str(),
                   static_cast<void *>(context.second));
    }
    printf("\n");

    printf("=== carried-over node contexts ===\n\n");
    for (const auto &composition : carriedOverNodeContextForIdentifier) {
        printf("%s%s\n", indent, composition.first.c_str());
        for (const auto &context : composition.second)
            printf("%s%s%s %p\n", indent, indent, context.first.c_str(), static_cast<void *>(context.second));
    }
    printf("\n");

    printf("=== cached ports ===\n\n");
    for (const auto &composition : dataForPort) {
        printf("%s%s\n", indent, composition.first.c_str());
        for (const auto &port : composition.second)
            printf("%s%s%s %p\n", indent, indent, port.first.c_str(), port.second);
    }
    printf("\n");

    printf("=== carried-over cached ports ===\n\n");
    for (const auto &composition : carriedOverDataForPort) {
        printf("%s%s\n", indent, composition.first.c_str());
        for (const auto &port : composition.second)
            printf("%s%s%s %p\n", indent, indent, port.first.c_str(), port.second);
    }
    printf("\n");
    // Flushed so the dump shows up at once even when standard output is buffered.
    fflush(stdout);
}
