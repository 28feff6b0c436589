/*
 * Checks how RynCompositionDiff reads a JSON list of changes and sorts a node, given as
 * composition plus node name, into added, removed, replaced, unchanged or starting/stopping. It
 * also covers the engine's C wrappers over that state, the fallback when the diff can't be parsed,
 * the port mapping of a replacement, and the path and identifier helpers. The parameterised cases
 * and the port test share the single list `liveDiff`.
 */
#include "RynCompositionDiff.h"

#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cstring>

#include "RynEngineTestSupport.h"

namespace {

using Change = RynCompositionDiff::ChangeType;

// Each entry tests one rule: Both is named by an add and a replace, Gone by a remove and its own
// "with", a "comment" key alone is no change, Top/Sub/Inner is nested, and the last two entries
// aren't objects and must be skipped without breaking the lookup.
const char *const liveDiff = R"([
    {"add": "Top/New"},
    {"remove": "Top/Old"},
    {"replace": "Top/Before", "with": "Top/After", "ports": [{"map": "value", "to": "value"}, {"map": "n", "to": "count"}]},
    {"add": "Top/Both"}, {"replace": "Top/Both", "with": "Top/Elsewhere"},
    {"remove": "Top/Gone", "with": "Top/Gone"},
    {"comment": "Top/Mentioned"},
    {"add": "Top/Sub/Inner"},
    "not an object", 42
])";

// `hasEntry` tells whether findNode should hand back the matching JSON entry; `expected` is its
// classification.
struct FindCase {
    const char *composition;
    const char *node;
    Change expected;
    bool hasEntry;
};

class RynCompositionDiffFindTest : public testing::TestWithParam<FindCase> {};

// The entry is released after every case, including when findNode left it null.
TEST_P(RynCompositionDiffFindTest, ClassifiesTheNode) {
    const FindCase &c = GetParam();
    RynCompositionDiff diff;
    diff.setDiff(strdup(liveDiff));
    json_object *entry = nullptr;
    EXPECT_EQ(diff.findNode(c.composition, c.node, &entry), c.expected);
    EXPECT_EQ(entry != nullptr, c.hasEntry);
    json_object_put(entry);
}

// Adds and removes give no entry, while both sides of a replace do. Top/Sub with Inner and Top
// with Sub/Inner are expected to match the same path Top/Sub/Inner, and a composition outside Top
// matches nothing.
INSTANTIATE_TEST_SUITE_P(Nodes, RynCompositionDiffFindTest,
                         testing::Values(FindCase{"Top", "New", Change::ChangeAdd, false},
                                         FindCase{"Top", "Old", Change::ChangeRemove, false},
                                         FindCase{"Top", "Before", Change::ChangeReplace, true},
                                         FindCase{"Top", "After", Change::ChangeReplace, true},
                                         FindCase{"Top", "Both", Change::ChangeAdd, true},  // "add" wins over "replace"
                                         FindCase{"Top", "Gone", Change::ChangeRemove,
                                                  true},  // "remove" wins over "with"
                                         FindCase{"Top", "Mentioned", Change::ChangeNone, false},
                                         FindCase{"Top", "Unchanged", Change::ChangeNone, false},
                                         FindCase{"Top/Sub", "Inner", Change::ChangeAdd, false},
                                         FindCase{"Top", "Sub/Inner", Change::ChangeAdd, false},  // the same path
                                         FindCase{"Other", "New", Change::ChangeNone, false}));

// With no diff set, the composition counts as starting or stopping: every node is both added and
// removed, and no entry is handed back.
TEST(RynCompositionDiffTest, WithoutADiffEveryNodeIsNewAndRemoved) {
    ryn::test::Engine engine;
    RynCompositionState *state = engine.compositionState();
    RynCompositionDiff *diff = engine.persistentState()->getCompositionDiff();
    EXPECT_TRUE(diff->isCompositionStartingOrStopping());
    json_object *entry = nullptr;
    EXPECT_EQ(diff->findNode("Top", "Any", &entry), Change::ChangeStartOrStop);
    EXPECT_TRUE(rynIsNodeBeingAddedOrReplaced(state, "Any", &entry));
    EXPECT_TRUE(rynIsNodeBeingRemovedOrReplaced(state, "Any", &entry));
    EXPECT_EQ(entry, nullptr);

    // Once a diff is set, each node is sorted by the list; only the replacement After yields an
    // entry, which must be released.
    rynSetCompositionDiff(state, strdup(liveDiff));
    EXPECT_FALSE(diff->isCompositionStartingOrStopping());
    EXPECT_TRUE(rynIsNodeBeingAddedOrReplaced(state, "New", &entry));
    EXPECT_FALSE(rynIsNodeBeingRemovedOrReplaced(state, "New", &entry));
    EXPECT_FALSE(rynIsNodeBeingAddedOrReplaced(state, "Old", &entry));
    EXPECT_TRUE(rynIsNodeBeingRemovedOrReplaced(state, "Old", &entry));
    EXPECT_FALSE(rynIsNodeBeingAddedOrReplaced(state, "Unchanged", &entry));
    EXPECT_FALSE(rynIsNodeBeingRemovedOrReplaced(state, "Unchanged", &entry));
    EXPECT_EQ(entry, nullptr);
    EXPECT_TRUE(rynIsNodeBeingAddedOrReplaced(state, "After", &entry));
    ASSERT_NE(entry, nullptr);
    json_object_put(entry);

    // Clearing the diff returns to the starting-or-stopping state.
    rynSetCompositionDiff(state, nullptr);  // a stop that is not a replacement
    EXPECT_TRUE(diff->isCompositionStartingOrStopping());
}

