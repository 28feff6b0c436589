/*
 * Tests RynNodeRegistry against a fixture composition run by a test engine. It covers the static
 * helpers that split and join identifiers, and loading the top-level identifier from a loaded
 * image. It also covers lookups by composition identifier with the diagnostics they log, the port
 * cache and node context maps, and the init/fini cycle. Init builds every context, cached port and
 * initial value for a composition and its sub-compositions, and fini tears them down. logsOf
 * captures each diagnostic as a module, function and message triple. The lifecycle tests then
 * check that print shows every map empty and that heap blocks and freed texts balance.
 */
#include "RynNodeRegistry.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "RynCompositionDiff.h"
#include "RynEngineTestSupport.h"
#include "RynFixtureComposition.h"
#include "RynRuntimeUtilities.h"

// The top-level identifier that a compiled composition exports (tests export their symbols).
extern "C" {
// extern "C" keeps the name unmangled so it can be looked up by this exact name in the handle
// given to updateCompositionSymbols. Its value "Top" matches the fixtures' composition identifier.
const char *rynTopLevelCompositionIdentifier = "Top";
}

namespace {

using ryn::test::Engine;
using ryn::test::FixtureComposition;
using ryn::test::LogLine;
using ryn::test::logsOf;
using Logs = std::vector<LogLine>;

// The index under which a composition's own context is filed. Looking up an empty node identifier
// returns it, and an unknown identifier returns one less.
const uint64_t compositionIndex = RYN_COMPOSITION_CONTEXT_INDEX;

// Builds an expected log line in the same shape logsOf collects.
LogLine registryLog(const char *function, const std::string &message) {
    return {"RynNodeRegistry", function, message};
}

/// Three nodes: a trigger node, a stateful node with a text and an integer, and a node with an event-only port.
std::vector<ryn::test::FixtureNode> threeNodes() {
    using ryn::test::eventType;
    using ryn::test::integerType;
    using ryn::test::textType;
    // Node indexes follow list order (Trigger 0, Counter 1, Output 2), and the lookup tests rely
    // on them. The default strings come back as the initial values stored at init. Event-typed
    // ports get no initial-value call.
    return {
        {"Trigger", {{"fire", eventType, ""}, {"spunOff", eventType, "", true}}},
        {"Counter", {{"label", textType, "hello"}, {"count", integerType, "3"}, {"total", integerType, ""}}, true},
        {"Output", {{"refresh", eventType, ""}, {"value", integerType, "5"}}},
    };
}

// ---- Identifiers ----

struct SplitCase {
    const char *identifier;
    const char *first;
    const char *second;
};

// Splits at the last slash. With no slash, the whole string is the parent and the node is empty.
// Both outputs are always overwritten, which the starting values "x" and "y" show.
TEST(RynNodeRegistryIdentifierTest, SplitCompositionIdentifierAtTheLastSlash) {
    for (SplitCase c : {SplitCase{"Top", "Top", ""}, SplitCase{"Top/Sub", "Top", "Sub"},
                        SplitCase{"Top/Sub/Inner", "Top/Sub", "Inner"}, SplitCase{"", "", ""}}) {
        std::string parent = "x", node = "y";
        RynNodeRegistry::splitCompositionIdentifier(c.identifier, parent, node);
        EXPECT_EQ(parent, c.first) << c.identifier;
        EXPECT_EQ(node, c.second) << c.identifier;
    }
    EXPECT_EQ(RynNodeRegistry::buildCompositionIdentifier("Top/Sub", "Inner"), "Top/Sub/Inner");
}

// Unlike the composition split, a string with no colon leaves both outputs untouched.
TEST(RynNodeRegistryIdentifierTest, SplitPortIdentifierAtTheLastColon) {
    for (SplitCase c : {SplitCase{"ChangeSpeed:speed", "ChangeSpeed", "speed"}, SplitCase{"A:b:c", "A:b", "c"},
                        SplitCase{"NoColon", "untouched", "untouched"}}) {
        std::string node = "untouched", port = "untouched";
        RynNodeRegistry::splitPortIdentifier(c.identifier, node, port);
        EXPECT_EQ(node, c.first) << c.identifier;
        EXPECT_EQ(port, c.second) << c.identifier;
    }
}

// Before any symbols are loaded, the getter returns null and the default function returns its
// argument unchanged. dlopen(nullptr) gives the main program's handle, where the variable above is
// exported. libc lacks that symbol, so the call throws runtime_error with a fixed prefix followed
// by the loader's own error text, which names the symbol.
TEST(RynNodeRegistryIdentifierTest, FindsTheTopLevelIdentifierThroughTheLoader) {
    // A registry needs only the composition diff, not a whole engine.
    RynCompositionDiff diff;
    RynNodeRegistry registry(&diff);
    EXPECT_EQ(registry.getTopLevelCompositionIdentifier(), nullptr);
    EXPECT_EQ(registry.defaultToTopLevelCompositionIdentifier(""), "");

    void *self = dlopen(nullptr, RTLD_NOW);
    registry.updateCompositionSymbols(self);
    EXPECT_STREQ(registry.getTopLevelCompositionIdentifier(), "Top");
    EXPECT_EQ(registry.defaultToTopLevelCompositionIdentifier(""), "Top");
    EXPECT_EQ(registry.defaultToTopLevelCompositionIdentifier("Top/Sub"), "Top/Sub");
    dlclose(self);

    // RTLD_NOLOAD returns a handle only for a library that is already loaded, so the test never
    // loads anything new.
    void *libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(libc, nullptr);
    try {
        registry.updateCompositionSymbols(libc);
        ADD_FAILURE() << "no error for a missing symbol";
    } catch (const std::runtime_error &error) {
        std::string prefix =
            "The composition couldn't be started because its rynTopLevelCompositionIdentifier variable couldn't be "
            "found : ";
        std::string text = error.what();
        EXPECT_EQ(text.substr(0, prefix.size()), prefix);
        EXPECT_NE(text.find("rynTopLevelCompositionIdentifier", prefix.size()), std::string::npos)
            << "ends with the loader's error: " << text;
    }
    dlclose(libc);
}

// ---- Lookups and their diagnostics ----

class RynNodeRegistryLookupTest : public testing::Test {
protected:
    // Each test gets a fresh engine, with the three-node metadata registered under "Top" but with
    // no contexts initialised.
    RynNodeRegistryLookupTest() : composition(0, "Top", threeNodes()) { composition.addMetadata(state()); }
    RynCompositionState *state() { return engine.compositionState(); }
    RynNodeRegistry *registry() { return engine.registry(); }

