// A live-coding composition diff, as the runner hands it over: the first chunk is the diff text, the next two a
// composition and node identifier to look up, the last a port name. Every look-up must classify the node without
// reading past what the diff holds, and release what it hands out.
#include <json-c/json.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "RynCompositionDiff.h"
#include "RynFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ryn::fuzz::Input input(data, size);
    const std::string diffText = ryn::fuzz::untilZero(input.chunk());
    const std::string composition = input.chunk();
    const std::string node = input.chunk();
    const std::string port = input.chunk();

    RynCompositionDiff diff;
    diff.setDiff(strdup(diffText.c_str()));
    diff.isCompositionStartingOrStopping();

    json_object *entry = nullptr;
    diff.findNode(composition, node, &entry);
    if (entry) {
        RynCompositionDiff::isPortBeingReplaced(port, entry);
        std::string oldNode, oldPort;
        RynCompositionDiff::isPortReplacingAnother(port, entry, oldNode, oldPort);
        json_object_put(entry);
    }
    for (bool added : {true, false}) {
        json_object *found = nullptr;
        if (added)
            diff.isNodeBeingAddedOrReplaced(composition, node, &found);
        else
            diff.isNodeBeingRemovedOrReplaced(composition, node, &found);
        json_object_put(found);
    }

    std::string compositionIdentifier, nodeIdentifier;
    RynCompositionDiff::convertPathToIdentifier(diffText, compositionIdentifier, nodeIdentifier);
    RynCompositionDiff::convertIdentifierToPath(composition, node);
    RynCompositionDiff::joinPortIdentifier(node, port);
    return 0;
}
