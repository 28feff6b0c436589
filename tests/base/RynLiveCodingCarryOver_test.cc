// A running composition replaced by an edited one: unchanged nodes keep their contexts and values under
// their new indexes, added nodes start fresh, removed nodes are freed, replaced nodes hand their mapped
// port values to the replacing node.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cstring>

#include "RynCompositionDiff.h"
#include "RynEngineTestSupport.h"
#include "RynFixtureComposition.h"
#include "RynHeap.h"
#include "RynNodeRegistry.h"

namespace {

using ryn::test::Engine;
using ryn::test::FixtureComposition;
using ryn::test::FixtureNode;
using ryn::test::integerIn;
using ryn::test::integerType;
using ryn::test::LogLine;
using ryn::test::logsOf;
using ryn::test::textIn;
using ryn::test::textType;
using Logs = std::vector<LogLine>;

// Tests that stopping a running top-level composition under a JSON composition diff sets its node
// contexts and port caches aside in the registry's carried-over tables, and that starting the
// edited composition takes them back. Each test follows the same order: start the old fixture
// (metadata, then context init), set a diff, finalize, then start the new fixture. The fixtures
// record which values were released, which node contexts were created and which ports got initial
// values. The registry dump, split into sections, shows what is live and what is set aside. A
// final stop under a null diff must leave the dump empty and the heap's registered block count
// where it began.
const uint64_t compositionIndex = RYN_COMPOSITION_CONTEXT_INDEX;

// The registry dump with all five sections empty; every test's final stop is checked against it.
const std::string emptyDump =
    "=== node metadatas ===\n\n\n=== node contexts ===\n\n\n=== carried-over node contexts ===\n\n\n"
    "=== cached ports ===\n\n\n=== carried-over cached ports ===\n\n\n";

// Node indexes come from list position: Keep 0, Steady 1, Old 2, Before 3.
std::vector<FixtureNode> oldNodes() {
    return {
        {"Keep", {{"value", integerType, "1"}, {"label", textType, "keep"}}, true},
        {"Steady", {{"value", integerType, "2"}}},
        {"Old", {{"label", textType, "old"}}},
        {"Before", {{"value", integerType, "3"}, {"n", integerType, "4"}, {"label", textType, "before"}}},
    };
}

// Against oldNodes: New takes index 0, Keep moves from 0 to 2, Steady stays at 1, and After sits
// at 3 where Before was. The initial values differ from the old ones (Keep:value 10 instead of 1),
// so a test can tell a carried value from a freshly initialised one.
std::vector<FixtureNode> newNodes() {
    return {
        {"New", {{"label", textType, "new"}}},
        {"Steady", {{"value", integerType, "20"}}},
        {"Keep", {{"value", integerType, "10"}, {"label", textType, "keep again"}}, true},
        {"After", {{"value", integerType, "30"}, {"count", integerType, "40"}, {"label", textType, "after"}}},
    };
}

/// The lines of one section of the registry dump.
std::string section(const std::string &dump, const std::string &name) {
    // Each heading is followed by a blank line, so the section's lines start two newlines after
    // the name.
    std::string heading = "=== " + name + " ===\n\n";
    size_t start = dump.find(heading);
    // A missing heading returns text no expectation uses, so a renamed section fails the
    // comparison instead of passing as empty.
    if (start == std::string::npos) return "(missing)";
    start += heading.size();
    // The section ends where the next heading begins. For the last section, find returns npos and
    // substr takes the rest of the dump.
    std::string lines = dump.substr(start, dump.find("\n=== ", start) - start);
    // Trailing newlines are trimmed, so an empty section compares equal to "".
    while (!lines.empty() && lines.back() == '\n')
        lines.pop_back();
    return lines;
}

// Keep and Steady are not named, so they count as unchanged. Before:label has no mapping, so it is
// released with Before rather than handed to After.
const char *const diffText = R"([
    {"add": "Top/New"},
    {"remove": "Top/Old"},
    {"replace": "Top/Before", "with": "Top/After", "ports": [{"map": "value", "to": "value"}, {"map": "n", "to": "count"}]}
])";

