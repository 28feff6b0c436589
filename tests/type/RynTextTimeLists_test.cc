// The list members over texts, text cases and times: element reference counting, JSON, order.
#include <gtest/gtest.h>

#include <string>

#include "RynList_RynText.h"
#include "RynList_RynTextCase.h"
#include "RynList_RynTime.h"
#include "RynTextTestSupport.h"

using ryn::test::Held;
using ryn::test::takeText;

namespace {

class TextList : public ryn::test::HeapCheckedTest {};

TEST_F(TextList, HoldsOneRetainPerStoredText) {
    Held text(RynText_make("shared"));
    // The count of registered heap objects is taken while only the text exists. Once the list is
    // gone the count must be the same again, so every store, removal and destruction must keep the
    // text's retains balanced.
    unsigned long withText = RynHeap_countRegistered();
    {
        RynList_RynText list = RynListCreateWithCount_RynText(3, text.get());
        RynList_RynText_retain(list);
        RynListRemoveValue_RynText(list, 2);
        RynListAppendValue_RynText(list, text.get());
        RynList_RynText_release(list);
    }
    // The list is gone and the text is back to the one holder it had.
    EXPECT_EQ(RynHeap_countRegistered(), withText);
    EXPECT_EQ(text.str(), "shared");
}

TEST_F(TextList, JsonRoundTripKeepsNullTexts) {
    RynList_RynText list = RynList_RynText_makeFromString("[\"a\\/b\", 7, \"caf\\u00e9\"]");
    RynList_RynText_retain(list);
    ASSERT_EQ(RynListGetCount_RynText(list), 3u);
    EXPECT_EQ(RynListGetValue_RynText(list, 2), nullptr);  // not a JSON string
    EXPECT_EQ(takeText(RynList_RynText_getString(list)), "[\"a\\/b\",null,\"caf\xC3\xA9\"]");
    RynList_RynText_release(list);
}

TEST_F(TextList, SortsAndComparesByTextOrder) {
    RynList_RynText list = RynList_RynText_makeFromString("[\"b\", null, \"caf\\u00e9\", \"a\"]");
    RynList_RynText_retain(list);
    // Sorting follows the text ordering tested elsewhere, which puts null after every text.
    RynListSort_RynText(list);
    EXPECT_EQ(takeText(RynList_RynText_getString(list)), "[\"a\",\"b\",\"caf\xC3\xA9\",null]");

    // Composed and decomposed spellings are the same element.
    RynList_RynText other = RynList_RynText_makeFromString("[\"a\",\"b\",\"cafe\\u0301\",null]");
    RynList_RynText_retain(other);
    EXPECT_TRUE(RynList_RynText_areEqual(list, other));
    RynList_RynText repeated = RynList_RynText_makeFromString("[\"x\",\"\\uff58\",\"y\",\"x\"]");
    RynList_RynText_retain(repeated);
    // The first occurrence of each value is kept in its original order, and the later duplicates
    // of "x" are dropped.
    RynList_RynText unique = RynListRemoveDuplicates_RynText(repeated);  // full-width x is x
    RynList_RynText_retain(unique);
    EXPECT_EQ(takeText(RynList_RynText_getString(unique)), "[\"x\",\"y\"]");
    RynList_RynText_release(unique);
    RynList_RynText_release(repeated);
    RynList_RynText_release(other);
    RynList_RynText_release(list);
}

TEST_F(TextList, TextCaseAndTimeLists) {
    RynList_RynTextCase cases = RynList_RynTextCase_makeFromString("[\"upper\",\"other\"]");
    RynList_RynTextCase_retain(cases);
    // A name that is not recognised is read as a case value, and it is written back as "sentence".
    EXPECT_EQ(takeText(RynList_RynTextCase_getString(cases)), "[\"upper\",\"sentence\"]");
    RynList_RynTextCase_release(cases);

    RynList_RynTime times = RynList_RynTime_makeFromString("[3.5, -1, 2]");
    RynList_RynTime_retain(times);
    RynListSort_RynTime(times);
    EXPECT_EQ(RynListGetValue_RynTime(times, 1), -1);
    EXPECT_EQ(RynListGetValue_RynTime(times, 3), 3.5);
    // Reading from a null list gives 0 rather than failing.
    EXPECT_EQ(RynListGetValue_RynTime(nullptr, 1), 0);
    RynList_RynTime copy = RynListCopy_RynTime(times);
    RynList_RynTime_retain(copy);
    EXPECT_TRUE(RynList_RynTime_areEqual(times, copy));
    // The value differs from 2 by only 1e-7, and the lists must still compare unequal.
    RynListSetValue_RynTime(copy, 2.0000001, 2, false);
    EXPECT_FALSE(RynList_RynTime_areEqual(times, copy));  // times compare exactly
    RynList_RynTime_release(copy);
    RynList_RynTime_release(times);
}

}  // namespace
