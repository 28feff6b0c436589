// RynList_RynColor: the list family over colours, with the colour's own forms, comparisons and layout.
#include "RynList_RynColor.h"

#include <gtest/gtest.h>
#include <json-c/json.h>
#include <stdlib.h>

#include <string>

#include "RynHeap.h"
#include "RynHeapTestSupport.h"

namespace {

// Turns a malloc'd string from the library into a std::string and frees it; a null result becomes
// "(null)", so a failed call shows up in the assertion message instead of building a string from
// null.
std::string take(char *text) {
    std::string s = text ? text : "(null)";
    free(text);
    return s;
}

/// Holds one retain on a list (null stays null) for the scope of a test.
class Held {
public:
    explicit Held(RynList_RynColor list) : list(list) { RynList_RynColor_retain(list); }
    ~Held() { RynList_RynColor_release(list); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    const RynList_RynColor list;
};

class RynListRynColorTest : public ryn::test::HeapCheckedTest {};

TEST_F(RynListRynColorTest, ReadsEveryColorFormAndStoresFourFloatsPerElement) {
    static_assert(sizeof(RynColor) == 16, "a colour is four floats");
    // Five forms in one array: a short hex string, a three-number array (alpha becomes 1), an
    // object with only b and a (r and g stay 0), a comma-separated text of two numbers (b 0, a 1),
    // and a bare number, which reads as transparent black.
    Held list(RynList_RynColor_makeFromString("[\"#F00\", [0, 1, 0], {\"b\": 1, \"a\": 1}, \"0.5, 0.25\", 7]"));
    ASSERT_EQ(5u, RynListGetCount_RynColor(list.list));
    // Each colour takes four consecutive floats in r, g, b, a order with no padding, so element i
    // starts at float 4i; the twenty expected floats are the five colours laid end to end.
    const float *floats = reinterpret_cast<const float *>(RynListGetData_RynColor(list.list));
    const float expected[] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0.5f, 0.25f, 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(expected[i], floats[i]) << "float " << i;

    // The text form writes every colour as an object with all four keys, even where the input gave
    // fewer.
    EXPECT_EQ(
        "[{\"r\":1.0,\"g\":0.0,\"b\":0.0,\"a\":1.0},{\"r\":0.0,\"g\":1.0,\"b\":0.0,\"a\":1.0},"
        "{\"r\":0.0,\"g\":0.0,\"b\":1.0,\"a\":1.0},{\"r\":0.5,\"g\":0.25,\"b\":0.0,\"a\":1.0},"
        "{\"r\":0.0,\"g\":0.0,\"b\":0.0,\"a\":0.0}]",
        take(RynList_RynColor_getString(list.list)));
}

TEST_F(RynListRynColorTest, GrowingFillsTransparentBlack) {
    Held list(RynListCreate_RynColor());
    // Setting position 3 with expansion on an empty list grows it to three elements; the two slots
    // made by growing are filled with zeros.
    RynListSetValue_RynColor(list.list, RynColor{1, 1, 1, 1}, 3, true);
    ASSERT_EQ(3u, RynListGetCount_RynColor(list.list));
    const RynColor first = RynListGetValue_RynColor(list.list, 1);
    EXPECT_TRUE(first.r == 0 && first.g == 0 && first.b == 0 && first.a == 0);
    EXPECT_EQ(1, RynListGetValue_RynColor(list.list, 3).a);
    // A null list reads as an all-zero colour, the same as a grown slot.
    const RynColor none = RynListGetValue_RynColor(nullptr, 1);
    EXPECT_TRUE(none.r == 0 && none.g == 0 && none.b == 0 && none.a == 0);
}

TEST_F(RynListRynColorTest, ComparesWithTheColorRules) {
    Held a(RynList_RynColor_makeFromString("[[0.5, 0, 0, 1], [0, 0, 1]]"));
    // Red differs by 0.000005, which the colour equality still counts as equal.
    Held nearlyA(RynList_RynColor_makeFromString("[[0.500005, 0, 0, 1], [0, 0, 1]]"));
    Held b(RynList_RynColor_makeFromString("[[0.5, 0, 0, 1], [0, 0.1, 0]]"));
    Held nan(RynList_RynColor_makeFromString("[{\"r\": \"nan\"}]"));
    EXPECT_TRUE(RynList_RynColor_areEqual(a.list, nearlyA.list));
    EXPECT_FALSE(RynList_RynColor_areEqual(a.list, b.list));
    // The first colours tie; in the second, b has more green but less blue than a, yet a is less,
    // so green outranks blue in the order.
    EXPECT_TRUE(RynList_RynColor_isLessThan(a.list, b.list));
    EXPECT_FALSE(RynList_RynColor_isLessThan(b.list, a.list));
    // NaN never equals NaN, so this passes only because the list is compared with itself; the
    // separately made list with the same content below is unequal.
    EXPECT_TRUE(RynList_RynColor_areEqual(nan.list, nan.list));  // the same reference
    Held otherNan(RynList_RynColor_makeFromString("[{\"r\": \"nan\"}]"));
    EXPECT_FALSE(RynList_RynColor_areEqual(nan.list, otherNan.list));
}

TEST_F(RynListRynColorTest, SortsAndRemovesDuplicatesByColor) {
    Held list(RynList_RynColor_makeFromString(
        "[[0, 1, 0, 1], [1, 0, 0, 1], [0, 1, 0, 0.5], [0.000001, 1, 0, 1], [1, 0, 0, 1]]"));
    // The fourth colour lies within tolerance of the first and the fifth repeats the second, so
    // both go; the kept ones stay in first-seen order.
    Held unique(RynListRemoveDuplicates_RynColor(list.list));
    EXPECT_EQ(
        "[{\"r\":0.0,\"g\":1.0,\"b\":0.0,\"a\":1.0},{\"r\":1.0,\"g\":0.0,\"b\":0.0,\"a\":1.0},"
        "{\"r\":0.0,\"g\":1.0,\"b\":0.0,\"a\":0.5}]",
        take(RynList_RynColor_getString(unique.list)));
    // Sorting puts the half-alpha green before the opaque green, and both greens before red, so
    // red is compared before alpha.
    RynListSort_RynColor(unique.list);
    EXPECT_EQ(
        "[{\"r\":0.0,\"g\":1.0,\"b\":0.0,\"a\":0.5},{\"r\":0.0,\"g\":1.0,\"b\":0.0,\"a\":1.0},"
        "{\"r\":1.0,\"g\":0.0,\"b\":0.0,\"a\":1.0}]",
        take(RynList_RynColor_getString(unique.list)));
}

TEST_F(RynListRynColorTest, SummaryStopsAfterTheFirstLongColorSummary) {
    const std::string red = take(RynColor_getSummary(RynColor{1, 0, 0, 1}));
    // The single colour's summary is over 400 bytes, so a list summary lists it and elides
    // everything after it with one ellipsis item.
    ASSERT_GT(red.size(), 400u);
    Held one(RynList_RynColor_makeFromString("[\"#f00\"]"));
    EXPECT_EQ("List containing 1 item: <ul><li>" + red + "</li></ul>", take(RynList_RynColor_getSummary(one.list)));
    Held two(RynList_RynColor_makeFromString("[\"#f00\", \"#0f0\"]"));
    EXPECT_EQ("List containing 2 items: <ul><li>" + red + "</li><li>…</li></ul>",
              take(RynList_RynColor_getSummary(two.list)));
    // A null list is summarized like an empty one.
    EXPECT_EQ("Empty list", take(RynList_RynColor_getSummary(nullptr)));
}

}  // namespace