class RynLiveCodingCarryOverTest : public testing::Test {
protected:
    // Both counters are snapshotted at construction, so the tests compare deltas rather than
    // absolute process-wide totals.
    RynLiveCodingCarryOverTest()
        : blocksBefore(RynHeap_countRegistered()), textsFreedBefore(ryn::test::fixtureTextsFreed()) {}

    RynCompositionState *state() { return engine.compositionState(); }
    int textsFreed() { return ryn::test::fixtureTextsFreed() - textsFreedBefore; }
    void *cell(const char *port) { return rynGetDataForPort(state(), port); }

    // Metadata must be added before the context is initialised, because initialisation works from
    // the metadata in the state.
    void start(FixtureComposition &composition) {
        composition.addMetadata(state());
        rynInitContextForTopLevelComposition(state(), true, 1);
    }

    unsigned long blocksBefore;
    int textsFreedBefore;
    Engine engine;
};

TEST_F(RynLiveCodingCarryOverTest, ReplacementMovesContextsAndValuesAsTheDiffSays) {
    NodeContext *compositionContext, *keep, *steady;
    void *keepValue, *keepLabel, *steadyValue, *beforeValue, *beforeN;
    {
        FixtureComposition old(0, "Top", oldNodes());
        start(old);
        compositionContext = rynGetCompositionContext(state());
        keep = rynGetNodeContext(state(), 0);
        steady = rynGetNodeContext(state(), 1);
        keepValue = cell("Keep:value");
        keepLabel = cell("Keep:label");
        steadyValue = cell("Steady:value");
        beforeValue = cell("Before:value");
        beforeN = cell("Before:n");
        // The composition ran for a while: its state differs from the initial values.
        *static_cast<int64_t *>(keepValue) = 41;
        *static_cast<int64_t *>(beforeValue) = 7;
        *static_cast<int64_t *>(beforeN) = 9;
        *static_cast<void **>(rynGetNodeContextInstanceData(keep)) = keep;
        // Marks event 5 as executing, so the second start can show that the composition context
        // kept its executing-event state across the replacement.
        rynStartedExecutingEvent(compositionContext, 5);

        // The diff is handed over as a heap copy.
        rynSetCompositionDiff(state(), strdup(diffText));
        // With a diff in place, finalizing sets contexts and ports aside instead of freeing them.
        rynFiniContextForTopLevelComposition(state());

        // Removed and replaced nodes were freed after their values were released, except the mapped ports.
        EXPECT_EQ(old.released, (std::vector<std::string>{"old", "before"}));
        // Two texts freed: "old" and "before".
        EXPECT_EQ(textsFreed(), 2);
        std::string dump = engine.print();
        // The live tables are now empty, and the contexts sit in the carried-over table.
        EXPECT_EQ(section(dump, "node metadatas"), "");
        EXPECT_EQ(section(dump, "node contexts"), "");
        EXPECT_EQ(section(dump, "cached ports"), "");
        EXPECT_NE(section(dump, "carried-over node contexts"), "");
        // The dump lists each set-aside port indented by four spaces and followed by a space, so
        // the search matches whole identifiers. Before:value and Before:n are here because the
        // diff maps them.
        for (const char *port : {"Keep:value", "Keep:label", "Steady:value", "Before:value", "Before:n"})
            EXPECT_NE(dump.find(std::string("    ") + port + " "), std::string::npos) << port << " set aside";
        EXPECT_EQ(dump.find("Before:label"), std::string::npos) << "not mapped: released";
        EXPECT_EQ(dump.find("Old:"), std::string::npos);
    }

    // The old fixture has already been destroyed at the end of the block above, so everything
    // reclaimed here comes from the registry's carried-over tables.
    FixtureComposition replacement(0, "Top", newNodes());
    start(replacement);

    // The composition context and the unchanged nodes' contexts come back, under their new indexes.
    EXPECT_EQ(rynGetCompositionContext(state()), compositionContext);
    EXPECT_EQ(rynGetOneExecutingEvent(compositionContext), 5u);
    // Keep was at index 0 in the old composition and is at 2 in the new one; Steady stays at 1.
    EXPECT_EQ(rynGetNodeContext(state(), 2), keep);
    EXPECT_EQ(rynGetNodeContext(state(), 1), steady);
    EXPECT_EQ(*static_cast<void **>(rynGetNodeContextInstanceData(keep)), keep) << "instance data kept";
    // Only nodes with nothing to carry over get a new context: New at 0 and After at 3.
    EXPECT_EQ(replacement.contextsCreated, (std::vector<uint64_t>{0, 3})) << "only New and After are made";

    // Their port caches come back with the new node index, the same cells and the values they held.
    EXPECT_EQ(cell("Keep:value"), keepValue);
    EXPECT_EQ(cell("Keep:label"), keepLabel);
    EXPECT_EQ(cell("Steady:value"), steadyValue);
    EXPECT_EQ(rynGetNodeIndexForPort(state(), "Keep:value"), 2u);
    EXPECT_EQ(rynGetNodeIndexForPort(state(), "Keep:label"), 2u);
    EXPECT_EQ(rynGetNodeSemaphoreForPort(state(), "Keep:label"), rynGetNodeContextSemaphore(keep));
    EXPECT_EQ(rynGetTypeIndexForPort(state(), "Keep:label"), textType);
    // The carried value 41 wins over the new initial value 10, and "keep" wins over "keep again".
    EXPECT_EQ(integerIn(keepValue), 41);
    EXPECT_EQ(textIn(keepLabel), "keep");

    // The replacing node took the mapped cells over; its other port got its initial value.
    NodeContext *after = rynGetNodeContext(state(), 3);
    EXPECT_EQ(cell("After:value"), beforeValue);
    EXPECT_EQ(rynGetNodeContextPortContext(after, 0)->data, beforeValue);
    EXPECT_EQ(cell("After:count"), beforeN);
    EXPECT_EQ(rynGetNodeContextPortContext(after, 1)->data, beforeN);
    EXPECT_EQ(integerIn(beforeValue), 7);
    EXPECT_EQ(integerIn(beforeN), 9);
    EXPECT_EQ(rynGetNodeIndexForPort(state(), "After:count"), 3u);
    EXPECT_EQ(textIn(cell("After:label")), "after");
    EXPECT_EQ(textIn(cell("New:label")), "new");

    // Initial values are set only for ports with nothing carried over, so After:value and
    // After:count, which took Before's cells, are absent.
    std::vector<std::string> initialised;
    for (const ryn::test::SetPortValueCall &call : replacement.setCalls)
        initialised.push_back(call.portIdentifier);
    EXPECT_EQ(initialised, (std::vector<std::string>{"New:label", "After:label"}));

    // Nothing is left behind in the carried-over tables.
    std::string dump = engine.print();
    EXPECT_EQ(section(dump, "carried-over node contexts"), "");
    EXPECT_EQ(section(dump, "carried-over cached ports"), "");

    // A stop that is not a replacement frees everything, releasing every value once.
    rynSetCompositionDiff(state(), nullptr);
    rynFiniContextForTopLevelComposition(state());
    // Steady holds only an integer, so the texts released are those of New, Keep and After. That
    // adds 3 to the earlier 2, giving the 5 freed texts checked below.
    EXPECT_EQ(replacement.released, (std::vector<std::string>{"new", "keep", "after"}));
    EXPECT_EQ(engine.print(), emptyDump);
    EXPECT_EQ(textsFreed(), 5);
    EXPECT_EQ(RynHeap_countRegistered(), blocksBefore);
}

