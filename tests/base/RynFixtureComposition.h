// A small composition written for the engine tests (private to tests/base): node metadata, a context
// factory and value callbacks, in the shape of generated composition code. Each composition occupies a
// slot; the callbacks of a slot are plain C functions, as the registry expects, and find their composition
// through the slot.
#pragma once

#include <stdint.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "RynHeap.h"
#include "RynLog.h"
#include "RynNodeContext.h"
#include "RynNodeRegistry.h"

namespace ryn::test {

/// Type indexes of the fixture: a reference-counted text, an 8-byte integer, and no data.
enum : uint64_t { textType = 0, integerType = 1, eventType = 2 };

struct FixturePort {
    std::string name;
    uint64_t typeIndex;
    std::string initialValue;
    bool isTrigger = false;
};

struct FixtureNode {
    std::string identifier;
    std::vector<FixturePort> ports;
    bool isStateful = false;
};

/// A heap value: registered with the heap, freed when the last holder releases it.
struct FixtureText {
    std::string text;
};

/// How many FixtureText values have been freed, process-wide.
inline int &fixtureTextsFreed() {
    static int count = 0;
    return count;
}

/// Returns a new registered text with count 0; every holder retains it.
inline FixtureText *makeFixtureText(const std::string &text) {
    FixtureText *value = new FixtureText{text};
    RynRegister(value, [](void *pointer) {
        ++fixtureTextsFreed();
        delete static_cast<FixtureText *>(pointer);
    });
    return value;
}

inline int64_t integerIn(void *cell) {
    return *static_cast<int64_t *>(cell);
}
inline std::string textIn(void *cell) {
    FixtureText *text = *static_cast<FixtureText **>(cell);
    return text ? text->text : "(null)";
}

/// One call of the set-port-value callback.
struct SetPortValueCall {
    std::string compositionIdentifier;
    std::string portIdentifier;
    std::string value;
    bool lock, propagate, telemetry, hasOld, hasNew;
};

class FixtureComposition;

/// The compositions in their slots (0: "Top", 1: a sub-composition). Set and cleared by the test thread
/// while no event flows, which is when the registry calls the callbacks.
inline FixtureComposition *&fixtureSlot(int slot) {
    static FixtureComposition *slots[2] = {nullptr, nullptr};
    return slots[slot];
}

class FixtureComposition {
public:
    FixtureComposition(int slot, std::string compositionIdentifier, std::vector<FixtureNode> nodes)
        : slot(slot), compositionIdentifier(std::move(compositionIdentifier)), nodes(std::move(nodes)) {
        RynAssert(!fixtureSlot(slot));
        fixtureSlot(slot) = this;
    }
    ~FixtureComposition() { fixtureSlot(slot) = nullptr; }
    FixtureComposition(const FixtureComposition &) = delete;
    FixtureComposition &operator=(const FixtureComposition &) = delete;

    /// Registers the nodes and ports with the registry, as the generated set-up does.
    void addMetadata(RynCompositionState *parentState) {
        RynCompositionState *state =
            rynCreateCompositionState(parentState->runtimeState, compositionIdentifier.c_str());
        for (const FixtureNode &node : nodes) {
            if (slot == 0)
                rynAddNodeMetadata(state, node.identifier.c_str(), create<0>, setPortValue<0>, getPortValue<0>,
                                   fireTriggerPortEvent<0>, releasePortData<0>);
            else
                rynAddNodeMetadata(state, node.identifier.c_str(), create<1>, setPortValue<1>, getPortValue<1>,
                                   fireTriggerPortEvent<1>, releasePortData<1>);
            for (const FixturePort &port : node.ports)
                rynAddPortMetadata(state, (node.identifier + ":" + port.name).c_str(), port.name.c_str(),
                                   port.typeIndex, port.initialValue.c_str());
        }
        rynFreeCompositionState(state);
    }

    const int slot;
    const std::string compositionIdentifier;
    const std::vector<FixtureNode> nodes;

