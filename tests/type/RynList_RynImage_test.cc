// RynList_RynImage: the list family over images: element references, the image order and equality, JSON forms.
#include "RynList_RynImage.h"

#include <gtest/gtest.h>

#include "RynImageTestSupport.h"

namespace {

using ryn::test::HeldImage;
using ryn::test::makeBgraImage;
using ryn::test::solidBgra;
using ryn::test::takeText;

class RynListRynImageTest : public ryn::test::ImageTest {};

// Keeps one retain on a list for the scope of a test and releases it on destruction; copying is
// deleted so each HeldList releases exactly once.
class HeldList {
public:
    explicit HeldList(RynList_RynImage list) : list(list) { RynList_RynImage_retain(list); }
    ~HeldList() { RynList_RynImage_release(list); }
    HeldList(const HeldList &) = delete;
    HeldList &operator=(const HeldList &) = delete;
    const RynList_RynImage list;
};

TEST_F(RynListRynImageTest, TheListHoldsOneRetainPerElement) {
    RynImage first = makeBgraImage(solidBgra({1, 1, 1, 255}, 1, 1), 1, 1);
    RynImage second = makeBgraImage(solidBgra({2, 2, 2, 255}, 1, 1), 1, 1);
    // The extra retain gives the test its own hold on the second image, so it can outlive the
    // lists that hold it.
    RynImage_retain(second);
    // The baseline is taken after both images exist, so the checks below count only what gets
    // freed.
    const unsigned long live = ryn::image::countLive();
    {
        HeldList list(RynListCreate_RynImage());
        RynListAppendValue_RynImage(list.list, first);  // only the lists hold it
        RynListAppendValue_RynImage(list.list, second);
        // The copy retains every element again, so each image now has one hold per list slot.
        HeldList copy(RynListCopy_RynImage(list.list));
        RynListRemoveValue_RynImage(list.list, 2);
        // Removing position 2 from each list drops both list holds on the second image; only the
        // test's retain keeps it alive.
        RynListRemoveValue_RynImage(copy.list, 2);
        EXPECT_EQ(ryn::image::countLive(), live) << "our own retain keeps the removed image";
    }
    // Leaving the block released both lists and with them the last holds on the first image; the
    // test never released it itself.
    EXPECT_EQ(ryn::image::countLive(), live - 1) << "the first went with the lists";
    RynImage_release(second);
    // Releasing the test's one retain frees the second image, so no other hold on it remained.
    EXPECT_EQ(ryn::image::countLive(), live - 2);
}

TEST_F(RynListRynImageTest, SortingOrdersBySizeWithEmptySlotsLast) {
    HeldImage wide(makeBgraImage(solidBgra({0, 0, 0, 255}, 3, 1), 3, 1));
    HeldImage small(makeBgraImage(solidBgra({0, 0, 0, 255}, 1, 1), 1, 1));
    HeldImage tall(makeBgraImage(solidBgra({0, 0, 0, 255}, 1, 2), 1, 2));
    HeldList list(RynListCreate_RynImage());
    // Two null slots are mixed in at the first and third positions to show that sorting moves them
    // to the end.
    for (RynImage image :
         {static_cast<RynImage>(nullptr), wide.get(), static_cast<RynImage>(nullptr), tall.get(), small.get()})
        RynListAppendValue_RynImage(list.list, image);
    RynListSort_RynImage(list.list);
    // Non-null images come out as 1x1, then 1x2, then 3x1; positions are 1-based, hence position -
    // 1 below.
    const RynImage expected[] = {small.get(), tall.get(), wide.get(), nullptr, nullptr};
    for (uint64_t position = 1; position <= 5; ++position)
        EXPECT_EQ(RynListGetValue_RynImage(list.list, position), expected[position - 1]) << "position " << position;
}

TEST_F(RynListRynImageTest, ListsCompareTheirImagesByPixels) {
    // Bytes are in BGRA order, so {0, 0, 255, 255} is opaque red and {255, 0, 0, 255} opaque blue.
    HeldImage red(makeBgraImage(solidBgra({0, 0, 255, 255}, 2, 2), 2, 2));
    HeldImage alsoRed(makeBgraImage(solidBgra({0, 0, 255, 255}, 2, 2), 2, 2));
    HeldImage blue(makeBgraImage(solidBgra({255, 0, 0, 255}, 2, 2), 2, 2));
    HeldList a(RynListCreateWithCount_RynImage(2, red.get()));
    // A different image object with identical pixels: list equality compares element pixels, not
    // references.
    HeldList b(RynListCreateWithCount_RynImage(2, alsoRed.get()));
    HeldList c(RynListCreateWithCount_RynImage(2, blue.get()));
    EXPECT_TRUE(RynList_RynImage_areEqual(a.list, b.list));
    EXPECT_FALSE(RynList_RynImage_areEqual(a.list, c.list));
    // Both slots of a hold the same image, so only one survives duplicate removal.
    HeldList unique(RynListRemoveDuplicates_RynImage(a.list));
    EXPECT_EQ(RynListGetCount_RynImage(unique.list), 1u);
}

TEST_F(RynListRynImageTest, JsonAndSummaryUseTheImagesForms) {
    HeldImage image(makeBgraImage(solidBgra({0, 0, 0, 255}, 2, 1), 2, 1));
    HeldList list(RynListCreate_RynImage());
    RynListAppendValue_RynImage(list.list, image.get());
    RynListAppendValue_RynImage(list.list, nullptr);
    // An image is written as an object holding its address as an integer, and a null slot as JSON
    // null.
    EXPECT_EQ(takeText(RynList_RynImage_getString(list.list)),
              "[{\"pointer\":" + std::to_string(reinterpret_cast<intptr_t>(image.get())) + "},null]");
    // Reading the text back resolves the address to the very same image object, and the null slot
    // stays null.
    HeldList back(RynList_RynImage_makeFromString(takeText(RynList_RynImage_getString(list.list)).c_str()));
    EXPECT_EQ(RynListGetValue_RynImage(back.list, 1), image.get());
    EXPECT_EQ(RynListGetValue_RynImage(back.list, 2), nullptr);
    const std::string summary = takeText(RynList_RynImage_getSummary(list.list));
    EXPECT_EQ(summary.find("List containing 2 items: <ul><li><div>2x1 pixels @ 1x</div>"), 0u) << summary;
    // A null slot's summary is the text "No image".
    EXPECT_NE(summary.find("<li>No image</li></ul>"), std::string::npos) << summary;

    // A null list gives an empty JSON array for the interprocess form.
    EXPECT_EQ(takeText(RynList_RynImage_getInterprocessString(nullptr)), "[]");
}

}  // namespace