// An empty diff array names no changes, so every node counts as unchanged and all of them are set
// aside.
TEST_F(RynLiveCodingCarryOverTest, AnUnchangedCompositionKeepsEveryContextAndCell) {
    std::vector<NodeContext *> contexts;
    std::vector<void *> cells;
    {
        FixtureComposition old(0, "Top", oldNodes());
        start(old);
        for (uint64_t i : {compositionIndex, uint64_t(0), uint64_t(1), uint64_t(2), uint64_t(3)})
            contexts.push_back(rynGetNodeContext(state(), i));
        for (const char *port : {"Keep:value", "Keep:label", "Steady:value", "Old:label", "Before:label"})
            cells.push_back(cell(port));
        rynSetCompositionDiff(state(), strdup("[]"));
        rynFiniContextForTopLevelComposition(state());
        // No value is released, not even Old's or Before's labels, because neither node is removed
        // or replaced.
        EXPECT_TRUE(old.released.empty());
    }
    FixtureComposition same(0, "Top", oldNodes());
    start(same);
    // Every context and cell was carried over, so the new start creates no context and sets no
    // initial value.
    EXPECT_TRUE(same.contextsCreated.empty());
    EXPECT_TRUE(same.setCalls.empty());
    size_t k = 0;
    for (uint64_t i : {compositionIndex, uint64_t(0), uint64_t(1), uint64_t(2), uint64_t(3)})
        EXPECT_EQ(rynGetNodeContext(state(), i), contexts[k++]);
    k = 0;
    for (const char *port : {"Keep:value", "Keep:label", "Steady:value", "Old:label", "Before:label"})
        EXPECT_EQ(cell(port), cells[k++]) << port;
    std::string dump = engine.print();
    EXPECT_EQ(section(dump, "carried-over node contexts"), "");
    EXPECT_EQ(section(dump, "carried-over cached ports"), "");

    rynSetCompositionDiff(state(), nullptr);
    rynFiniContextForTopLevelComposition(state());
    EXPECT_EQ(engine.print(), emptyDump);
    EXPECT_EQ(RynHeap_countRegistered(), blocksBefore);
}

