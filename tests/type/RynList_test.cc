// The list family, exercised through the template's members: integers (a plain value), and a tiny heap type
// defined here that counts the retains each element holds.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "RynHeap.h"
#include "RynHeapTestSupport.h"
#include "RynListTemplate.h"
#include "RynList_RynBoolean.h"
#include "RynList_RynImageColorDepth.h"
#include "RynList_RynInteger.h"
#include "RynList_RynPoint2d.h"
#include "RynList_RynPoint3d.h"
#include "RynList_RynPoint4d.h"
#include "RynList_RynReal.h"

// ---- A test-only heap element type: a registered block whose holds (retains minus releases) are counted.
struct TestBoxRecord {
    int holds;  // retains minus releases through TestBox_retain/TestBox_release
    // The text that TestBox_getJson and TestBox_getSummary return, so summary tests can choose its
    // length and content.
    std::string summary;
};
typedef TestBoxRecord *TestBox;

extern "C" {
// Always returns null, so a TestBox cannot be read from JSON; no test below reads box lists from
// text.
TestBox TestBox_makeFromJson(json_object *) {
    return nullptr;
}
// A null box is written as an empty JSON string.
json_object *TestBox_getJson(TestBox box) {
    return json_object_new_string(box ? box->summary.c_str() : "");
}
// Returns a malloc'd copy the caller must free; a null box gives an empty string.
char *TestBox_getSummary(TestBox box) {
    return strdup(box ? box->summary.c_str() : "");
}
// The count is raised before RynRetain, and only for a non-null box, so holds tracks every retain
// a list makes on this box.
void TestBox_retain(TestBox box) {
    if (box) ++box->holds;
    RynRetain(box);
}
void TestBox_release(TestBox box) {
    if (box) --box->holds;
    RynRelease(box);
}
// Identity, not content: two boxes with the same summary are different elements, so duplicate
// removal keeps both.
bool TestBox_areEqual(TestBox a, TestBox b) {
    return a == b;
}
// std::less gives a total order on pointers even across unrelated objects, so sorting orders boxes
// by address.
bool TestBox_isLessThan(TestBox a, TestBox b) {
    return std::less<TestBox>()(a, b);
}

// Declares the RynList_TestBox type and its functions with C linkage, like the box functions
// above.
RYN_LIST_DECLARE(TestBox)
RYN_LIST_DECLARE_COMPARISONS(TestBox)
}

// Instantiates the list functions for TestBox; its comparisons are bound to the identity equality
// and address order above.
RYN_LIST_DEFINE(TestBox, true)
RYN_LIST_DEFINE_COMPARISONS(TestBox, TestBox_areEqual, TestBox_isLessThan)

namespace {

using Values = std::vector<RynInteger>;
// The largest position, used to check that positions far past the end are clamped or rejected
// without wrapping.
constexpr uint64_t maxPosition = UINT64_MAX;

// Keeps every integer list and box a test makes through the helpers below and undoes the fixture's
// hold on each at teardown.
class RynListTest : public ryn::test::HeapCheckedTest {
protected:
    void TearDown() override {
        // Drops the fixture's retain on each integer list kept by keep.
        for (RynList_RynInteger list : held)
            RynList_RynInteger_release(list);
        for (TestBox box : boxes) {
            // Any hold beyond the fixture's own means a TestBox list still holds this box when the
            // test ends.
            EXPECT_EQ(box->holds, 1) << "a list still holds " << box->summary;
            TestBox_release(box);
        }
        // The base teardown runs last, after every fixture-held list and box has been released.
        ryn::test::HeapCheckedTest::TearDown();
    }

    // A new integer list that the fixture keeps retained until the test ends (null stays null).
    RynList_RynInteger keep(RynList_RynInteger list) {
        // Null results, such as an empty subset, pass through without being retained or recorded.
        if (list) {
            RynList_RynInteger_retain(list);
            held.push_back(list);
        }
        return list;
    }

    RynList_RynInteger make(const Values &values) {
        // The new list is retained by keep, so it stays alive until TearDown even when the test
        // takes no hold of its own.
        RynList_RynInteger list = keep(RynListCreate_RynInteger());
        for (RynInteger v : values)
            RynListAppendValue_RynInteger(list, v);
        return list;
    }

    // Reads positions 1 to the count; a null list has count 0 and gives an empty vector, so tests
    // can compare null results too.
    static Values values(RynList_RynInteger list) {
        Values out;
        for (uint64_t i = 1; i <= RynListGetCount_RynInteger(list); ++i)
            out.push_back(RynListGetValue_RynInteger(list, i));
        return out;
    }

