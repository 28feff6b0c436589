/*
 * Tests RynRuntimeUtilities::hash on identifier text, and ryn::app::IdentifierHashes, which
 * remembers which text produced each hash and aborts when two different texts share one. The hash
 * tests check that equal text gives equal hashes whatever its origin, with null counting as empty.
 * They also check that about two thousand near-identical identifiers do not collide and that
 * threads hashing at once agree. The death test checks the abort message, which names both texts
 * and prints the hash as 16 hex digits.
 */
#include "RynRuntimeUtilities.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RynIdentifierHashes.h"

namespace {

TEST(RynRuntimeUtilitiesTest, EqualTextsGiveEqualHashes) {
    std::string built = std::string("Top") + "/" + "Blur";
    EXPECT_EQ(RynRuntimeUtilities::hash("Top/Blur"), RynRuntimeUtilities::hash(built));
    // Null hashes the same as the empty string.
    EXPECT_EQ(RynRuntimeUtilities::hash(static_cast<const char *>(nullptr)), RynRuntimeUtilities::hash(""));
}

TEST(RynRuntimeUtilitiesTest, DistinctIdentifiersGetDistinctHashes) {
    // Identifiers as compositions name themselves, many of them differing in one character only.
    std::vector<std::string> identifiers = {"", "Top", "top", "Top/", "Top/A", "Top/B", "Top/AB", "Top/BA"};
    for (int i = 0; i < 2000; ++i)
        identifiers.push_back("Top/Node" + std::to_string(i) + "/Sub");
    std::set<uint64_t> hashes;
    for (const std::string &identifier : identifiers)
        hashes.insert(RynRuntimeUtilities::hash(identifier));
    // Any collision would merge two entries in the set and make it smaller than the list.
    EXPECT_EQ(hashes.size(), identifiers.size());
}

TEST(RynRuntimeUtilitiesTest, ManyThreadsHashTheSameIdentifiersConsistently) {
    constexpr int threadCount = 8;
    std::vector<std::vector<uint64_t>> results(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i)
                results[t].push_back(RynRuntimeUtilities::hash("Top/Shared" + std::to_string(i)));
        });
    for (std::thread &thread : threads)
        thread.join();
    // Every thread must produce the same sequence as thread 0.
    for (int t = 1; t < threadCount; ++t)
        EXPECT_EQ(results[t], results[0]);
}

TEST(RynIdentifierHashesTest, SameTextUnderOneHashIsFine) {
    ryn::app::IdentifierHashes hashes;
    hashes.record(1, "Top");
    // Recording the same text under the same hash again must not abort.
    hashes.record(1, "Top");
    hashes.record(2, "Top/A");
}

TEST(RynIdentifierHashesDeathTest, TwoTextsUnderOneHashAbortNamingBoth) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 0x2a appears in the message zero-padded to 16 hex digits.
    EXPECT_DEATH(
        {
            ryn::app::IdentifierHashes hashes;
            hashes.record(0x2a, "Top/First");
            hashes.record(0x2a, "Top/Second");
        },
        R"(Error: the identifiers "Top/First" and "Top/Second" have the same hash 000000000000002a)");
}

}  // namespace