    Engine engine;
    FixtureComposition composition;
};

// Hits log nothing, and neither does asking for the identifier at the composition index, which
// returns "". Each miss logs exactly one line naming the composition and the node index or
// identifier it looked for.
TEST_F(RynNodeRegistryLookupTest, NodeIdentifiersAndIndexes) {
    Logs logs = logsOf([&] {
        EXPECT_EQ(registry()->getNodeIdentifierForIndex("Top", 1), "Counter");
        EXPECT_EQ(registry()->getNodeIdentifierForIndex("Top", compositionIndex), "");
        EXPECT_EQ(registry()->getNodeIndexForIdentifier("Top", "Output"), 2u);
        EXPECT_EQ(registry()->getNodeIndexForIdentifier("Top", ""), compositionIndex);
        EXPECT_EQ(registry()->getNodeIndexForIdentifier("", "Counter"), 1u) << "empty means the top level";
        ASSERT_NE(registry()->getNodeMetadataForPort("Top", "Counter:count"), nullptr);
        EXPECT_EQ(registry()->getNodeMetadataForPort("Top", "Counter:count")->portMetadata.size(), 3u);
    });
    EXPECT_TRUE(logs.empty());

    logs = logsOf([&] {
        EXPECT_EQ(registry()->getNodeIdentifierForIndex("Top", 3), "");
        EXPECT_EQ(registry()->getNodeIdentifierForIndex("Other", 0), "");
        // An unknown identifier gives compositionIndex - 1, which is distinct from the
        // composition's own index.
        EXPECT_EQ(registry()->getNodeIndexForIdentifier("Top", "Nope"), compositionIndex - 1);
        EXPECT_EQ(registry()->getNodeMetadataForPort("Top", "Nope:x"), nullptr);
        EXPECT_EQ(registry()->getCompositionIdentifierForHash(12345), "");
    });
    EXPECT_EQ(
        logs,
        (Logs{registryLog("getNodeIdentifierForIndex", "Couldn't find identifier for node Top/3"),
              registryLog("getNodeIdentifierForIndex", "Couldn't find identifier for node Other/0"),
              registryLog("getNodeIndexForIdentifier", "Couldn't find index for node Top/Nope"),
              registryLog("getNodeMetadataForPort", "Couldn't find node metadata for port Top/Nope:x"),
              registryLog("getCompositionIdentifierForHash", "Couldn't find composition identifier for hash 12345")}));
}

// A second add for the same port replaces all cached fields and logs one overwrite. The getters
// then read &b, node index 4 and type index 2. Removing an unknown port logs one line for each of
// the four caches and leaves other entries alone. Missing lookups return null or 0 and log under
// the getter's name. Before init, index 0 has no context, and the message names it Trigger from
// the metadata.
TEST_F(RynNodeRegistryLookupTest, PortCacheOverwriteAndMissingEntries) {
    int a = 0, b = 0;
    Logs logs = logsOf([&] {
        registry()->addPortIdentifier("Top", "Counter:count", &a, nullptr, 1, 1);
        registry()->addPortIdentifier("Top", "Counter:count", &b, nullptr, 4, 2);
    });
    EXPECT_EQ(logs, Logs{registryLog("addPortIdentifier", "Cache overwritten for port Top/Counter:count")});
    EXPECT_EQ(rynGetDataForPort(state(), "Counter:count"), &b);
    EXPECT_EQ(rynGetNodeIndexForPort(state(), "Counter:count"), 4u);
    EXPECT_EQ(rynGetTypeIndexForPort(state(), "Counter:count"), 2u);

    logs = logsOf([&] { registry()->removePortIdentifier("Top", "Counter:nope"); });
    EXPECT_EQ(logs, (Logs{registryLog("removePortIdentifier", "Couldn't find data for port Top/Counter:nope"),
                          registryLog("removePortIdentifier", "Couldn't find node semaphore for port Top/Counter:nope"),
                          registryLog("removePortIdentifier", "Couldn't find node index for port Top/Counter:nope"),
                          registryLog("removePortIdentifier", "Couldn't find type index for port Top/Counter:nope")}));
    EXPECT_EQ(rynGetDataForPort(state(), "Counter:count"), &b) << "the other port is untouched";

    logs = logsOf([&] {
        EXPECT_EQ(rynGetDataForPort(state(), "Counter:nope"), nullptr);
        EXPECT_EQ(rynGetNodeSemaphoreForPort(state(), "Counter:nope"), nullptr);
        EXPECT_EQ(rynGetNodeIndexForPort(state(), "Counter:nope"), 0u);
        EXPECT_EQ(rynGetTypeIndexForPort(state(), "Counter:nope"), 0u);
        EXPECT_EQ(rynGetNodeContext(state(), 0), nullptr);
    });
    EXPECT_EQ(logs,
              (Logs{registryLog("getDataForPort", "Couldn't find data for port Top/Counter:nope"),
                    registryLog("getNodeSemaphoreForPort", "Couldn't find node semaphore for port Top/Counter:nope"),
                    registryLog("getNodeIndexForPort", "Couldn't find node index for port Top/Counter:nope"),
                    registryLog("getTypeIndexForPort", "Couldn't find type index for port Top/Counter:nope"),
                    registryLog("getNodeContext", "Couldn't find context for node Top/Trigger")}));
    // Removes the entry that points at the local b, so nothing in the registry refers to this
    // stack frame after the test.
    registry()->removePortIdentifier("Top", "Counter:count");
}

// Contexts are filed by composition and node index, and the overwrite message names the node
// through its metadata (index 1 is Counter). After removing the entry, the test frees both
// contexts itself.
TEST_F(RynNodeRegistryLookupTest, NodeContextsAreFiledByCompositionAndIndex) {
    NodeContext *first = rynCreateNodeContext(false, false, 0);
    NodeContext *second = rynCreateNodeContext(false, false, 0);
    Logs logs = logsOf([&] {
        registry()->addNodeContext("Top", 1, first);
        registry()->addNodeContext("Top", 1, second);
    });
    EXPECT_EQ(logs, Logs{registryLog("addNodeContext", "Context overwritten for node Top/Counter")});
    EXPECT_EQ(rynGetNodeContext(state(), 1), second);

    registry()->removeNodeContext("Top", 1);
    logs = logsOf([&] { registry()->removeNodeContext("Top", 1); });
    EXPECT_EQ(logs, Logs{registryLog("removeNodeContext", "Couldn't find context for node Top/Counter")});
    rynFreeNodeContext(first);
    rynFreeNodeContext(second);
}

TEST_F(RynNodeRegistryLookupTest, PortMetadataWithoutANodeIsIgnored) {
    rynAddPortMetadata(state(), "Nobody:x", "x", 1, "");  // "Top" has nodes: lands on the last one
    // Output is the last node. The stray port brings it from 2 ports to 3.
    EXPECT_EQ(registry()->getNodeMetadataForPort("Top", "Output:value")->portMetadata.size(), 3u);
    // Elsewhere has no node metadata, so the port has nowhere to go. The lookup for index 0 still
    // misses and logs once.
    RynCompositionState *other = rynCreateCompositionState(&engine.runtimeState, "Elsewhere");
    rynAddPortMetadata(other, "Nobody:x", "x", 1, "");
    Logs logs = logsOf([&] { EXPECT_EQ(registry()->getNodeIdentifierForIndex("Elsewhere", 0), ""); });
    EXPECT_EQ(logs.size(), 1u) << "no node was made up for the port";
    rynFreeCompositionState(other);
}

// ---- Init and fini of the whole composition ----

TEST(RynNodeRegistryLifecycleTest, InitBuildsEveryContextAndCacheAndFiniEmptiesEverything) {
    // Counts are taken before the engine exists, so the final comparison catches any block that
    // init or fini leaves registered.
    unsigned long blocksBefore = RynHeap_countRegistered();
    int textsFreedBefore = ryn::test::fixtureTextsFreed();
    Engine engine;
    RynCompositionState *state = engine.compositionState();
    FixtureComposition composition(0, "Top", threeNodes());
    composition.addMetadata(state);
    // true and 2 give the composition context an instance-data cell and two output-event flags, as
    // the checks below show.
    rynInitContextForTopLevelComposition(state, true, 2);

    // Composition context under all-ones, the one rynGetCompositionContext finds.
    NodeContext *compositionContext = rynGetCompositionContext(state);
    ASSERT_NE(compositionContext, nullptr);
    EXPECT_EQ(rynGetNodeContext(state, compositionIndex), compositionContext);
    EXPECT_NE(compositionContext->executingEventIds, nullptr);
    EXPECT_NE(rynGetNodeContextInstanceData(compositionContext), nullptr) << "stateful";
    EXPECT_FALSE(rynGetNodeContextOutputEvent(compositionContext, 1));

    // The fixture records each node index in the order init created its context.
    EXPECT_EQ(composition.contextsCreated, (std::vector<uint64_t>{0, 1, 2}));
    for (uint64_t i = 0; i < 3; ++i) {
        NodeContext *node = rynGetNodeContext(state, i);
        ASSERT_NE(node, nullptr);
        const ryn::test::FixtureNode &fixture = composition.nodes[i];
        for (size_t j = 0; j < fixture.ports.size(); ++j) {
            std::string port = fixture.identifier + ":" + fixture.ports[j].name;
            // For port j of node i, the cache holds the data of the node's port context j, the
            // node's semaphore, i and the fixture's type index.
            EXPECT_EQ(rynGetDataForPort(state, port.c_str()), rynGetNodeContextPortContext(node, j)->data) << port;
            EXPECT_EQ(rynGetNodeSemaphoreForPort(state, port.c_str()), rynGetNodeContextSemaphore(node)) << port;
            EXPECT_EQ(rynGetNodeIndexForPort(state, port.c_str()), i) << port;
            EXPECT_EQ(rynGetTypeIndexForPort(state, port.c_str()), fixture.ports[j].typeIndex) << port;
        }
    }
    EXPECT_EQ(rynGetDataForPort(state, "Output:refresh"), nullptr) << "event-only ports are cached with no cell";

    // Every port with a cell got its initial value, storing it and nothing more.
    std::vector<std::string> initialised;
    // Init's set calls leave lock, propagation, telemetry and the old value off. They follow node
    // order and then port order, and they skip event-only ports. The empty default of
    // Counter:total is still set.
    for (const ryn::test::SetPortValueCall &call : composition.setCalls) {
        initialised.push_back(call.portIdentifier + "=" + call.value);
        EXPECT_EQ(call.compositionIdentifier, "Top");
        EXPECT_FALSE(call.lock || call.propagate || call.telemetry || call.hasOld);
        EXPECT_TRUE(call.hasNew);
    }
    EXPECT_EQ(initialised,
              (std::vector<std::string>{"Counter:label=hello", "Counter:count=3", "Counter:total=", "Output:value=5"}));
    EXPECT_EQ(ryn::test::textIn(rynGetDataForPort(state, "Counter:label")), "hello");
    EXPECT_EQ(ryn::test::integerIn(rynGetDataForPort(state, "Output:value")), 5);

    // The runtime's own states carry the empty identifier, which stands for the top level.
    RynCompositionState *runtimeOwn = rynCreateCompositionState(&engine.runtimeState, "");
    EXPECT_EQ(rynGetCompositionContext(runtimeOwn), compositionContext);
    EXPECT_EQ(rynGetNodeContext(runtimeOwn, 1), rynGetNodeContext(state, 1));
    rynFreeCompositionState(runtimeOwn);

    // Fini releases the one text, "hello", exactly once. Afterwards print shows all five maps
    // empty and the heap count is back to its starting value.
    rynFiniContextForTopLevelComposition(state);
    EXPECT_EQ(composition.released, std::vector<std::string>{"hello"}) << "each text released once";
    EXPECT_EQ(ryn::test::fixtureTextsFreed() - textsFreedBefore, 1);
    EXPECT_EQ(engine.print(),
              "=== node metadatas ===\n\n\n=== node contexts ===\n\n\n=== carried-over node contexts ===\n\n\n"
              "=== cached ports ===\n\n\n=== carried-over cached ports ===\n\n\n");
    EXPECT_EQ(RynHeap_countRegistered(), blocksBefore);
}

// Node Sub of Top instantiates the composition Top/Sub. Initialising the top level recurses into
// it, creating its node contexts and setting its initial values under Top/Sub. Fini recurses too,
// releasing "x" from Top and "inner" from the sub-composition.
TEST(RynNodeRegistryLifecycleTest, SubCompositionsAreBuiltAndTornDownRecursively) {
    using ryn::test::integerType;
    using ryn::test::textType;
    int textsFreedBefore = ryn::test::fixtureTextsFreed();
    Engine engine;
    RynCompositionState *state = engine.compositionState();
    FixtureComposition top(0, "Top", {{"Before", {{"value", integerType, "1"}}}, {"Sub", {{"in", textType, "x"}}}});
    FixtureComposition sub(1, "Top/Sub", {{"Inner", {{"label", textType, "inner"}, {"n", integerType, "2"}}}});
    top.addMetadata(state);
    sub.addMetadata(state);
    rynInitContextForTopLevelComposition(state, false, 0);

    RynCompositionState *subState = rynCreateCompositionState(&engine.runtimeState, "Top/Sub");
    EXPECT_EQ(sub.contextsCreated, std::vector<uint64_t>{0});
    NodeContext *inner = rynGetNodeContext(subState, 0);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(rynGetDataForPort(subState, "Inner:label"), rynGetNodeContextPortContext(inner, 0)->data);
    EXPECT_EQ(ryn::test::integerIn(rynGetDataForPort(subState, "Inner:n")), 2);
    ASSERT_EQ(sub.setCalls.size(), 2u);
    EXPECT_EQ(sub.setCalls[0].compositionIdentifier, "Top/Sub") << "initial values through the sub-composition";
    // A sub-composition's context is the context of the node that instantiates it.
    EXPECT_EQ(rynGetCompositionContext(subState), rynGetNodeContext(state, 1));
    // The hash of a built composition identifier maps back to that identifier.
    EXPECT_EQ(engine.registry()->getCompositionIdentifierForHash(RynRuntimeUtilities::hash("Top/Sub")), "Top/Sub");

    rynFiniContextForTopLevelComposition(state);
    EXPECT_EQ(top.released, std::vector<std::string>{"x"});
    EXPECT_EQ(sub.released, std::vector<std::string>{"inner"});
    EXPECT_EQ(ryn::test::fixtureTextsFreed() - textsFreedBefore, 2);
    EXPECT_EQ(engine.print(),
              "=== node metadatas ===\n\n\n=== node contexts ===\n\n\n=== carried-over node contexts ===\n\n\n"
              "=== cached ports ===\n\n\n=== carried-over cached ports ===\n\n\n");
    rynFreeCompositionState(subState);
}

// In print, each section has a header, a blank line, the composition identifier indented two
// spaces and its entries indented four. Node metadata shows index, identifier and port count.
// Contexts are listed by node identifier, with the composition's own context last. Cached ports
// show their data pointer, so the event-only A:y shows null.
TEST(RynNodeRegistryLifecycleTest, PrintListsEveryMapInKeyOrder) {
    using ryn::test::integerType;
    Engine engine;
    RynCompositionState *state = engine.compositionState();
    FixtureComposition composition(0, "Top",
                                   {{"A", {{"x", integerType, "1"}, {"y", ryn::test::eventType, ""}}}, {"B", {}}});
    composition.addMetadata(state);
    rynInitContextForTopLevelComposition(state, false, 0);

    auto pointer = [](const void *p) {
        char text[32];
        snprintf(text, sizeof text, "%p", p);
        return std::string(text);
    };
    std::string expected = "=== node metadatas ===\n\n  Top\n    0 A, 2 ports\n    1 B, 0 ports\n\n";
    expected += "=== node contexts ===\n\n  Top\n";
    expected += "    A " + pointer(rynGetNodeContext(state, 0)) + "\n";
    expected += "    B " + pointer(rynGetNodeContext(state, 1)) + "\n";
    // The composition context has an empty node identifier, which leaves five spaces before its
    // pointer.
    expected += "     " + pointer(rynGetCompositionContext(state)) + "\n\n";
    expected += "=== carried-over node contexts ===\n\n\n";
    expected += "=== cached ports ===\n\n  Top\n";
    expected += "    A:x " + pointer(rynGetDataForPort(state, "A:x")) + "\n";
    expected += "    A:y " + pointer(nullptr) + "\n\n";
    expected += "=== carried-over cached ports ===\n\n\n";
    EXPECT_EQ(engine.print(), expected);
    rynFiniContextForTopLevelComposition(state);
}

// Clearing setCalls after init keeps only the runner-facing calls. Unlike init, setPortValue turns
// on lock, propagation, telemetry and both values. getPortValue and getPortSummary return heap
// strings that the caller frees.
TEST(RynNodeRegistryLifecycleTest, RunnerFacingPortOperationsGoThroughTheComposition) {
    Engine engine;
    RynCompositionState *state = engine.compositionState();
    FixtureComposition composition(0, "Top", threeNodes());
    composition.addMetadata(state);
    rynInitContextForTopLevelComposition(state, true, 1);
    composition.setCalls.clear();
    RynNodeRegistry *registry = engine.registry();

    registry->setPortValue(state, "Counter:label", "world");
    ASSERT_EQ(composition.setCalls.size(), 1u);
    const ryn::test::SetPortValueCall &call = composition.setCalls[0];
    EXPECT_EQ(call.portIdentifier, "Counter:label");
    EXPECT_EQ(call.value, "world");
    EXPECT_TRUE(call.lock && call.propagate && call.telemetry && call.hasOld && call.hasNew);

    char *value = registry->getPortValue(state, "Counter:label", false);
    EXPECT_STREQ(value, "world");
    free(value);
    free(registry->getPortValue(state, "Counter:count", true));
    free(registry->getPortSummary(state, "Counter:count"));
    EXPECT_EQ(composition.getCalls,
              (std::vector<std::string>{"Counter:label 1 1", "Counter:count 2 1", "Counter:count 0 1"}));
    registry->fireTriggerPortEvent(state, "Trigger:spunOff");
    EXPECT_EQ(composition.fired, std::vector<std::string>{"Trigger:spunOff"});

    // For a port with no node metadata, each of the four operations logs the same miss, returns
    // null where it returns a value and makes no call into the composition.
    Logs logs = logsOf([&] {
        registry->setPortValue(state, "Missing:x", "1");
        EXPECT_EQ(registry->getPortValue(state, "Missing:x", true), nullptr);
        EXPECT_EQ(registry->getPortSummary(state, "Missing:x"), nullptr);
        registry->fireTriggerPortEvent(state, "Missing:x");
    });
    EXPECT_EQ(logs,
              Logs(4, registryLog("getNodeMetadataForPort", "Couldn't find node metadata for port Top/Missing:x")));
    EXPECT_EQ(composition.setCalls.size(), 1u);
    EXPECT_EQ(composition.fired.size(), 1u);

    // At fini, only the current text "world" is recorded as released.
    rynFiniContextForTopLevelComposition(state);
    EXPECT_EQ(composition.released, std::vector<std::string>{"world"});
}

}  // namespace