    // A registered box that the test holds once (the fixture's TestBox_retain counts as hold 1, undone at the end).
    TestBox box(const std::string &summary) {
        // holds starts at 0 and the TestBox_retain below raises it to 1, the baseline TearDown
        // expects.
        TestBox b = new TestBoxRecord{0, summary};
        // Registers the record with the heap together with a deleter that deletes it.
        RynRegister(b, [](void *p) { delete static_cast<TestBox>(p); });
        TestBox_retain(b);
        boxes.push_back(b);
        return b;
    }

    std::vector<RynList_RynInteger> held;
    std::vector<TestBox> boxes;
};

// ---- Positions

TEST_F(RynListTest, GetValueMapsPositionZeroToFirstAndPastTheEndToLast) {
    // Position 0 is read as the first element and any position past the end as the last, up to the
    // largest 64-bit value.
    RynList_RynInteger list = make({10, 20, 30});
    struct Case {
        uint64_t position;
        RynInteger expected;
    } cases[] = {{0, 10}, {1, 10}, {2, 20}, {3, 30}, {4, 30}, {99, 30}, {maxPosition, 30}};
    for (const Case &c : cases)
        EXPECT_EQ(RynListGetValue_RynInteger(list, c.position), c.expected) << c.position;
    // An empty list and a null list both read as 0.
    EXPECT_EQ(RynListGetValue_RynInteger(make({}), 1), 0);
    EXPECT_EQ(RynListGetValue_RynInteger(nullptr, 1), 0);
}

TEST_F(RynListTest, SetValue) {
    // Without expansion an out-of-range position replaces the last element; with it the list is
    // padded with zeros, so {10, 20} at 5 becomes {10, 20, 0, 0, 7}. An empty list without
    // expansion stays empty.
    struct Case {
        Values initial;
        uint64_t position;
        bool expand;
        Values expected;
    } cases[] = {
        {{10, 20}, 5, false, {10, 7}},
        {{10, 20}, 5, true, {10, 20, 0, 0, 7}},
        {{10, 20}, 0, false, {7, 20}},
        {{10, 20}, 2, true, {10, 7}},
        {{10, 20}, 3, true, {10, 20, 7}},
        {{}, 1, false, {}},
        {{}, 0, true, {7}},
        {{}, 2, true, {0, 7}},
        // Growing to 2^64 - 1 elements can't be done: the list is left as it was.
        {{10, 20}, maxPosition, true, {10, 20}},
        {{10, 20}, maxPosition, false, {10, 7}},
    };
    for (const Case &c : cases) {
        RynList_RynInteger list = make(c.initial);
        RynListSetValue_RynInteger(list, 7, c.position, c.expand);
        EXPECT_EQ(values(list), c.expected) << "position " << c.position << " expand " << c.expand;
    }
    RynListSetValue_RynInteger(nullptr, 7, 1, true);  // does nothing
}

TEST_F(RynListTest, InsertPrependAppend) {
    // Positions 0 and 1 both insert at the front; count + 1 and anything beyond append, so 9 and
    // the largest value give the same result as 3.
    struct Case {
        uint64_t position;
        Values expected;
    } cases[] = {{0, {5, 10, 20}}, {1, {5, 10, 20}}, {2, {10, 5, 20}},
                 {3, {10, 20, 5}}, {9, {10, 20, 5}}, {maxPosition, {10, 20, 5}}};
    for (const Case &c : cases) {
        RynList_RynInteger list = make({10, 20});
        RynListInsertValue_RynInteger(list, 5, c.position);
        EXPECT_EQ(values(list), c.expected) << c.position;
    }
    RynList_RynInteger list = make({10});
    // On {10}, prepend puts 1 before it and append puts 99 after it.
    RynListPrependValue_RynInteger(list, 1);
    RynListAppendValue_RynInteger(list, 99);
    EXPECT_EQ(values(list), (Values{1, 10, 99}));
    // Each of these null-list calls must return without effect.
    RynListInsertValue_RynInteger(nullptr, 5, 1);
    RynListAppendValue_RynInteger(nullptr, 5);
    RynListPrependValue_RynInteger(nullptr, 5);
}

TEST_F(RynListTest, Remove) {
    // Unlike reading, removal does not map positions: 0 and any position past the end remove
    // nothing.
    struct Case {
        uint64_t position;
        Values expected;
    } cases[] = {{0, {10, 20}}, {1, {20}}, {2, {10}}, {3, {10, 20}}, {maxPosition, {10, 20}}};
    for (const Case &c : cases) {
        RynList_RynInteger list = make({10, 20});
        RynListRemoveValue_RynInteger(list, c.position);
        EXPECT_EQ(values(list), c.expected) << c.position;
    }
    RynList_RynInteger list = make({1, 2, 3, 4});
    // On {1, 2, 3, 4} these remove 1 and then 4.
    RynListRemoveFirstValue_RynInteger(list);
    RynListRemoveLastValue_RynInteger(list);
    EXPECT_EQ(values(list), (Values{2, 3}));
    RynListRemoveAll_RynInteger(list);
    EXPECT_EQ(RynListGetCount_RynInteger(list), 0u);
    RynListRemoveFirstValue_RynInteger(list);  // nothing left: no effect
    RynListRemoveLastValue_RynInteger(list);
    RynListRemoveValue_RynInteger(nullptr, 1);
    RynListRemoveAll_RynInteger(nullptr);
}

TEST_F(RynListTest, ExchangeValuesMapsPositionsLikeGetValue) {
    // Positions are mapped as in GetValue: 0 means the first and 9 or the largest value the last,
    // so {0, 9} and {largest, 0} both swap 10 and 30.
    struct Case {
        uint64_t a, b;
        Values expected;
    } cases[] = {{0, 9, {30, 20, 10}}, {1, 2, {20, 10, 30}}, {2, 2, {10, 20, 30}}, {maxPosition, 0, {30, 20, 10}}};
    for (const Case &c : cases) {
        RynList_RynInteger list = make({10, 20, 30});
        RynListExchangeValues_RynInteger(list, c.a, c.b);
        EXPECT_EQ(values(list), c.expected) << c.a << " " << c.b;
    }
    RynList_RynInteger empty = make({});
    // An empty list has no element to map either position to, so the exchange does nothing.
    RynListExchangeValues_RynInteger(empty, 0, 1);
    EXPECT_EQ(RynListGetCount_RynInteger(empty), 0u);
}

TEST_F(RynListTest, SubsetClipsTheWindowToTheList) {
    // The window runs from start to start + count - 1 and is clipped to positions 1 to the count;
    // {-5, 8} covers -5 to 2 and clips to 1 to 2. A window left empty by clipping gives null, not
    // an empty list.
    struct Case {
        // Both are signed: {INT64_MIN, INT64_MAX} ends at -2, and {INT64_MAX, INT64_MAX}, whose
        // end lies far beyond the int64 range, still gives null.
        int64_t start, count;
        bool isNull;
        Values expected;
    } cases[] = {
        {2, 3, false, {2, 3, 4}},
        {0, 3, false, {1, 2}},
        {4, 10, false, {4, 5}},
        {-5, 8, false, {1, 2}},
        {1, INT64_MAX, false, {1, 2, 3, 4, 5}},
        {INT64_MIN, INT64_MAX, true, {}},  // the window ends before position 1
        {INT64_MAX, INT64_MAX, true, {}},
        {7, 1, true, {}},
        {1, 0, true, {}},
        {3, -2, true, {}},
    };
    RynList_RynInteger list = make({1, 2, 3, 4, 5});
    for (const Case &c : cases) {
        // keep skips null, so only non-null subsets are retained and later released.
        RynList_RynInteger subset = keep(RynListSubset_RynInteger(list, c.start, c.count));
        EXPECT_EQ(subset == nullptr, c.isNull) << c.start << " " << c.count;
        EXPECT_EQ(values(subset), c.expected) << c.start << " " << c.count;
    }
    // An empty or null source gives null for any window.
    EXPECT_EQ(RynListSubset_RynInteger(make({}), 1, 1), nullptr);
    EXPECT_EQ(RynListSubset_RynInteger(nullptr, 1, 1), nullptr);
}

// ---- Whole-list operations

TEST_F(RynListTest, CreateCopyAndData) {
    // Three elements, each 4.
    RynList_RynInteger three = keep(RynListCreateWithCount_RynInteger(3, 4));
    EXPECT_EQ(values(three), (Values{4, 4, 4}));
    RynList_RynInteger copy = keep(RynListCopy_RynInteger(three));
    RynListAppendValue_RynInteger(three, 5);
    // Appending to the original after copying leaves the copy at three elements.
    EXPECT_EQ(values(copy), (Values{4, 4, 4})) << "a copy doesn't share storage";
    EXPECT_EQ(RynListCopy_RynInteger(nullptr), nullptr);

    // The data pointer is the element storage indexed from 0, so data[3] is the 5 appended at
    // position 4.
    RynInteger *data = RynListGetData_RynInteger(three);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[3], 5);
    // An empty list has no storage and yields null, as does a null list.
    EXPECT_EQ(RynListGetData_RynInteger(make({})), nullptr);
    EXPECT_EQ(RynListGetData_RynInteger(nullptr), nullptr);
    EXPECT_EQ(RynListGetCount_RynInteger(nullptr), 0u);