// A diff that isn't JSON is treated like an empty one: every node is carried over unchanged.
TEST_F(RynLiveCodingCarryOverTest, AnUnreadableDiffCarriesEveryNodeOver) {
    NodeContext *keep;
    {
        FixtureComposition old(0, "Top", oldNodes());
        start(old);
        keep = rynGetNodeContext(state(), 0);
        rynSetCompositionDiff(state(), strdup("not json"));
        Logs logs = logsOf([&] { rynFiniContextForTopLevelComposition(state()); });
        // The parse failure is logged once per node looked up, four times for the four old nodes.
        EXPECT_EQ(logs, Logs(4, {"RynCompositionDiff", "findNode", "Couldn't parse the composition diff: not json"}));
    }
    FixtureComposition same(0, "Top", oldNodes());
    // The logs from starting are discarded; only the reclaimed context matters here.
    logsOf([&] { start(same); });
    EXPECT_EQ(rynGetNodeContext(state(), 0), keep);
    rynSetCompositionDiff(state(), nullptr);
    rynFiniContextForTopLevelComposition(state());
    EXPECT_EQ(engine.print(), emptyDump);
}

// Before is replaced by After while the other three nodes stay unchanged, so only the port
// mappings are under test.
TEST_F(RynLiveCodingCarryOverTest, ValuesThatCantBeTakenOverLeaveTheNewPortWithItsInitialValue) {
    // The diff maps a port that doesn't exist, and one whose type differs from the new port's.
    const char *diff = R"([{"replace": "Top/Before", "with": "Top/After",
        "ports": [{"map": "missing", "to": "value"}, {"map": "label", "to": "count"}]}])";
    void *beforeLabel;
    {
        FixtureComposition old(0, "Top", oldNodes());
        start(old);
        beforeLabel = cell("Before:label");
        rynSetCompositionDiff(state(), strdup(diff));
        rynFiniContextForTopLevelComposition(state());
        // Before:label is mapped, so it is kept rather than released, even though the take-over
        // later fails.
        EXPECT_TRUE(old.released.empty()) << "Before:label is set aside for After:count";
    }
    std::vector<FixtureNode> nodes = oldNodes();
    // The new composition is the old one with After in Before's place at index 3.
    nodes[3] = newNodes()[3];
    FixtureComposition replacement(0, "Top", nodes);
    Logs logs = logsOf([&] { start(replacement); });
    // "missing" has no set-aside cell, and Before:label's text cannot go into the integer port
    // After:count. Each failure is logged once, and the new port keeps its own initial value.
    EXPECT_EQ(
        logs,
        (Logs{{"RynNodeRegistry", "carryOverPortData", "Couldn't find data for carried-over port Top/After:value"},
              {"RynNodeRegistry", "carryOverPortData",
               "Error: Couldn't carry over the data of port Top/Before:label to port Top/After:count: "
               "their types differ"}}));
    EXPECT_EQ(integerIn(cell("After:value")), 30);
    EXPECT_EQ(integerIn(cell("After:count")), 40) << "an integer port never holds the old text";

    // What the new composition didn't take stays in the carried-over tables.
    std::string dump = engine.print();
    // The cell nobody took is still in the carried-over tables after the new start.
    EXPECT_NE(dump.find("    Before:label "), std::string::npos) << dump;
    // The final stop does not clear the carried-over tables, so the leftover cell is cleaned up by
    // hand below: release its text, free the cell, and drop its identifier.
    rynSetCompositionDiff(state(), nullptr);
    rynFiniContextForTopLevelComposition(state());
    RynRelease(*static_cast<void **>(beforeLabel));
    free(beforeLabel);
    engine.registry()->removeCarriedOverPortIdentifier("Top", "Before:label");
    EXPECT_EQ(engine.print(), emptyDump);
    EXPECT_EQ(RynHeap_countRegistered(), blocksBefore);
}

