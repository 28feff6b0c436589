#include "RynHeap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "RynHeapTestSupport.h"

namespace {

// A heap block that counts how often it was freed, in a table the test keeps (the block itself is gone then).
struct CountedBlock {
    std::atomic<int> *freeCount;
};

void freeCountedBlock(void *pointer) {
    auto *block = static_cast<CountedBlock *>(pointer);
    block->freeCount->fetch_add(1);
    delete block;
}

// A block of a linked chain: freeing it releases the next one from inside the deallocator.
struct ChainLink {
    ChainLink *next;
    std::atomic<int> *freeCount;
};

void freeChainLink(void *pointer) {
    auto *link = static_cast<ChainLink *>(pointer);
    link->freeCount->fetch_add(1);
    RynRelease(link->next);
    delete link;
}

// Every test gives back what it registered.
class RynHeapTest : public ryn::test::HeapCheckedTest {};

// Every thread holds one retain on every block and hammers retain/release pairs on all of them; the last
// release of each block, whichever thread makes it, frees it exactly once.
class RynHeapThreadsTest : public RynHeapTest, public testing::WithParamInterface<int> {};

TEST_P(RynHeapThreadsTest, ConcurrentRetainReleaseFreesEachBlockExactlyOnce) {
    const int threadCount = GetParam();
    constexpr int blockCount = 200;
    constexpr int rounds = 200;

    std::vector<std::atomic<int>> freeCounts(blockCount);
    std::vector<CountedBlock *> blocks;
    for (int i = 0; i < blockCount; ++i) {
        blocks.push_back(new CountedBlock{&freeCounts[i]});
        RynRegister(blocks.back(), freeCountedBlock);
        for (int t = 0; t < threadCount; ++t)
            RynRetain(blocks.back());  // one hold per thread
    }

    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            for (int r = 0; r < rounds; ++r)
                for (int i = 0; i < blockCount; ++i) {
                    CountedBlock *block = blocks[(i + t * 7) % blockCount];
                    RynRetain(block);
                    RynRetain(block);
                    RynRelease(block);
                    RynRelease(block);
                }
            for (int i = 0; i < blockCount; ++i) {
                // Holds are given back, so no block may be freed before its last hold goes.
                EXPECT_EQ(freeCounts[(i + t) % blockCount].load(), 0);
                RynRelease(blocks[(i + t) % blockCount]);
            }
        });
    go.store(true);
    for (std::thread &thread : threads)
        thread.join();

    for (int i = 0; i < blockCount; ++i)
        EXPECT_EQ(freeCounts[i].load(), 1) << "block " << i;
}

INSTANTIATE_TEST_SUITE_P(ThreadCounts, RynHeapThreadsTest, testing::Values(1, 2, 4, 8, 16));

TEST_F(RynHeapTest, ReleaseOfNullOrUnregisteredPointersIsHarmless) {
    int neverRegistered = 0;
    RynRetain(nullptr);
    RynRelease(nullptr);
    RynRetain(&neverRegistered);
    RynRelease(&neverRegistered);
    RynRelease(&neverRegistered);

    // A block that was freed is forgotten: a stray release afterwards is as harmless as one that never was.
    static std::atomic<int> freeCount;
    static int staticBlock = 0;
    freeCount.store(0);
    RynRegister(&staticBlock, [](void *) { freeCount.fetch_add(1); });
    RynRetain(&staticBlock);
    RynRelease(&staticBlock);
    RynRelease(&staticBlock);
    RynRetain(&staticBlock);
    RynRelease(&staticBlock);
    EXPECT_EQ(freeCount.load(), 1);

    // Null registrations are ignored.
    RynRegister(nullptr, freeCountedBlock);
    RynRegisterSingleton(nullptr);
}

TEST_F(RynHeapTest, SingletonIsNeverFreedAndNeverReported) {
    static int singleton = 0;
    RynRegisterSingleton(&singleton);
    RynRetain(&singleton);
    for (int i = 0; i < 5; ++i)
        RynRelease(&singleton);  // more releases than retains: no effect, no abort
    RynRetain(&singleton);
    EXPECT_EQ(RynHeap_countRegistered(), heapBlocksBefore);

    testing::internal::CaptureStderr();
    RynHeap_report();
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(report.find("&singleton"), std::string::npos) << report;
}

TEST_F(RynHeapTest, DeallocatorMayReleaseOtherBlocks) {
    // A chain long enough that some links share a registry slice with their successor.
    constexpr int length = 1000;
    std::atomic<int> freeCount{0};
    ChainLink *head = nullptr;
    for (int i = 0; i < length; ++i) {
        auto *link = new ChainLink{head, &freeCount};
        RynRegister(link, freeChainLink);
        RynRetain(link);  // holds the link it will be given to (or, for the last, the test's hold)
        head = link;
    }
    RynRelease(head);
    EXPECT_EQ(freeCount.load(), length);
}

TEST_F(RynHeapTest, ReportListsRemainingBlocksWithTheirLabels) {
    std::atomic<int> freeCount{0};
    auto *leftOver = new CountedBlock{&freeCount};
    RynRegister(leftOver, freeCountedBlock);
    RynRetain(leftOver);
    RynRetain(leftOver);
    auto *unlabelled = new CountedBlock{&freeCount};
    RynRegisterF(unlabelled, freeCountedBlock, nullptr, 0, nullptr, nullptr);  // as generated code registers
    RynRetain(unlabelled);

    testing::internal::CaptureStderr();
    RynHeap_report();
    std::string report = testing::internal::GetCapturedStderr();

    EXPECT_NE(report.find(std::to_string(heapBlocksBefore + 2) + " block(s) still registered"), std::string::npos)
        << report;
    EXPECT_NE(report.find("count 2, registered at " __FILE__), std::string::npos) << report;
    EXPECT_NE(report.find(" TestBody (leftOver)"), std::string::npos) << report;  // function and pointer text
    EXPECT_NE(report.find("count 1, registered at ?:0 ? (?)"), std::string::npos) << report;

    RynRelease(leftOver);
    RynRelease(leftOver);
    RynRelease(unlabelled);
    EXPECT_EQ(freeCount.load(), 2);
}

using RynHeapDeathTest = RynHeapTest;

TEST_F(RynHeapDeathTest, ReleaseBeyondTheRetainsAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            static int block = 0;
            RynRegister(&block, [](void *) {});
            RynRelease(&block);  // registered with count 0 and never retained
        },
        "released more often than retained");
}

TEST_F(RynHeapDeathTest, RegisteringTwiceAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            static int block = 0;
            RynRegister(&block, [](void *) {});
            RynRegister(&block, [](void *) {});
        },
        "registered twice");
}

}  // namespace
