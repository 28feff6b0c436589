/**
 * The composition diff of a live-coding replacement: which nodes are added, removed or replaced (and which
 * ports of a replaced node pass their values on). Null while no replacement is under way, when every node
 * counts as new at init and as removed at fini.
 *
 * The diff format is a JSON array of objects; the keys read are "add", "remove", "replace", "with" (node
 * paths, "Top/Node") and "ports" (an array of {"map": old port name, "to": new port name}).
 *
 * Threads: used only on the thread that stops and restarts the composition, while no event flows.
 */
#pragma once

#include <stdbool.h>

#include "RynCompositionState.h"

struct json_object;

#ifdef __cplusplus
#include <string>

class RynCompositionDiff {
public:
    /// How a node takes part in a replacement; numbered as the generated code expects.
    enum ChangeType {
        ChangeStartOrStop = 0,  ///< no diff: the composition is starting or stopping
        ChangeNone = 1,         ///< unchanged (or the diff can't be parsed)
        ChangeAdd = 2,
        ChangeRemove = 3,
        ChangeReplace = 4,
    };

    RynCompositionDiff() = default;
    ~RynCompositionDiff();
    RynCompositionDiff(const RynCompositionDiff &) = delete;
    RynCompositionDiff &operator=(const RynCompositionDiff &) = delete;

    /// Takes over `diff` (malloc'd text, or null) and frees the previous one.
    void setDiff(char *diff);
    bool isCompositionStartingOrStopping() const;
    /// The change kind of the node. When the node is replaced, `*replacementObj` receives a new reference to
    /// its diff entry, which the caller releases (json_object_put); the caller initialises it to null.
    ChangeType findNode(const std::string &compositionIdentifier, const std::string &nodeIdentifier,
                        struct json_object **replacementObj) const;
    bool isNodeBeingAddedOrReplaced(const std::string &compositionIdentifier, const std::string &nodeIdentifier,
                                    struct json_object **replacementObj) const;
    bool isNodeBeingRemovedOrReplaced(const std::string &compositionIdentifier, const std::string &nodeIdentifier,
                                      struct json_object **replacementObj) const;
    /// Whether the old node's port `oldPortName` passes its value on, according to the replacement entry.
    static bool isPortBeingReplaced(const std::string &oldPortName, struct json_object *replacementObj);
    /// Whether the new node's port `newPortName` takes over a port of the replaced node; if so, gives that
    /// node's identifier and the old port's identifier.
    static bool isPortReplacingAnother(const std::string &newPortName, struct json_object *replacementObj,
                                       std::string &oldNodeIdentifier, std::string &oldPortIdentifier);

    static std::string joinPortIdentifier(const std::string &nodeIdentifier, const std::string &portName);
    static std::string convertIdentifierToPath(const std::string &compositionIdentifier,
                                               const std::string &nodeIdentifier);
    /// Splits at the last "/"; without one the outputs are left unchanged.
    static void convertPathToIdentifier(const std::string &path, std::string &compositionIdentifier,
                                        std::string &nodeIdentifier);

private:
    char *diff = nullptr;  ///< malloc'd, owned
};

extern "C" {
#endif

/// Takes over `diff` (malloc'd text) as the diff of the coming replacement.
void rynSetCompositionDiff(RynCompositionState *compositionState, char *diff);
/// See RynCompositionDiff::findNode for `replacementObj`.
bool rynIsNodeBeingAddedOrReplaced(RynCompositionState *compositionState, const char *nodeIdentifier,
                                   struct json_object **replacementObj);
bool rynIsNodeBeingRemovedOrReplaced(RynCompositionState *compositionState, const char *nodeIdentifier,
                                     struct json_object **replacementObj);

#ifdef __cplusplus
}
#endif