    // More elements than can be held: nothing is allocated and no list is made.
    EXPECT_EQ(RynListCreateWithCount_RynInteger(UINT64_MAX, 1), nullptr);
}

TEST_F(RynListTest, SortReverseAndRemoveDuplicates) {
    // Returns a new list keeping each value's first occurrence in original order: {3, 1, 3, 2, 1}
    // gives {3, 1, 2}.
    RynList_RynInteger list = make({3, 1, 3, 2, 1});
    RynList_RynInteger unique = keep(RynListRemoveDuplicates_RynInteger(list));
    EXPECT_EQ(values(unique), (Values{3, 1, 2}));
    EXPECT_EQ(values(list), (Values{3, 1, 3, 2, 1})) << "the original is unchanged";
    RynListSort_RynInteger(list);
    EXPECT_EQ(values(list), (Values{1, 1, 2, 3, 3}));
    RynListReverse_RynInteger(list);
    EXPECT_EQ(values(list), (Values{3, 3, 2, 1, 1}));
    // An empty input gives null rather than an empty list.
    EXPECT_EQ(RynListRemoveDuplicates_RynInteger(make({})), nullptr);
    EXPECT_EQ(RynListRemoveDuplicates_RynInteger(nullptr), nullptr);
    RynListSort_RynInteger(nullptr);
    RynListReverse_RynInteger(nullptr);
}