// Two identical log lines are expected, so each query tries the parse again and logs its own
// failure; both queries answer false rather than falling back to "every node changes".
TEST(RynCompositionDiffTest, AnUnreadableDiffLeavesEveryNodeUnchanged) {
    RynCompositionDiff diff;
    diff.setDiff(strdup("{not json"));
    json_object *entry = nullptr;
    std::vector<ryn::test::LogLine> logs = ryn::test::logsOf([&] {
        EXPECT_FALSE(diff.isNodeBeingAddedOrReplaced("Top", "A", &entry));
        EXPECT_FALSE(diff.isNodeBeingRemovedOrReplaced("Top", "A", &entry));
    });
    EXPECT_EQ(logs, std::vector<ryn::test::LogLine>(
                        2, {"RynCompositionDiff", "findNode", "Couldn't parse the composition diff: {not json"}));
    EXPECT_EQ(entry, nullptr);

    // An object instead of a list is read without error but matches no node.
    diff.setDiff(strdup(R"({"add": "Top/A"})"));  // JSON, but not a list of changes
    EXPECT_EQ(diff.findNode("Top", "A", &entry), Change::ChangeNone);
}

// isPortBeingReplaced looks up the old names (the "map" side); isPortReplacingAnother looks up the
// new names (the "to" side). It reports the old node as the last part of the "replace" path and
// the old port as a joined identifier, for example "count" maps back to Before:n.
TEST(RynCompositionDiffTest, PortsOfAReplacement) {
    RynCompositionDiff diff;
    diff.setDiff(strdup(liveDiff));
    json_object *entry = nullptr;
    ASSERT_EQ(diff.findNode("Top", "After", &entry), Change::ChangeReplace);

    EXPECT_TRUE(RynCompositionDiff::isPortBeingReplaced("value", entry));
    EXPECT_TRUE(RynCompositionDiff::isPortBeingReplaced("n", entry));
    EXPECT_FALSE(RynCompositionDiff::isPortBeingReplaced("count", entry)) << "a new port's name";
    EXPECT_FALSE(RynCompositionDiff::isPortBeingReplaced("value", nullptr));

    std::string oldNode, oldPort;
    EXPECT_TRUE(RynCompositionDiff::isPortReplacingAnother("value", entry, oldNode, oldPort));
    EXPECT_EQ(oldNode, "Before");
    EXPECT_EQ(oldPort, "Before:value");
    EXPECT_TRUE(RynCompositionDiff::isPortReplacingAnother("count", entry, oldNode, oldPort));
    EXPECT_EQ(oldPort, "Before:n");
    oldPort = "untouched";
    // "n" is an old name, so it doesn't match, and the outputs are left as they were.
    EXPECT_FALSE(RynCompositionDiff::isPortReplacingAnother("n", entry, oldNode, oldPort));
    EXPECT_EQ(oldPort, "untouched");
    json_object_put(entry);

    // A "to" without "map" takes over a port with the empty name.
    json_object *partial = json_tokener_parse(R"({"replace": "Top/X", "ports": [{"to": "value"}]})");
    EXPECT_TRUE(RynCompositionDiff::isPortReplacingAnother("value", partial, oldNode, oldPort));
    EXPECT_EQ(oldPort, "X:");
    json_object_put(partial);
}

// convertPathToIdentifier splits at the last slash; a path with no slash leaves both outputs
// untouched.
TEST(RynCompositionDiffTest, PathsAndIdentifiers) {
    EXPECT_EQ(RynCompositionDiff::joinPortIdentifier("AllowChanges2", "value"), "AllowChanges2:value");
    EXPECT_EQ(RynCompositionDiff::convertIdentifierToPath("Top", "AllowChanges2"), "Top/AllowChanges2");
    std::string composition = "c", node = "n";
    RynCompositionDiff::convertPathToIdentifier("Top/Sub/Inner", composition, node);
    EXPECT_EQ(composition, "Top/Sub");
    EXPECT_EQ(node, "Inner");
    RynCompositionDiff::convertPathToIdentifier("NoSlash", composition, node);
    EXPECT_EQ(composition, "Top/Sub");
    EXPECT_EQ(node, "Inner");
}

}  // namespace
