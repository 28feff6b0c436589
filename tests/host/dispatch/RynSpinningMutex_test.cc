// The spinning mutex: mutual exclusion however many threads collide, and a thread that gave up spinning and
// sleeps is woken by the unlock.
#include "RynSpinningMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "RynTestSupport.h"

namespace {

class RynSpinningMutexTest : public testing::TestWithParam<int> {};

TEST_P(RynSpinningMutexTest, ExcludesEveryOtherThread) {
    const int threadCount = GetParam();
    const int rounds = 20000;
    RynSpinningMutex mutex;
    long counter = 0;  // guarded by mutex; a lost update shows as a short count (and to TSan as a race)
    int inside = 0;    // guarded by mutex
    std::atomic<bool> overlapped{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                std::lock_guard<RynSpinningMutex> lock(mutex);
                if (++inside != 1) overlapped = true;
                ++counter;
                --inside;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(counter, static_cast<long>(threadCount) * rounds);
    EXPECT_FALSE(overlapped);
}

INSTANTIATE_TEST_SUITE_P(Threads, RynSpinningMutexTest, testing::Values(1, 2, 3, 8));

TEST(RynSpinningMutexSleepTest, AnUnlockWakesAThreadThatStoppedSpinning) {
    RynSpinningMutex mutex;
    mutex.lock();
    EXPECT_FALSE(mutex.try_lock());
    std::atomic<bool> acquired{false};
    std::thread waiter([&] {
        mutex.lock();
        acquired = true;
        mutex.unlock();
    });
    // Held far longer than any spin: the waiter goes to sleep on the mutex.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(acquired);
    mutex.unlock();
    EXPECT_TRUE(ryn::test::waitUntil([&] { return acquired.load(); }));
    waiter.join();
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();
}

}  // namespace