TEST_F(RynListTest, ShuffleKeepsTheElementsAndHonoursChaos) {
    Values original;
    for (RynInteger i = 1; i <= 50; ++i)
        original.push_back(i);
    // Chaos of zero, below zero or NaN leaves the order unchanged.
    for (double chaos : {-1.0, 0.0, std::nan("")}) {
        RynList_RynInteger list = make(original);
        RynListShuffle_RynInteger(list, chaos);
        EXPECT_EQ(values(list), original) << "chaos " << chaos;
    }
    // Any positive chaos reorders; sorting the result must restore 1 to 50, so only the order
    // changed.
    for (double chaos : {0.5, 1.0, 2.0}) {
        RynList_RynInteger list = make(original);
        RynListShuffle_RynInteger(list, chaos);
        Values shuffled = values(list);
        EXPECT_NE(shuffled, original) << "chaos " << chaos << " (odds of a false alarm are negligible)";
        std::sort(shuffled.begin(), shuffled.end());
        EXPECT_EQ(shuffled, original) << "a permutation";
    }
    // Chaos 2 acts as 1: both orders of two elements turn up.
    bool seen[2] = {false, false};
    // Shuffles fresh two-element lists up to 200 times and stops as soon as both orders have
    // appeared.
    for (int i = 0; i < 200 && !(seen[0] && seen[1]); ++i) {
        RynList_RynInteger list = make({1, 2});
        RynListShuffle_RynInteger(list, 2.0);
        // The value at position 1 is 1 or 2, marking seen[0] or seen[1].
        seen[RynListGetValue_RynInteger(list, 1) - 1] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]);
    RynListShuffle_RynInteger(nullptr, 1);
}

// ---- Comparison

