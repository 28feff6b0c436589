/*
 * Tests the RynLog line format "[elapsed] source:line function() message". The source is reduced
 * to the file's base name without its last extension, missing labels print as "?", and a message's
 * own trailing newline is not doubled. Each line is checked by stripping and validating the time
 * prefix with withoutTime and comparing the rest. Other tests cover long messages, lines from many
 * threads staying whole, elapsed time never going back, the debug flag, the backtrace and an
 * aborting failed assertion.
 */
#include "RynLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

/// The line without its "[elapsed seconds] " prefix, or "<no time prefix>" when the prefix is missing.
std::string withoutTime(const std::string &line) {
    double seconds = -1;
    int length = 0;
    // %n is not counted in the return value and is stored only if the scan reaches it, so a zero
    // length means the "] " after the number was missing.
    if (sscanf(line.c_str(), "[%lf] %n", &seconds, &length) != 1 || length == 0 || seconds < 0)
        return "<no time prefix>";
    return line.substr(static_cast<size_t>(length));
}

struct LogCase {
    const char *name;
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
    // Passing the message through "%s" keeps any percent signs in it from being read as format
    // directives.
    RynLog(c.file, c.line, c.function, "%s", c.message);
    std::string output = testing::internal::GetCapturedStderr();

    // Exactly one line also catches a doubled newline: "x\n\n" would split into two lines.
    ASSERT_EQ(linesOf(output).size(), 1u) << output;
    EXPECT_EQ(output.back(), '\n');
    EXPECT_EQ(withoutTime(linesOf(output)[0]), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RynLogFormatTest,
    testing::Values(LogCase{"bareSourceName", "RynNodeRegistry", 12, "rynGetNodeContext", "Couldn't find node",
                            "RynNodeRegistry:12 rynGetNodeContext() Couldn't find node"},
                    LogCase{"pathAndExtension", "/src/base/RynThreadManager.cc", 7, "schedule", "x",
                            "RynThreadManager:7 schedule() x"},
                    LogCase{"dottedNodeSource", "ryn.time.changeSpeed.c", 3, "f", "m", "ryn.time.changeSpeed:3 f() m"},
                    LogCase{"noLabels", nullptr, 0, nullptr, "no labels", "?:0 ?() no labels"},
                    LogCase{"messageEndingInNewline", "RynImage", 1, "g", "ends in a newline\n",
                            "RynImage:1 g() ends in a newline"},
                    LogCase{"emptyMessage", "RynImage", 1, "g", "", "RynImage:1 g() "}),
    [](const testing::TestParamInfo<LogCase> &info) { return std::string(info.param.name); });

TEST(RynLogTest, FormatsArgumentsAndKeepsLongMessagesWhole) {
    // 10000 bytes checks that RynLog itself does not cut long messages.
    std::string longText(10000, 'x');
    testing::internal::CaptureStderr();
    RynLog("RynLog_test", 5, "h", "%d %s %.2f <%s>", 42, "text", 1.5, longText.c_str());
    std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("RynLog_test:5 h() 42 text 1.50 <" + longText + ">\n"), std::string::npos);
}

TEST(RynLogTest, LinesFromManyThreadsDoNotInterleave) {
    constexpr int threadCount = 4;
    constexpr int linesPerThread = 200;
    // Long lines make a write split between threads more likely to show up as a mixed or broken
    // line.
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

    std::vector<std::string> expected, seen;
    for (int t = 0; t < threadCount; ++t)
        for (int i = 0; i < linesPerThread; ++i)
            expected.push_back("RynLog_test:1 worker() " + std::to_string(t) + " " + std::to_string(i) + " " + padding);
    for (const std::string &line : lines)
        seen.push_back(withoutTime(line));
    // Threads interleave in no fixed order, so sorting compares the sets of lines: each must
    // appear once and whole.
    std::sort(expected.begin(), expected.end());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, expected);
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
    // Assumes nothing earlier in this process turned the flag on.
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
    // The header line plus at least one frame.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Backtrace:");
}

TEST(RynLogDeathTest, FailedAssertionLogsTheConditionWithItsPlaceAndAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The function shows as TestBody, the body gtest generates for the test, and the source shows
    // as the file's base name.
    EXPECT_DEATH(RynAssert(1 + 1 == 3), R"(RynLog_test:[0-9]+ TestBody\(\) Error: assertion failed: 1 \+ 1 == 3)");
}

}  // namespace
