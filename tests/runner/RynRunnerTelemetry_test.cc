// The runner library's decoding of telemetry frames, well-formed and not.
#include "RynRunnerTelemetry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RynRunnerTestSupport.h"

namespace {

using ryn::boolFrame;
using ryn::Frames;
using ryn::intFrame;
using ryn::textFrame;
using ryn::unsignedInt64Frame;

// `frames` are decoded by decodeTelemetry, and `described` is the text describe() must produce
// from the result.
struct DecodeCase {
    const char *name;
    Frames frames;
    const char *described;
};

// googletest prints a failing parameter through this, showing only the case's name.
void PrintTo(const DecodeCase &decodeCase, std::ostream *stream) {
    *stream << decodeCase.name;
}

class RynRunnerTelemetryDecodeTest : public testing::TestWithParam<DecodeCase> {};

// Comparing describe()'s text covers both the decoded fields and the malformation message in one
// check.
TEST_P(RynRunnerTelemetryDecodeTest, DecodesEveryKindAndNamesWhatIsWrong) {
    EXPECT_EQ(ryn::test::describe(ryn::decodeTelemetry(GetParam().frames)), GetParam().described);
}

// The first frame's integer selects the kind. An empty frame decodes to a null text described
// "(null)", whereas textFrame("") gives an empty text described as "\"\"". Malformed input still
// yields whatever fields were decoded, followed by the reason.
INSTANTIATE_TEST_SUITE_P(
    Frames, RynRunnerTelemetryDecodeTest,
    testing::Values(
        DecodeCase{"Stats", {intFrame(0), unsignedInt64Frame(1500), unsignedInt64Frame(20)}, "stats"},
        DecodeCase{"NodeStarted", {intFrame(1), textFrame("Top"), textFrame("Multiply")}, "started Top Multiply"},
        DecodeCase{"NodeFinished", {intFrame(2), textFrame("Top/Sub"), textFrame("Node")}, "finished Top/Sub Node"},
        DecodeCase{
            "InputPort",
            {intFrame(3), textFrame("Top"), textFrame("Multiply:a"), boolFrame(true), boolFrame(false), textFrame("3")},
            "input Top Multiply:a 1 0 3"},
        DecodeCase{"OutputPortWithoutSummary",
                   {intFrame(4), textFrame("Top"), textFrame("Multiply:product"), boolFrame(false), boolFrame(true),
                    textFrame("")},
                   "output Top Multiply:product 0 1 \"\""},
        DecodeCase{"PublishedOutput",
                   {intFrame(5), textFrame("product"), boolFrame(true), textFrame("12")},
                   "published product 1 12"},
        DecodeCase{"EventFinished", {intFrame(6)}, "event finished"},
        DecodeCase{"EventDropped",
                   {intFrame(7), textFrame("Top"), textFrame("Trigger:spunOff")},
                   "event dropped Top Trigger:spunOff"},
        DecodeCase{"Error", {intFrame(8), textFrame("Error: it broke")}, "error Error: it broke"},
        DecodeCase{"NullError", {intFrame(8), std::string()}, "error (null)"},
        DecodeCase{"StopRequested", {intFrame(9)}, "stop requested"},
        DecodeCase{"UnknownType", {intFrame(10)}, "type 10 (malformed: unknown type 10)"},
        DecodeCase{"ShortTypeFrame",
                   {std::string("\1\0", 2)},
                   "type -1 (malformed: type frame: int part has 2 bytes instead of 4)"},
        DecodeCase{"MissingPart",
                   {intFrame(5), textFrame("product"), boolFrame(true)},
                   "published product 1 (null) (malformed: missing string part)"},
        DecodeCase{"WrongSizedStatistics",
                   {intFrame(0), intFrame(1), unsignedInt64Frame(2)},
                   "stats (malformed: unsigned 64-bit part has 4 bytes instead of 8)"},
        DecodeCase{"SurplusPart",
                   {intFrame(9), textFrame("extra")},
                   "stop requested (malformed: 1 parts more than the kind has)"}),
    [](const testing::TestParamInfo<DecodeCase> &info) { return std::string(info.param.name); });

// Each byte of the first value differs, so the equality shows that all eight bytes reach
// userCpuMicroseconds in their order, while the second part fills systemCpuMicroseconds.
TEST(RynRunnerTelemetryTest, StatisticsCarryBothTimes) {
    ryn::TelemetryMessage message =
        ryn::decodeTelemetry({intFrame(0), unsignedInt64Frame(0x0102030405060708ull), unsignedInt64Frame(7)});
    ASSERT_TRUE(message.is(ryn::TelemetryKind::Stats));
    EXPECT_EQ(message.userCpuMicroseconds, 0x0102030405060708ull);
    EXPECT_EQ(message.systemCpuMicroseconds, 7u);
}

// Without a terminating zero, the string runs to the end of its frame, keeping all three
// characters.
TEST(RynRunnerTelemetryTest, AStringWithoutItsTerminatingZeroEndsAtTheFrame) {
    ryn::TelemetryMessage message = ryn::decodeTelemetry({intFrame(8), std::string("abc")});
    EXPECT_EQ(message.errorMessage, ryn::Text("abc"));
}

}  // namespace