TEST_F(RynListTest, AreEqualAndIsLessThan) {
    RynList_RynInteger empty = make({});
    // Null equals only null; an empty list and null are unequal in either order.
    EXPECT_TRUE(RynList_RynInteger_areEqual(nullptr, nullptr));
    EXPECT_FALSE(RynList_RynInteger_areEqual(nullptr, empty));
    EXPECT_FALSE(RynList_RynInteger_areEqual(empty, nullptr));
    EXPECT_TRUE(RynList_RynInteger_areEqual(make({1, 2}), make({1, 2})));
    EXPECT_FALSE(RynList_RynInteger_areEqual(make({1, 2}), make({1, 3})));
    // Lists of different length are unequal even when one begins with the other.
    EXPECT_FALSE(RynList_RynInteger_areEqual(make({1}), make({1, 2})));

    // Length is compared first, so {5} is less than {1, 1}; equal lengths are compared element by
    // element, so {1, 2} < {1, 3} while {2, 0} is not less than {1, 9}. Equal lists are not less.
    struct Case {
        Values a, b;
        bool less;
    } cases[] = {
        {{5}, {1, 1}, true},     {{1, 1}, {5}, false},    {{1, 2}, {1, 3}, true},
        {{1, 3}, {1, 3}, false}, {{2, 0}, {1, 9}, false}, {{}, {}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RynList_RynInteger_isLessThan(make(c.a), make(c.b)), c.less)
            << testing::PrintToString(c.a) << " < " << testing::PrintToString(c.b);
    // Null sorts before any list, including an empty one, and is not less than itself.
    EXPECT_TRUE(RynList_RynInteger_isLessThan(nullptr, empty));
    EXPECT_FALSE(RynList_RynInteger_isLessThan(empty, nullptr));
    EXPECT_FALSE(RynList_RynInteger_isLessThan(nullptr, nullptr));
}

// ---- JSON, text and summary

TEST_F(RynListTest, MakeFromStringReadsArraysOnly) {
    // Ten thousand unclosed brackets, which must give an empty list like any other unreadable
    // text.
    std::string deep(10000, '[');
    // Only a top-level array gives elements: strings are read as numbers, 3.7 becomes 3, and
    // nested arrays, objects, null, true and unreadable strings each become 0. Anything else,
    // including null text, gives an empty list.
    struct Case {
        const char *text;
        Values expected;
    } cases[] = {
        {"[1, \"2\", 3.7]", {1, 2, 3}},
        {"[]", {}},
        {"5", {}},
        {"{\"a\": [1]}", {}},
        {"[1, [2], {}, null, true]", {1, 0, 0, 0, 0}},
        {"not json", {}},
        {"", {}},
        {"[\"\xff\xfe\", 2]", {0, 2}},
        {deep.c_str(), {}},
        {nullptr, {}},
    };
    for (const Case &c : cases) {
        RynList_RynInteger list = keep(RynList_RynInteger_makeFromString(c.text));
        ASSERT_NE(list, nullptr) << "always a list";
        EXPECT_EQ(values(list), c.expected) << (c.text ? std::string(c.text).substr(0, 40) : "(null)");
    }
}

TEST_F(RynListTest, GetStringAndJsonRoundTrip) {
    // The text form is compact, with no spaces.
    char *text = RynList_RynInteger_getString(make({1, 2}));
    EXPECT_STREQ(text, "[1,2]");
    free(text);
    // A null list is written as an empty array.
    text = RynList_RynInteger_getString(nullptr);
    EXPECT_STREQ(text, "[]");
    free(text);

    // The extremes of the 64-bit range must survive the JSON round trip unchanged.
    RynList_RynInteger original = make({INT64_MIN, -1, 0, INT64_MAX});
    json_object *json = RynList_RynInteger_getJson(original);
    RynList_RynInteger back = keep(RynList_RynInteger_makeFromJson(json));
    // The JSON is released before the values are compared, so the list read from it must not
    // depend on it.
    json_object_put(json);
    EXPECT_EQ(values(back), values(original));
}

TEST_F(RynListTest, SummaryListsUpTo20Items) {
    struct Case {
        // One element uses "item", more use "items"; an empty or null list gives only "Empty
        // list".
        Values values;
        const char *expected;
    } cases[] = {
        {{}, "Empty list"},
        {{1}, "List containing 1 item: <ul><li>1</li></ul>"},
        {{1, 2, 3}, "List containing 3 items: <ul><li>1</li><li>2</li><li>3</li></ul>"},
    };
    for (const Case &c : cases) {
        char *summary = RynList_RynInteger_getSummary(make(c.values));
        EXPECT_STREQ(summary, c.expected);
        free(summary);
    }
    char *summary = RynList_RynInteger_getSummary(nullptr);
    EXPECT_STREQ(summary, "Empty list");
    free(summary);

    // Builds the expected summary for the first listed values, adding the ellipsis item (U+2026)
    // only when some are left out.
    auto expectFirstN = [&](const Values &values, size_t listed) {
        std::string expected = "List containing " + std::to_string(values.size()) + " items: <ul>";
        for (size_t i = 0; i < listed; ++i)
            expected += "<li>" + std::to_string(values[i]) + "</li>";
        if (listed < values.size()) expected += "<li>\u2026</li>";
        expected += "</ul>";
        char *summary = RynList_RynInteger_getSummary(make(values));
        EXPECT_EQ(summary, expected);
        free(summary);
    };
    Values twenty, twentyFive;
    // Puts 1 to 20 in twenty and 21 to 25 in twentyFive; the insert below prepends 1 to 20, so
    // twentyFive holds 1 to 25.
    for (RynInteger i = 1; i <= 25; ++i)
        (i <= 20 ? twenty : twentyFive).push_back(i);
    twentyFive.insert(twentyFive.begin(), twenty.begin(), twenty.end());
    // Exactly 20 are all listed with no ellipsis; of 25, the first 20 are listed and the rest
    // elided.
    expectFirstN(twenty, 20);
    expectFirstN(twentyFive, 20);
    // 19-byte summaries: the 22nd would be past 400 bytes, but the 20-item limit comes first.
    expectFirstN(Values(21, INT64_MIN), 20);
}

// ---- Reference counting of the list and of heap elements

TEST_F(RynListTest, AListLivesUntilItsLastRelease) {
    // The count of registered heap blocks shows when the list is freed.
    unsigned long before = RynHeap_countRegistered();
    RynList_RynInteger list = RynListCreate_RynInteger();
    EXPECT_EQ(RynHeap_countRegistered(), before + 1);
    RynList_RynInteger_retain(list);
    RynList_RynInteger_retain(list);
    // Two retains and one release leave one hold, so the list still exists.
    RynList_RynInteger_release(list);
    EXPECT_EQ(RynHeap_countRegistered(), before + 1);
    // The second release frees it, so creation itself added no hold the test must release.
    RynList_RynInteger_release(list);
    EXPECT_EQ(RynHeap_countRegistered(), before);
    // Retaining and releasing null must do nothing.
    RynList_RynInteger_retain(nullptr);
    RynList_RynInteger_release(nullptr);
}

TEST_F(RynListTest, HeapElementsAreHeldOncePerSlot) {
    TestBox a = box("a"), b = box("b"), c = box("c");
    // The fixture already holds each box once, so every expectation below is 1 plus the list slots
    // holding it.
    RynList_TestBox list = RynListCreateWithCount_TestBox(3, a);
    RynList_TestBox_retain(list);
    EXPECT_EQ(a->holds, 1 + 3);

    RynListAppendValue_TestBox(list, b);
    RynListPrependValue_TestBox(list, c);
    // The list is now [c, a, b, a, a, b]: a fills three slots, b two, c one.
    RynListInsertValue_TestBox(list, b, 3);
    EXPECT_EQ(b->holds, 1 + 2);
    EXPECT_EQ(c->holds, 1 + 1);

    // Reordering and reading hold nothing.
    RynListReverse_TestBox(list);
    RynListSort_TestBox(list);
    RynListShuffle_TestBox(list, 1);
    RynListExchangeValues_TestBox(list, 1, 2);
    RynListGetValue_TestBox(list, 1);
    EXPECT_EQ(a->holds, 4);
    EXPECT_EQ(b->holds, 3);
    EXPECT_EQ(c->holds, 2);

    // New lists hold their own elements.
    RynList_TestBox copy = RynListCopy_TestBox(list);
    // Positions 1 and 2 are c and a, so the subset holds two elements.
    RynList_TestBox subset = RynListSubset_TestBox(list, 1, 2);
    // Removing duplicates leaves one slot each for a, b and c.
    RynList_TestBox unique = RynListRemoveDuplicates_TestBox(list);
    RynList_TestBox_retain(copy);
    RynList_TestBox_retain(subset);
    RynList_TestBox_retain(unique);
    // Beyond the three fixture holds and the list's six: six for the copy, two for the subset and
    // three for the unique list.
    EXPECT_EQ(a->holds + b->holds + c->holds, 3 + 6 + 6 + 2 + 3);
    RynList_TestBox_release(copy);
    RynList_TestBox_release(subset);
    RynList_TestBox_release(unique);
    // Releasing each new list's only retain frees it and lets go of its elements.
    EXPECT_EQ(a->holds + b->holds + c->holds, 3 + 6);

    // Removing releases the removed element.
    RynList_TestBox onlyABC = RynListCreate_TestBox();
    RynList_TestBox_retain(onlyABC);
    // After these appends a has 5 holds, b 4 and c 3.
    RynListAppendValue_TestBox(onlyABC, a);
    RynListAppendValue_TestBox(onlyABC, b);
    RynListAppendValue_TestBox(onlyABC, c);
    // Position 2 is b, so only b's count drops.
    RynListRemoveValue_TestBox(onlyABC, 2);
    EXPECT_EQ(b->holds, 3);
    RynListRemoveFirstValue_TestBox(onlyABC);
    EXPECT_EQ(a->holds, 4);
    // The list is now empty.
    RynListRemoveLastValue_TestBox(onlyABC);
    EXPECT_EQ(c->holds, 2);

    // Replacing holds the new element and lets go of the old; slots made by growing hold nothing.
    RynListSetValue_TestBox(onlyABC, a, 3, true);
    EXPECT_EQ(a->holds, 5);
    EXPECT_EQ(RynListGetValue_TestBox(onlyABC, 1), nullptr);
    // Replacing a null slot releases nothing; replacing a at position 3 with c brings a back to 4.
    RynListSetValue_TestBox(onlyABC, b, 1, false);
    RynListSetValue_TestBox(onlyABC, c, 3, false);
    EXPECT_EQ(a->holds, 4);
    EXPECT_EQ(b->holds, 4);
    EXPECT_EQ(c->holds, 3);
    // b and c were the only elements left, so each loses one hold.
    RynListRemoveAll_TestBox(onlyABC);
    EXPECT_EQ(b->holds, 3);
    EXPECT_EQ(c->holds, 2);
    RynList_TestBox_release(onlyABC);

    // Destroying the list lets go of every element it still holds.
    RynList_TestBox_release(list);
    EXPECT_EQ(a->holds, 1);
    EXPECT_EQ(b->holds, 1);
    EXPECT_EQ(c->holds, 1);
}

TEST_F(RynListTest, SummaryStopsAfter400BytesAndBlanksEmptySummaries) {
    std::string longText(150, 'x');
    // One box with a three-space summary and one with a 150-byte summary, appended four times
    // below.
    TestBox blank = box("   "), big = box(longText);
    RynList_TestBox list = RynListCreate_TestBox();
    RynList_TestBox_retain(list);
    RynListAppendValue_TestBox(list, blank);
    for (int i = 0; i < 4; ++i)
        RynListAppendValue_TestBox(list, big);
    // 3 + 150 + 150 bytes so far may be followed by one more; after 453 bytes the rest is elided.
    std::string item = "<li>" + longText + "</li>";
    // The whitespace-only summary is shown as &nbsp;, and only three of the four long boxes appear
    // before the ellipsis.
    std::string expected = "List containing 5 items: <ul><li>&nbsp;</li>" + item + item + item + "<li>\u2026</li></ul>";
    char *summary = RynList_TestBox_getSummary(list);
    EXPECT_EQ(summary, expected);
    free(summary);
    RynList_TestBox_release(list);
}

TEST(RynListModule, DetailsNameTheElementType) {
    // The module details are JSON text; a parse failure gives null and stops the test here.
    json_object *details = json_tokener_parse(RynList_RynInteger__moduleDetails);
    ASSERT_NE(details, nullptr);
    std::vector<std::string> keys;
    // json-c iterates keys in insertion order, so the order checked below is the order in the
    // text.
    json_object_object_foreach(details, key, value) {
        (void)value;
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"title", "keywords", "version", "dependencies"}));
    json_object *title = nullptr;
    json_object_object_get_ex(details, "title", &title);
    // The title names the element type.
    EXPECT_STREQ(json_object_get_string(title), "List of RynInteger elements");
    json_object_put(details);
}