// Each carry-over and relocation call is given identifiers the registry doesn't hold. It logs each
// failed lookup, returns false or null, and changes nothing.
TEST_F(RynLiveCodingCarryOverTest, CarryOverOperationsLogWhatTheyCantFind) {
    FixtureComposition composition(0, "Top", oldNodes());
    start(composition);
    RynNodeRegistry *registry = engine.registry();
    PortContext *port = rynGetNodeContextPortContext(rynGetNodeContext(state(), 0), 0);
    void *before = port->data;
    Logs logs = logsOf([&] {
        EXPECT_FALSE(registry->carryOverPortData("Top", "Nope:x", "Keep:value", port));
        registry->carryOverPortIdentifier("Top", "Nope:x", 0, 1);
        registry->removeCarriedOverPortIdentifier("Top", "Nope:x");
        // Nothing was set aside, so index 1 (Steady) has no carried-over context.
        EXPECT_EQ(registry->carryOverNodeContext("Top", 1), nullptr);
        // "Other" has no node at index 0. The identifier lookup fails first, and the relocation
        // then runs with an empty node name, hence "Other/".
        registry->relocateNodeContext("Other", 0);
        registry->relocatePortIdentifier("Top", "Nope:x");
    });
    EXPECT_EQ(port->data, before) << "the new port context is unchanged";
    auto log = [](const char *function, const char *message) { return LogLine{"RynNodeRegistry", function, message}; };
    // relocatePortIdentifier reports four lookups (data, semaphore, node index, type index), then
    // hands over to removePortIdentifier, which reports the same four. carryOverPortData names the
    // new port, Keep:value, in its message.
    EXPECT_EQ(logs, (Logs{log("carryOverPortData", "Couldn't find data for carried-over port Top/Keep:value"),
                          log("carryOverPortIdentifier", "Couldn't find cache for port Top/Nope:x"),
                          log("removeCarriedOverPortIdentifier", "Couldn't find cache for port Top/Nope:x"),
                          log("carryOverNodeContext", "Couldn't find context for node Top/Steady"),
                          log("getNodeIdentifierForIndex", "Couldn't find identifier for node Other/0"),
                          log("relocateNodeContext", "Couldn't find context for node Other/"),
                          log("relocatePortIdentifier", "Couldn't find data for port Top/Nope:x"),
                          log("relocatePortIdentifier", "Couldn't find node semaphore for port Top/Nope:x"),
                          log("relocatePortIdentifier", "Couldn't find node index for port Top/Nope:x"),
                          log("relocatePortIdentifier", "Couldn't find type index for port Top/Nope:x"),
                          log("removePortIdentifier", "Couldn't find data for port Top/Nope:x"),
                          log("removePortIdentifier", "Couldn't find node semaphore for port Top/Nope:x"),
                          log("removePortIdentifier", "Couldn't find node index for port Top/Nope:x"),
                          log("removePortIdentifier", "Couldn't find type index for port Top/Nope:x")}));
    // Finalizes with no diff set in this test, ending the composition started above.
    rynFiniContextForTopLevelComposition(state());
}

}  // namespace
