/*
 * Records which nodes a live-coding replacement adds, removes or replaces, and answers for one
 * node at a time. The diff is kept as malloc'd JSON text and parsed again on every findNode call,
 * so a setDiff takes effect at the next query. findNode turns the composition and node identifiers
 * into a "composition/node" path and looks for it among the values of every entry. It ranks the
 * keys that matched: add over remove over replace/with. The two predicates count a missing diff as
 * both added and removed. The port helpers read the "ports" pairs of the entry that findNode
 * returned. The C entry points find the diff through the composition state and replace null texts
 * with "".
 */
#include "RynCompositionDiff.h"

#include <json-c/json.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "RynLog.h"
#include "RynRuntimeLookUp.h"

namespace {

/// The text of a JSON value: a string's content, any other value's JSON form.
std::string textOf(json_object *value) {
    // A null result becomes "", so the comparisons below never see a null pointer.
    const char *text = json_object_get_string(value);
    return text ? text : "";
}

}  // namespace

RynCompositionDiff::~RynCompositionDiff() {
    // free does nothing on null, so an object whose diff was never set needs no check.
    free(diff);
}

void RynCompositionDiff::setDiff(char *newDiff) {
    // The previous text is freed before the new one is taken, so the object owns at most one diff.
    free(diff);
    diff = newDiff;
}

bool RynCompositionDiff::isCompositionStartingOrStopping() const {
    return !diff;
}

RynCompositionDiff::ChangeType RynCompositionDiff::findNode(const std::string &compositionIdentifier,
                                                            const std::string &nodeIdentifier,
                                                            json_object **replacementObj) const {
    // With no diff, every node counts as both added and removed in the two predicates below.
    if (!diff) return ChangeStartOrStop;

    json_object *diffJson = json_tokener_parse(diff);
    if (!diffJson) {
        RynLog("RynCompositionDiff", __LINE__, __func__, "Couldn't parse the composition diff: %s", diff);
        // An unparseable diff leaves every node unchanged, so it is neither initialised nor torn
        // down.
        return ChangeNone;
    }

    // For example "Top" and "Node" give "Top/Node".
    std::string path = convertIdentifierToPath(compositionIdentifier, nodeIdentifier);
    std::set<std::string> keysMentioningNode;
    json_object *replacement = nullptr;  // a later match replaces an earlier one
    // Anything but an array of objects mentions no node.
    size_t count = json_object_is_type(diffJson, json_type_array) ? json_object_array_length(diffJson) : 0;
    for (size_t i = 0; i < count; ++i) {
        json_object *change = json_object_array_get_idx(diffJson, i);
        if (!json_object_is_type(change, json_type_object)) continue;
        // Every key of the entry is compared, known or not. A non-string value compares by its
        // JSON text.
        json_object_object_foreach(change, key, value) {
            if (textOf(value) != path) continue;
            keysMentioningNode.insert(key);
            // The whole entry is kept, with its own reference, because the port helpers later read
            // its "ports".
            if (!strcmp(key, "replace") || !strcmp(key, "with")) {
                json_object_put(replacement);
                replacement = json_object_get(change);
            }
        }
    }
    // The reference goes to the caller only if it asked for one; otherwise it is released here.
    if (replacement && replacementObj)
        *replacementObj = replacement;
    else
        json_object_put(replacement);
    // The kept entry outlives the parsed array because json_object_get took a reference to it.
    json_object_put(diffJson);

    // Entries {"add":"Top/A"} and {"remove":"Top/A"} together give ChangeAdd.
    if (keysMentioningNode.count("add")) return ChangeAdd;
    if (keysMentioningNode.count("remove")) return ChangeRemove;
    if (keysMentioningNode.count("replace") || keysMentioningNode.count("with")) return ChangeReplace;
    return ChangeNone;
}

bool RynCompositionDiff::isNodeBeingAddedOrReplaced(const std::string &compositionIdentifier,
                                                    const std::string &nodeIdentifier,
                                                    json_object **replacementObj) const {
    ChangeType change = findNode(compositionIdentifier, nodeIdentifier, replacementObj);
    return change == ChangeStartOrStop || change == ChangeAdd || change == ChangeReplace;
}

bool RynCompositionDiff::isNodeBeingRemovedOrReplaced(const std::string &compositionIdentifier,
                                                      const std::string &nodeIdentifier,
                                                      json_object **replacementObj) const {
    ChangeType change = findNode(compositionIdentifier, nodeIdentifier, replacementObj);
    return change == ChangeStartOrStop || change == ChangeRemove || change == ChangeReplace;
}