// ---- The members: each uses its element type's functions and comparisons.

// Retains a new list for the length of a test and releases it at the end.
template <typename List, void (*retain)(List), void (*release)(List)>
struct Held {
    // Retains on construction and releases on destruction; the list functions come in as template
    // arguments so one helper serves every element type.
    explicit Held(List list) : list(list) { retain(list); }
    ~Held() { release(list); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    List list;
};
using HeldReals = Held<RynList_RynReal, RynList_RynReal_retain, RynList_RynReal_release>;

// The list is held by a HeldReals made with new, so the caller's unique_ptr releases it when
// destroyed.
HeldReals *reals(std::initializer_list<double> values) {
    auto *held = new HeldReals(RynListCreate_RynReal());
    for (double v : values)
        RynListAppendValue_RynReal(held->list, v);
    return held;
}

TEST(RynListMembers, RealsCompareWithinTolerance) {
    // Taken before the block so the check after it shows every list made inside was freed.
    unsigned long before = RynHeap_countRegistered();
    {
        std::unique_ptr<HeldReals> a(reals({1.0})), b(reals({1.000001})), c(reals({1.1}));
        // 1.0 and 1.000001 count as equal; 1.1 is both unequal and greater.
        EXPECT_TRUE(RynList_RynReal_areEqual(a->list, b->list));
        EXPECT_FALSE(RynList_RynReal_areEqual(a->list, c->list));
        EXPECT_TRUE(RynList_RynReal_isLessThan(a->list, c->list));

        // Duplicates are judged against the elements already kept, so the order matters.
        std::unique_ptr<HeldReals> chain(reals({1.0, 1.000008, 1.000016}));
        // 1.000008 is within tolerance of the kept 1.0 and is dropped; 1.000016 is compared with
        // 1.0, not with the dropped value, and is far enough away to be kept.
        HeldReals unique(RynListRemoveDuplicates_RynReal(chain->list));
        ASSERT_EQ(RynListGetCount_RynReal(unique.list), 2u);
        EXPECT_EQ(RynListGetValue_RynReal(unique.list, 2), 1.000016);

        // Sorting with NaNs (no strict order) keeps every element and stays inside the list.
        std::unique_ptr<HeldReals> withNan(reals({3, std::nan(""), 1, std::nan(""), 2, -1, std::nan(""), 0}));
        for (int i = 0; i < 6; ++i)
            RynListAppendValue_RynReal(withNan->list, std::nan(""));
        RynListSort_RynReal(withNan->list);
        EXPECT_EQ(RynListGetCount_RynReal(withNan->list), 14u);
        char *summary = RynList_RynReal_getSummary(withNan->list);
        // NaN appears in the summary as the text nan.
        EXPECT_NE(strstr(summary, "<li>nan</li>"), nullptr);
        free(summary);
    }
    EXPECT_EQ(RynHeap_countRegistered(), before);
}

TEST(RynListMembers, BooleansOrderFalseBeforeTrue) {
    Held<RynList_RynBoolean, RynList_RynBoolean_retain, RynList_RynBoolean_release> list(
        RynList_RynBoolean_makeFromString("[true, false, \"yes\", \"no\"]"));
    RynListSort_RynBoolean(list.list);
    char *text = RynList_RynBoolean_getString(list.list);
    // false sorts before true.
    EXPECT_STREQ(text, "[false,false,true,true]");
    free(text);
    Held<RynList_RynBoolean, RynList_RynBoolean_retain, RynList_RynBoolean_release> unique(
        RynListRemoveDuplicates_RynBoolean(list.list));
    // Only the two distinct values remain.
    EXPECT_EQ(RynListGetCount_RynBoolean(unique.list), 2u);
}

TEST(RynListMembers, PointsKeepTheirVectorLayout) {
    Held<RynList_RynPoint3d, RynList_RynPoint3d_retain, RynList_RynPoint3d_release> list(
        RynList_RynPoint3d_makeFromString("[[3, 0, 0], {\"x\": 1, \"y\": 2, \"z\": 3}, \"2, 0, 0\"]"));
    // Ordering by x first gives (1, 2, 3), (2, 0, 0), (3, 0, 0).
    RynListSort_RynPoint3d(list.list);
    RynPoint3d *data = RynListGetData_RynPoint3d(list.list);
    ASSERT_NE(data, nullptr);
    // Storage advances 16 bytes per point, as consumers of the raw data expect.
    const float *floats = reinterpret_cast<const float *>(data);
    // Floats 0 and 2 are the first point's x and z; floats 4 and 8 are the x of the second and
    // third points.
    EXPECT_EQ(floats[0], 1);
    EXPECT_EQ(floats[2], 3);
    EXPECT_EQ(floats[4], 2);
    EXPECT_EQ(floats[8], 3);
    char *summary = RynList_RynPoint3d_getSummary(list.list);
    EXPECT_STREQ(summary, "List containing 3 items: <ul><li>1, 2, 3</li><li>2, 0, 0</li><li>3, 0, 0</li></ul>");
    free(summary);

    Held<RynList_RynPoint2d, RynList_RynPoint2d_retain, RynList_RynPoint2d_release> a(RynListCreate_RynPoint2d()),
        b(RynListCreate_RynPoint2d());
    RynListAppendValue_RynPoint2d(a.list, RynPoint2d_make(0, 0));
    // The 0.000009 difference in x falls within the point tolerance, so the lists compare equal.
    RynListAppendValue_RynPoint2d(b.list, RynPoint2d_make(0.000009f, 0));
    EXPECT_TRUE(RynList_RynPoint2d_areEqual(a.list, b.list));
    Held<RynList_RynPoint4d, RynList_RynPoint4d_retain, RynList_RynPoint4d_release> four(
        RynListCreateWithCount_RynPoint4d(2, RynPoint4d_make(1, 2, 3, 4)));
    EXPECT_EQ(RynListGetValue_RynPoint4d(four.list, 2).w, 4);
    // A null list reads as a zero point.
    EXPECT_EQ(RynListGetValue_RynPoint4d(nullptr, 2).w, 0);
}

TEST(RynListMembers, EnumerationListsReadAndWriteTheirTexts) {
    Held<RynList_RynImageColorDepth, RynList_RynImageColorDepth_retain, RynList_RynImageColorDepth_release> list(
        RynList_RynImageColorDepth_makeFromString("[\"32bpc\", \"bogus\", \"16bpc\"]"));
    char *text = RynList_RynImageColorDepth_getString(list.list);
    EXPECT_STREQ(text, "[\"32bpc\",\"8bpc\",\"16bpc\"]");
    free(text);
    // Position 0 reads the first element, 32bpc.
    EXPECT_EQ(RynListGetValue_RynImageColorDepth(list.list, 0), RynImageColorDepth_32);
}

}  // namespace