    // What the registry asked of the composition.
    std::vector<uint64_t> contextsCreated;  ///< node indexes
    std::vector<SetPortValueCall> setCalls;
    std::vector<std::string> getCalls;  ///< "port form lock"
    std::vector<std::string> fired;     ///< port identifiers
    std::vector<std::string> released;  ///< texts released through releasePortData
    std::vector<void *> cellsCreated;   ///< every value cell the factory made

private:
    NodeContext *createContext(uint64_t nodeIndex) {
        contextsCreated.push_back(nodeIndex);
        if (nodeIndex >= nodes.size()) return nullptr;
        const FixtureNode &node = nodes[nodeIndex];
        NodeContext *context = rynCreateNodeContext(node.isStateful, false, 0);
        PortContext **ports = static_cast<PortContext **>(calloc(node.ports.size() + 1, sizeof(PortContext *)));
        for (size_t i = 0; i < node.ports.size(); ++i) {
            const FixturePort &port = node.ports[i];
            void *cell = nullptr;
            if (port.typeIndex != eventType) {
                cell = malloc(8);
                memset(cell, 0xAB, 8);  // uninitialised, as generated code leaves it
                cellsCreated.push_back(cell);
            }
            std::string queueName = "ryn.composition." + node.identifier + ":" + port.name;
            ports[i] = rynCreatePortContext(cell, port.isTrigger, queueName.c_str());
        }
        rynSetNodeContextPortContexts(context, ports, node.ports.size());
        return context;
    }

    void set(RynCompositionState *state, const char *portIdentifier, const char *value, bool lock, bool propagate,
             bool telemetry, bool hasOld, bool hasNew) {
        setCalls.push_back(SetPortValueCall{state->compositionIdentifier, portIdentifier, value, lock, propagate,
                                            telemetry, hasOld, hasNew});
        void *cell = rynGetDataForPort(state, portIdentifier);
        if (!cell) return;
        uint64_t type = rynGetTypeIndexForPort(state, portIdentifier);
        if (type == textType) {
            FixtureText *old = hasOld ? *static_cast<FixtureText **>(cell) : nullptr;
            if (hasNew) {
                FixtureText *text = makeFixtureText(value);
                *static_cast<FixtureText **>(cell) = text;
                RynRetain(text);
            }
            RynRelease(old);
        } else if (type == integerType && hasNew) {
            *static_cast<int64_t *>(cell) = strtoll(value, nullptr, 10);
        }
    }

    char *get(RynCompositionState *state, const char *portIdentifier, int form, bool lock) {
        getCalls.push_back(std::string(portIdentifier) + " " + std::to_string(form) + " " + (lock ? "1" : "0"));
        void *cell = rynGetDataForPort(state, portIdentifier);
        if (!cell) return nullptr;
        uint64_t type = rynGetTypeIndexForPort(state, portIdentifier);
        std::string text = type == textType ? textIn(cell) : std::to_string(integerIn(cell));
        return strdup(text.c_str());
    }

    void release(void *cell, uint64_t typeIndex) {
        if (typeIndex != textType) return;
        FixtureText *text = *static_cast<FixtureText **>(cell);
        released.push_back(text ? text->text : "(null)");
        RynRelease(text);
    }

    template <int Slot>
    static NodeContext *create(uint64_t nodeIndex) {
        return fixtureSlot(Slot)->createContext(nodeIndex);
    }
    template <int Slot>
    static void setPortValue(RynCompositionState *state, const char *portIdentifier, const char *value, bool lock,
                             bool propagate, bool telemetry, bool hasOld, bool hasNew) {
        fixtureSlot(Slot)->set(state, portIdentifier, value, lock, propagate, telemetry, hasOld, hasNew);
    }
    template <int Slot>
    static char *getPortValue(RynCompositionState *state, const char *portIdentifier, int form, bool lock) {
        return fixtureSlot(Slot)->get(state, portIdentifier, form, lock);
    }
    template <int Slot>
    static void fireTriggerPortEvent(RynCompositionState *state, const char *portIdentifier) {
        fixtureSlot(Slot)->fired.push_back(portIdentifier);
    }
    template <int Slot>
    static void releasePortData(void *cell, uint64_t typeIndex) {
        fixtureSlot(Slot)->release(cell, typeIndex);
    }
};

}  // namespace ryn::test
