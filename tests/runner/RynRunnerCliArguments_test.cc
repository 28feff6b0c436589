// ryn-runner's readers of option values and of the output pattern: what they accept, and what they refuse with a
// message that says why.
#include <gtest/gtest.h>

#include "RynRunnerArguments.h"
#include "RynRunnerOutputPattern.h"

namespace {

using namespace ryn::cli;

// Each case goes through parseSize. An accepted case must fill both outputs. A refused case must
// leave an error that quotes the text. The limit is per side: "16384x16384" passes, but "16385x2"
// fails even though its area is tiny. Zero sides, signs, a third 'x', an inner space, a missing
// half and the empty string are all refused.
TEST(RynRunnerCliArgumentsTest, SizesAreWidthByHeightWithinTheTextureLimit) {
    struct Case {
        const char *text;
        bool ok;
        int width, height;
    };
    const Case cases[] = {
        {"640x480", true, 640, 480},
        {"1x1", true, 1, 1},
        {"16384x16384", true, 16384, 16384},
        {"0x480", false, 0, 0},
        {"640x0", false, 0, 0},
        {"16385x2", false, 0, 0},
        {"640", false, 0, 0},
        {"640x", false, 0, 0},
        {"x480", false, 0, 0},
        {"-640x480", false, 0, 0},
        {"640x480x2", false, 0, 0},
        {"640 x480", false, 0, 0},
        {"+640x480", false, 0, 0},
        {"99999999999x1", false, 0, 0},
        {"", false, 0, 0},
    };
    // Width and height start at 0 for each case. Refused cases carry zero expectations, but those
    // are never compared; only their message is checked.
    for (const Case &c : cases) {
        int width = 0, height = 0;
        std::string error;
        EXPECT_EQ(parseSize(c.text, width, height, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(width, c.width) << c.text;
            EXPECT_EQ(height, c.height) << c.text;
        } else {
            // The text must appear quoted inside the message, for example "invalid size '640
            // x480'". For the empty case this becomes "invalid size ''".
            EXPECT_NE(error.find(std::string("invalid size '") + c.text + "'"), std::string::npos) << error;
        }
    }
}

// One number is a start with no end. "a:b" needs b strictly greater than a, so "2:2" is refused as
// well as "3:1". Negative starts are accepted. Infinity, NaN, hex, an exponent too big for a
// double and leading space are all refused as not numbers.
TEST(RynRunnerCliArgumentsTest, TimesAreAStartAndAnOptionalLaterEnd) {
    struct Case {
        const char *text;
        bool ok;
        double start, end;
        bool hasEnd;
        const char *message;
    };
    const Case cases[] = {
        {"0", true, 0, 0, false, ""},
        {"1.5", true, 1.5, 0, false, ""},
        {"-2", true, -2, 0, false, ""},
        {"0:3", true, 0, 3, true, ""},
        {"1e1:2e1", true, 10, 20, true, ""},
        {"3:1", false, 0, 0, false, "the end must come after the start"},
        {"2:2", false, 0, 0, false, "the end must come after the start"},
        {"abc", false, 0, 0, false, "'abc' is not a number"},
        {"1:", false, 0, 0, false, "'' is not a number"},
        {":1", false, 0, 0, false, "'' is not a number"},
        {"inf", false, 0, 0, false, "not a number"},
        {"nan", false, 0, 0, false, "not a number"},
        {"0x10", false, 0, 0, false, "not a number"},
        {"1e999", false, 0, 0, false, "not a number"},
        {" 1", false, 0, 0, false, "not a number"},
    };
    for (const Case &c : cases) {
        // The outputs start at -99 so that a success that never wrote start fails the comparison.
        // The end is compared only when hasEnd is true, because a lone start leaves it
        // unspecified.
        double start = -99, end = -99;
        bool hasEnd = false;
        std::string error;
        EXPECT_EQ(parseTimeRange(c.text, start, end, hasEnd, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(start, c.start) << c.text;
            EXPECT_EQ(hasEnd, c.hasEnd) << c.text;
            if (c.hasEnd) {
                EXPECT_EQ(end, c.end) << c.text;
            }
        } else {
            // An empty half is quoted as '' whichever side it is on: "1:" and ":1" both fail this
            // way.
            EXPECT_NE(error.find(c.message), std::string::npos) << c.text << ": " << error;
        }
    }
}

TEST(RynRunnerCliArgumentsTest, CountsAndDepthsTakeOnlyTheirValues) {
    long value = 0;
    std::string error;
    // The bounds 1 and 10 are inclusive, so 3 passes.
    EXPECT_TRUE(parseCount("3", 1, 10, value, error));
    EXPECT_EQ(value, 3);
    // Every way of falling outside whole numbers from 1 to 10 gets the same message. That covers
    // just below and above the range, fractions, signs, empty text, a trailing space, exponent
    // form and a very long digit run.
    for (const char *bad : {"0", "11", "2.5", "-1", "", "3 ", "1e1", "9999999999999"}) {
        error.clear();
        EXPECT_FALSE(parseCount(bad, 1, 10, value, error)) << bad;
        EXPECT_NE(error.find("is not a whole number from 1 to 10"), std::string::npos) << error;
    }

    std::string depth;
    for (const char *bits : {"8", "16", "32"}) {
        EXPECT_TRUE(parseDepth(bits, depth, error));
        // Depth comes back as a quoted JSON string: "16" becomes "\"16bpc\"".
        EXPECT_EQ(depth, "\"" + std::string(bits) + "bpc\"");
    }
    // Only the exact spellings 8, 16 and 32 pass. A leading zero ("016") or a unit suffix ("8bpc")
    // is refused.
    for (const char *bad : {"24", "8bpc", "", "016"}) {
        error.clear();
        EXPECT_FALSE(parseDepth(bad, depth, error)) << bad;
        EXPECT_NE(error.find("give 8, 16 or 32"), std::string::npos) << error;
    }
}

TEST(RynRunnerCliArgumentsTest, OptionsTakeTheirValuesInlineOrFromTheNextArgument) {
    // next() steps to the following argument. is() matches the long name or the optional short
    // letter. value() takes the text after '=' or else consumes the next argument.
    Arguments arguments({"--out=a.png", "--size", "2x2", "-o", "b.png", "--fps"});
    std::string value;
    ASSERT_TRUE(arguments.next());
    EXPECT_TRUE(arguments.is("--out", 'o'));
    EXPECT_TRUE(arguments.value(value));
    EXPECT_EQ(value, "a.png");
    ASSERT_TRUE(arguments.next());
    EXPECT_TRUE(arguments.is("--size"));
    // A prefix of a long name does not match.
    EXPECT_FALSE(arguments.is("--siz"));
    EXPECT_TRUE(arguments.value(value));
    EXPECT_EQ(value, "2x2");
    ASSERT_TRUE(arguments.next());
    EXPECT_TRUE(arguments.is("--out", 'o'));
    EXPECT_TRUE(arguments.value(value));
    EXPECT_EQ(value, "b.png");
    // "b.png" was consumed by the value() call above, so next() lands on "--fps" rather than on
    // the file name.
    ASSERT_TRUE(arguments.next());
    // "--fps" has no '=' and nothing after it, so value() fails and leaves the message in
    // arguments.error.
    EXPECT_FALSE(arguments.value(value));
    EXPECT_EQ(arguments.error, "option --fps needs a value");
    EXPECT_FALSE(arguments.next());
}

// Accepted: one %d with an optional zero flag and a small width, plus %% for a literal percent. A
// width is a minimum, so 123456 through %04d keeps all six digits. Refused: any other conversion,
// length modifier, '-', '.', '*', a width of 21 or more, a lone trailing %, a second %d and the
// empty pattern.
TEST(RynRunnerCliArgumentsTest, TheOutputPatternHoldsOneNumberAndNothingPrintfWouldReadOtherwise) {
    struct Case {
        const char *pattern;
        long number;
        const char *name;  ///< null: refused
        const char *message;
    };
    const Case cases[] = {
        {"frames/frame-%04d.png", 7, "frames/frame-0007.png", ""},
        {"f%d.png", 12, "f12.png", ""},
        {"f%3d.png", 5, "f  5.png", ""},
        {"f-%04d.png", 123456, "f-123456.png", ""},
        {"100%%-%02d.png", 3, "100%-03.png", ""},
        {"still.png", 9, "still.png", ""},
        {"%d", 1, "1", ""},
        {"f-%s.png", 0, nullptr, "has '%s'"},
        {"f-%n.png", 0, nullptr, "has '%n'"},
        {"f-%x.png", 0, nullptr, "has '%x'"},
        {"f-%ld.png", 0, nullptr, "has '%ld'"},
        {"f-%-4d.png", 0, nullptr, "has '%-4d'"},
        {"f-%.2d.png", 0, nullptr, "has '%.2d'"},
        {"f-%*d.png", 0, nullptr, "has '%*d'"},
        {"f-%21d.png", 0, nullptr, "has '%21d'"},
        {"f-%99999d.png", 0, nullptr, "has '%99999d'"},
        {"f-%", 0, nullptr, "has '%'"},
        {"%d-%d.png", 0, nullptr, "more than one frame number"},
        {"", 0, nullptr, "the output pattern is empty"},
    };
    for (const Case &c : cases) {
        OutputPattern pattern;
        std::string error;
        bool parsed = pattern.parse(c.pattern, error);
        // The expected name doubles as the verdict: null means parse must fail.
        EXPECT_EQ(parsed, c.name != nullptr) << c.pattern << ": " << error;
        if (parsed && c.name) {
            EXPECT_EQ(pattern.fileName(c.number), c.name) << c.pattern;
            // Comparing hasNumber() with "the pattern contains a 'd'" only works because the
            // accepted patterns here have no other 'd'. For example, "still.png" has none.
            EXPECT_EQ(pattern.hasNumber(), std::string(c.pattern).find('d') != std::string::npos) << c.pattern;
        } else if (!parsed) {
            EXPECT_NE(error.find(c.message), std::string::npos) << c.pattern << ": " << error;
        }
    }
}

}  // namespace
