/*
 * Tests ryn::quoteForLog, which turns outside text into something that fits safely on one log
 * line. Control bytes, the zero byte, backslash and bytes of invalid or overlong UTF-8 become
 * escapes, while valid UTF-8 sequences pass through. The output is cut at about 200 bytes with a
 * marker counting the input bytes left out. Each case goes through the std::string overload and,
 * where the text has no zero byte, also through the C-string overload.
 */
#include "RynLogText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct QuoteCase {
    const char *name;
    std::string text;
    std::string quoted;
};

class RynLogTextTest : public testing::TestWithParam<QuoteCase> {};

TEST_P(RynLogTextTest, EscapesAndCutsOutsideText) {
    const QuoteCase &c = GetParam();
    EXPECT_EQ(ryn::quoteForLog(c.text), c.quoted);
    // A C string would end at the embedded zero, so the zeroByte case is checked only through
    // std::string.
    if (c.text.find('\0') == std::string::npos) {
        EXPECT_EQ(ryn::quoteForLog(c.text.c_str()), c.quoted);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RynLogTextTest,
    testing::Values(QuoteCase{"plain", "Counter:count", "Counter:count"}, QuoteCase{"empty", "", ""},
                    QuoteCase{"controlCharacters", "a\nb\rc\td\x01\x7f", "a\\nb\\rc\\td\\x01\\x7F"},
                    QuoteCase{"backslash", "a\\n", "a\\\\n"}, QuoteCase{"zeroByte", std::string("a\0b", 3), "a\\x00b"},
                    QuoteCase{"validUtf8IsKept", "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x99\x82",
                              "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x99\x82"},
                    QuoteCase{"invalidUtf8IsEscaped", "\xFF\xC3(\xE2\x82", "\\xFF\\xC3(\\xE2\\x82"},
                    QuoteCase{"overlongAndSurrogate", "\xC0\xAF\xED\xA0\x80", "\\xC0\\xAF\\xED\\xA0\\x80"},
                    QuoteCase{"cutWithMarker", std::string(1000, 'x'), std::string(200, 'x') + "...(+800 bytes)"},
                    QuoteCase{"escapesCountTowardsTheCut", std::string(100, '\n'),
                              [] {
                                  // 100 two-byte escapes make exactly 200 output bytes, so nothing
                                  // is cut and no marker appears.
                                  std::string quoted;
                                  for (int i = 0; i < 100; ++i)
                                      quoted += "\\n";
                                  return quoted;
                              }()},
                    QuoteCase{"escapesPastTheCut", std::string(150, '\x01'),
                              [] {
                                  // Each four-byte escape uses output space: 50 of them fill 200
                                  // bytes, and the remaining 100 input bytes are counted in the
                                  // marker.
                                  std::string quoted;
                                  for (int i = 0; i < 50; ++i)
                                      quoted += "\\x01";
                                  return quoted + "...(+100 bytes)";
                              }()},
                    QuoteCase{"aSequenceIsNeverSplit", std::string(199, 'x') + "\xE2\x82\xAC",
                              std::string(199, 'x') + "...(+3 bytes)"}),
    [](const testing::TestParamInfo<QuoteCase> &info) { return std::string(info.param.name); });

TEST(RynLogTextTest, NullReadsAsNull) {
    EXPECT_EQ(ryn::quoteForLog(static_cast<const char *>(nullptr)), "(null)");
}

TEST(RynLogTextTest, AMegabyteGivesAFewHundredBytes) {
    std::string huge(1 << 20, 'y');
    std::string quoted = ryn::quoteForLog(huge.c_str());
    EXPECT_LT(quoted.size(), 256u);
    // 1 << 20 is 1048576 bytes; keeping 200 leaves 1048376 in the marker.
    EXPECT_NE(quoted.find("...(+1048376 bytes)"), std::string::npos) << quoted;
}

}  // namespace
