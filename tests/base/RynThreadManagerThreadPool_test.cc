// The budget record of the thread manager on its own: claims kept in the record and beyond it, and completed
// chains below 64 and from 64 up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "RynThreadManager.h"

namespace {

using ThreadPool = RynThreadManager::ThreadPool;

// One parameterized case: key i is claimed with i + 1 threads, so the seven-key cases claim 1 + 2
// + … + 7 = 28 threads before any return.
struct ClaimsCase {
    const char *name;
    std::vector<uint64_t> keys;           ///< claimed in this order, key i with i + 1 threads
    std::vector<uint64_t> returnedOrder;  ///< then returned in this order
};

// Lets gtest print a case by its name when an assertion fails.
std::ostream &operator<<(std::ostream &out, const ClaimsCase &c) {
    return out << c.name;
}

class RynThreadManagerThreadPoolTest : public testing::TestWithParam<ClaimsCase> {};

TEST_P(RynThreadManagerThreadPoolTest, EveryClaimIsKeptUntilItsReturnAndEachReturnCompletesItsChain) {
    const ClaimsCase &c = GetParam();
    ThreadPool pool;
    // A total of 1000 leaves room for every claim, so each claim gets its maximum. For seven keys,
    // 972 threads stay available until the returns begin.
    pool.setTotalThreads(1000);
    // chainCount matches the number of keys, so the count of completed chains can be checked
    // against the returns so far.
    pool.chainCount = static_cast<int32_t>(c.keys.size());
    int32_t claimedSum = 0;
    for (size_t i = 0; i < c.keys.size(); ++i) {
        int32_t claimed = 0;
        // The minimum is 1 and the maximum is i + 1; with threads to spare, `claimed` must come
        // back as the maximum.
        ASSERT_TRUE(pool.tryClaimThreads(1, static_cast<int32_t>(i + 1), c.keys[i], &claimed));
        EXPECT_EQ(claimed, static_cast<int32_t>(i + 1));
        claimedSum += claimed;
    }
    EXPECT_EQ(pool.threadsAvailable, 1000 - claimedSum);

    std::vector<uint64_t> returned;
    // After each return, every returned key must read as completed. Every other key must still
    // hold its own i + 1 threads, whatever order the returns take.
    for (uint64_t key : c.returnedOrder) {
        pool.returnThreads(key);
        returned.push_back(key);
        for (size_t i = 0; i < c.keys.size(); ++i) {
            bool isReturned = std::find(returned.begin(), returned.end(), c.keys[i]) != returned.end();
            EXPECT_EQ(pool.isChainCompleted(c.keys[i]), isReturned) << "chain " << c.keys[i];
            if (!isReturned) {
                EXPECT_EQ(pool.getThreadsClaimed(c.keys[i]), static_cast<int32_t>(i + 1)) << "chain " << c.keys[i];
            }
        }
        EXPECT_EQ(pool.completedChainCount(), static_cast<int32_t>(returned.size()));
    }
    // Once every key has returned, all 1000 threads are available again.
    EXPECT_EQ(pool.threadsAvailable, 1000);
    EXPECT_FALSE(pool.isChainCompleted(7777)) << "never claimed";
}

// The last argument names each instance after its case. ChainsAroundSixtyFour mixes keys below 64
// with keys from 64 up, as far as 1 << 40.
INSTANTIATE_TEST_SUITE_P(
    ClaimCountsAndChainIndices, RynThreadManagerThreadPoolTest,
    testing::Values(
        ClaimsCase{"OneClaim", {0}, {0}}, ClaimsCase{"AsManyAsTheRecordHolds", {0, 1, 2, 3}, {1, 3, 0, 2}},
        ClaimsCase{"MoreThanTheRecordHoldsReturnedOldestFirst", {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6}},
        ClaimsCase{"MoreThanTheRecordHoldsReturnedNewestFirst", {0, 1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1, 0}},
        ClaimsCase{"MoreThanTheRecordHoldsReturnedMixed", {0, 1, 2, 3, 4, 5, 6}, {2, 5, 0, 6, 3, 1, 4}},
        ClaimsCase{"ChainsAroundSixtyFour", {62, 63, 64, 65, 1000, 1ull << 40}, {64, 63, 1ull << 40, 62, 1000, 65}}),
    [](const testing::TestParamInfo<ClaimsCase> &info) { return std::string(info.param.name); });

// Each chain is claimed and returned twice, with keys 3 and 70 on both sides of 64. The completed
// count must be 2, not 4.
TEST(RynThreadManagerThreadPoolRecordTest, ReturningAChainAgainAfterANewClaimCountsItOnce) {
    ThreadPool pool;
    pool.setTotalThreads(4);
    pool.chainCount = 2;
    int32_t claimed = 0;
    for (uint64_t chain : {3ull, 70ull}) {
        ASSERT_TRUE(pool.tryClaimThreads(1, 1, chain, &claimed));
        pool.returnThreads(chain);
        ASSERT_TRUE(pool.tryClaimThreads(1, 1, chain, &claimed));
        pool.returnThreads(chain);
    }
    EXPECT_EQ(pool.completedChainCount(), 2);
    EXPECT_EQ(pool.threadsAvailable, 4);
}

// Six one-thread claims come first, then keys 1 and 5 are claimed again with 10 threads each. The
// new claim takes the old one's place, but the old thread is not given back, so 100 − 6 − 20 = 74
// threads are left.
TEST(RynThreadManagerThreadPoolRecordTest, ClaimUnderAKeyAlreadyHeldReplacesItWhereverItIsKept) {
    ThreadPool pool;
    pool.setTotalThreads(100);
    int32_t claimed = 0;
    for (uint64_t key = 0; key < 6; ++key)
        ASSERT_TRUE(pool.tryClaimThreads(1, 1, key, &claimed));
    for (uint64_t key : {1ull, 5ull}) {
        ASSERT_TRUE(pool.tryClaimThreads(10, 10, key, &claimed));
        EXPECT_EQ(pool.getThreadsClaimed(key), 10) << "key " << key;
    }
    EXPECT_EQ(pool.threadsAvailable, 100 - 6 - 20) << "the replaced claims' threads stay taken, as before";
}

// Reset comes after a mix of claims and returns.
TEST(RynThreadManagerThreadPoolRecordTest, ResetEmptiesTheRecordAsANewOne) {
    ThreadPool pool;
    pool.setTotalThreads(10);
    pool.chainCount = 3;
    int32_t claimed = 0;
    for (uint64_t key : {0ull, 1ull, 2ull, 3ull, 4ull, 100ull})
        ASSERT_TRUE(pool.tryClaimThreads(1, 1, key, &claimed));
    pool.returnThreads(0);
    pool.returnThreads(100);
    pool.reset();
    EXPECT_EQ(pool.totalThreads, 0);
    EXPECT_EQ(pool.threadsAvailable, 0);
    EXPECT_EQ(pool.chainCount, 0);
    EXPECT_EQ(pool.completedChainCount(), 0);
    EXPECT_FALSE(pool.isChainCompleted(0));
    EXPECT_FALSE(pool.isChainCompleted(100));
    // The totals are now zero, so even a one-thread claim fails. It succeeds once setTotalThreads
    // gives the pool a thread again.
    EXPECT_FALSE(pool.tryClaimThreads(1, 1, 7, &claimed));
    pool.setTotalThreads(1);
    ASSERT_TRUE(pool.tryClaimThreads(1, 1, 4, &claimed));
    EXPECT_EQ(pool.getThreadsClaimed(4), 1);
}

}  // namespace