bool RynCompositionDiff::isPortBeingReplaced(const std::string &oldPortName, json_object *replacementObj) {
    json_object *ports = nullptr;
    // A null entry, a missing "ports" key or a non-array value means the port passes nothing on.
    if (!replacementObj || !json_object_object_get_ex(replacementObj, "ports", &ports) ||
        !json_object_is_type(ports, json_type_array))
        return false;
    size_t count = json_object_array_length(ports);
    for (size_t i = 0; i < count; ++i) {
        json_object *port = json_object_array_get_idx(ports, i);
        json_object *map = nullptr;
        if (json_object_is_type(port, json_type_object) && json_object_object_get_ex(port, "map", &map) &&
            textOf(map) == oldPortName)
            return true;
    }
    return false;
}

bool RynCompositionDiff::isPortReplacingAnother(const std::string &newPortName, json_object *replacementObj,
                                                std::string &oldNodeIdentifier, std::string &oldPortIdentifier) {
    if (!replacementObj) return false;
    json_object *replace = nullptr;
    // Without a "replace" key, oldNodeIdentifier keeps whatever the caller passed in. With
    // "Top/Old" it becomes "Old".
    if (json_object_object_get_ex(replacementObj, "replace", &replace)) {
        std::string oldCompositionIdentifier;
        convertPathToIdentifier(textOf(replace), oldCompositionIdentifier, oldNodeIdentifier);
    }
    json_object *ports = nullptr;
    if (!json_object_object_get_ex(replacementObj, "ports", &ports) || !json_object_is_type(ports, json_type_array))
        return false;
    size_t count = json_object_array_length(ports);
    for (size_t i = 0; i < count; ++i) {
        json_object *port = json_object_array_get_idx(ports, i);
        json_object *to = nullptr;
        if (!json_object_is_type(port, json_type_object) || !json_object_object_get_ex(port, "to", &to) ||
            textOf(to) != newPortName)
            continue;
        json_object *map = nullptr;
        // A pair with no "map" gives an empty old port name, so the identifier is for example
        // "Old:".
        std::string oldPortName = json_object_object_get_ex(port, "map", &map) ? textOf(map) : "";
        oldPortIdentifier = joinPortIdentifier(oldNodeIdentifier, oldPortName);
        return true;
    }
    return false;
}

std::string RynCompositionDiff::joinPortIdentifier(const std::string &nodeIdentifier, const std::string &portName) {
    return nodeIdentifier + ":" + portName;
}

std::string RynCompositionDiff::convertIdentifierToPath(const std::string &compositionIdentifier,
                                                        const std::string &nodeIdentifier) {
    return compositionIdentifier + "/" + nodeIdentifier;
}

void RynCompositionDiff::convertPathToIdentifier(const std::string &path, std::string &compositionIdentifier,
                                                 std::string &nodeIdentifier) {
    // The last slash is used, so "Top/Sub/Node" gives composition "Top/Sub" and node "Node".
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return;
    compositionIdentifier = path.substr(0, slash);
    nodeIdentifier = path.substr(slash + 1);
}

// ---- C entry points: find the diff through the composition state and forward. ----

namespace {

RynCompositionDiff *compositionDiffFor(RynCompositionState *compositionState) {
    RynCompositionDiff *compositionDiff = ryn::getCompositionDiff(compositionState);
    // Each composition state reaching these entry points is expected to have a diff object.
    RynAssert(compositionDiff);
    return compositionDiff;
}

const char *orEmpty(const char *text) {
    return text ? text : "";
}

}  // namespace

void rynSetCompositionDiff(RynCompositionState *compositionState, char *diff) {
    // Ownership of the malloc'd text passes to the diff object, which frees it on the next setDiff
    // or on destruction.
    compositionDiffFor(compositionState)->setDiff(diff);
}

bool rynIsNodeBeingAddedOrReplaced(RynCompositionState *compositionState, const char *nodeIdentifier,
                                   json_object **replacementObj) {
    return compositionDiffFor(compositionState)
        ->isNodeBeingAddedOrReplaced(orEmpty(compositionState->compositionIdentifier), orEmpty(nodeIdentifier),
                                     replacementObj);
}

bool rynIsNodeBeingRemovedOrReplaced(RynCompositionState *compositionState, const char *nodeIdentifier,
                                     json_object **replacementObj) {
    return compositionDiffFor(compositionState)
        ->isNodeBeingRemovedOrReplaced(orEmpty(compositionState->compositionIdentifier), orEmpty(nodeIdentifier),
                                       replacementObj);
}
