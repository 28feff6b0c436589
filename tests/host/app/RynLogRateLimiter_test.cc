/*
 * Tests ryn::LogRateLimiter and RynLogLimited, which write at most a burst of lines per time
 * window and then summarize what they dropped. When the burst runs out, a note says how long
 * similar messages may be left out. The first line of the next window reports how many were
 * dropped. linesOf strips everything through the first "] " so lines compare without their
 * elapsed-time prefix. The three tests cover the burst and its summary, many threads sharing one
 * limiter, and separate limits per call site.
 */
#include "RynLogRateLimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line.substr(line.find(']') + 2));
    return lines;
}

TEST(RynLogRateLimiterTest, LogsABurstThenCountsWhatItLeftOutAtTheNextWindow) {
    const auto window = std::chrono::milliseconds(200);
    // Burst 3, window 200 ms. Calls 0–2 are written, and call 3 adds the note, which shows 200 ms
    // as 0 seconds. Calls 3–9, 7 in all, are dropped. In the next window, call 10 first reports
    // those 7 and then logs its own message.
    ryn::LogRateLimiter limiter(3, window);
    testing::internal::CaptureStderr();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i)
        limiter.log("RynLogRateLimiter_test", 1, "f", "message %d", i);
    // Measured before waiting, so a slow run whose ten calls crossed into a second window can be
    // skipped instead of failed.
    bool withinWindow = std::chrono::steady_clock::now() - start < window;
    // The next window: wait until it has surely begun.
    while (std::chrono::steady_clock::now() - start < window * 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    limiter.log("RynLogRateLimiter_test", 1, "f", "message %d", 10);
    std::vector<std::string> lines = linesOf(testing::internal::GetCapturedStderr());
    // The skip comes after GetCapturedStderr so stderr capture is always ended.
    if (!withinWindow) GTEST_SKIP() << "the first ten lines took longer than a window";
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "RynLogRateLimiter_test:1 f() message 0",
                         "RynLogRateLimiter_test:1 f() message 1",
                         "RynLogRateLimiter_test:1 f() message 2",
                         "RynLogRateLimiter_test:1 f() (similar messages are left out for up to 0 seconds)",
                         "RynLogRateLimiter_test:1 f() (7 similar messages were left out)",
                         "RynLogRateLimiter_test:1 f() message 10",
                     }));
}

TEST(RynLogRateLimiterTest, ManyThreadsGetNoMoreThanTheBurstTogether) {
    // Burst 5 and a one-hour window that never ends during the test: the 4000 calls must give
    // exactly 5 lines and one note, which shows 3600 seconds.
    ryn::LogRateLimiter limiter(5, std::chrono::hours(1));
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                limiter.log("RynLogRateLimiter_test", 2, "g", "line");
        });
    for (std::thread &thread : threads)
        thread.join();
    std::vector<std::string> lines = linesOf(testing::internal::GetCapturedStderr());
    // Lines are written outside the limiter's lock, so the note may come before another thread's last line.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "RynLogRateLimiter_test:2 g() (similar messages are left out for up to 3600 seconds)",
                         "RynLogRateLimiter_test:2 g() line", "RynLogRateLimiter_test:2 g() line",
                         "RynLogRateLimiter_test:2 g() line", "RynLogRateLimiter_test:2 g() line",
                         "RynLogRateLimiter_test:2 g() line"}));
}

TEST(RynLogRateLimiterTest, EachCallSiteHasItsOwnLimit) {
    testing::internal::CaptureStderr();
    for (int i = 0; i < 30; ++i) {
        // The two sites differ in line and function, so each keeps its own count; their 60 calls
        // give two bursts and two notes, not one.
        RynLogLimited("RynLogRateLimiter_test", 3, "a", "first site");
        RynLogLimited("RynLogRateLimiter_test", 4, "b", "second site");
    }
    std::vector<std::string> lines = linesOf(testing::internal::GetCapturedStderr());
    // Ten lines and the note from each.
    EXPECT_EQ(lines.size(), 22u);
}

}  // namespace
