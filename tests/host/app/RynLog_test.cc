#include "RynLog.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

struct LogCase {
    const char *file;
    unsigned int line;
    const char *function;
    const char *message;
    const char *expected;  // the line after the "[elapsed] " prefix, without its newline
};

class RynLogFormatTest : public testing::TestWithParam<LogCase> {};

TEST_P(RynLogFormatTest, WritesOneLineWithSourceLineFunctionAndMessage) {
    const LogCase &c = GetParam();
    testing::internal::CaptureStderr();
    RynLog(c.file, c.line, c.function, "%s", c.message);
    std::string output = testing::internal::GetCapturedStderr();

    std::smatch match;
    ASSERT_TRUE(std::regex_match(output, match, std::regex(R"(\[ *[0-9]+\.[0-9]{6}\] (.*)\n)"))) << output;
    EXPECT_EQ(match[1].str(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RynLogFormatTest,
    testing::Values(LogCase{"RynNodeRegistry", 12, "rynGetNodeContext", "Couldn't find node",
                            "RynNodeRegistry:12 rynGetNodeContext() Couldn't find node"},
                    LogCase{"/src/base/RynThreadManager.cc", 7, "schedule", "x", "RynThreadManager:7 schedule() x"},
                    LogCase{"ryn.time.changeSpeed.c", 3, "f", "m", "ryn.time.changeSpeed:3 f() m"},
                    LogCase{nullptr, 0, nullptr, "no labels", "?:0 ?() no labels"},
                    LogCase{"RynImage", 1, "g", "ends in a newline\n", "RynImage:1 g() ends in a newline"},
                    LogCase{"RynImage", 1, "g", "", "RynImage:1 g() "}));

TEST(RynLogTest, FormatsArgumentsAndKeepsLongMessagesWhole) {
    std::string longText(10000, 'x');
    testing::internal::CaptureStderr();
    RynLog("RynLog_test", 5, "h", "%d %s %.2f <%s>", 42, "text", 1.5, longText.c_str());
    std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("RynLog_test:5 h() 42 text 1.50 <" + longText + ">\n"), std::string::npos);
}

TEST(RynLogTest, LinesFromManyThreadsDoNotInterleave) {
    constexpr int threadCount = 4;
    constexpr int linesPerThread = 200;
    std::string padding(300, '.');
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < linesPerThread; ++i)
                RynLog("RynLog_test", 1, "worker", "%d %d %s", t, i, padding.c_str());
        });
    for (std::thread &thread : threads)
        thread.join();
    std::vector<std::string> lines = linesOf(testing::internal::GetCapturedStderr());

    ASSERT_EQ(lines.size(), size_t{threadCount * linesPerThread});
    std::regex whole(R"(\[ *[0-9.]+\] RynLog_test:1 worker\(\) [0-9] [0-9]+ \.{300})");
    for (const std::string &line : lines)
        EXPECT_TRUE(std::regex_match(line, whole)) << line;
}

TEST(RynLogTest, ElapsedTimeNeverGoesBack) {
    double previous = RynLogGetElapsedTime();
    EXPECT_GE(previous, 0.0);
    for (int i = 0; i < 1000; ++i) {
        double now = RynLogGetElapsedTime();
        EXPECT_GE(now, previous);
        previous = now;
    }
}

TEST(RynLogTest, DebugFlagIsOffUntilTurnedOn) {
    EXPECT_FALSE(RynIsDebugEnabled());
    RynLog_setDebugEnabled(true);
    EXPECT_TRUE(RynIsDebugEnabled());
    RynLog_setDebugEnabled(false);
    EXPECT_FALSE(RynIsDebugEnabled());
}

TEST(RynLogTest, BacktraceListsFrames) {
    testing::internal::CaptureStderr();
    RynLog_backtrace();
    std::vector<std::string> lines = linesOf(testing::internal::GetCapturedStderr());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Backtrace:");
}

TEST(RynLogDeathTest, FailedAssertionLogsTheConditionWithItsPlaceAndAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(RynAssert(1 + 1 == 3), R"(RynLog_test:[0-9]+ TestBody\(\) Error: assertion failed: 1 \+ 1 == 3)");
}

}  // namespace
