// The UTF-8 automaton behind text validation and measuring, and RynText_makeFromData on top of it.
#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <string>
#include <vector>

#include "RynText.h"
#include "RynTextTestSupport.h"
#include "RynTextUtf8.h"

using ryn::test::Held;
using namespace ryn::text;

namespace {

/// ICU's strict reading: true when the bytes are complete, well-formed UTF-8.
bool icuAccepts(const std::string &bytes) {
    // Preflighting with a null, zero-size buffer makes a successful conversion report
    // U_BUFFER_OVERFLOW_ERROR. That result, the not-terminated warning, or plain success all mean
    // the bytes were accepted, while any other error means they were malformed.
    UErrorCode error = U_ZERO_ERROR;
    int32_t needed = 0;
    u_strFromUTF8(nullptr, 0, &needed, bytes.data(), static_cast<int32_t>(bytes.size()), &error);
    return error == U_BUFFER_OVERFLOW_ERROR || error == U_STRING_NOT_TERMINATED_WARNING || U_SUCCESS(error);
}

// Only the pointer is passed, so the input ends at its first NUL. That is why the exhaustive loops
// start every byte at 1. The ASCII flag is discarded.
bool measures(const std::string &bytes, size_t &units) {
    bool ascii = false;
    return utf8Measure(bytes.c_str(), units, ascii);
}

struct Utf8Case {
    const char *name;
    std::string bytes;
    bool wellFormed;         // complete, valid UTF-8
    bool noInvalidSequence;  // nothing that can never be UTF-8 (a cut-off end is allowed)
    // The length is checked only for well-formed rows, and a four-byte sequence counts as two
    // units.
    size_t utf16Length;
};

// This lets gtest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const Utf8Case &c, std::ostream *os) {
    *os << c.name;
}

class Utf8Automaton : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Automaton, ClassifiesAndMeasures) {
    const Utf8Case &c = GetParam();
    size_t units = 0;
    EXPECT_EQ(measures(c.bytes, units), c.wellFormed);
    if (c.wellFormed) {
        EXPECT_EQ(units, c.utf16Length);
    }
    // Unlike measuring, this check takes an explicit size, so it does not depend on a terminator.
    EXPECT_EQ(utf8HasNoInvalidSequence(c.bytes.data(), c.bytes.size()), c.noInvalidSequence);
}

// The rows cover the edges of each sequence length: the last code point and one past it, overlong
// forms, surrogates and the code point just before them, stray continuations, and lead bytes that
// can never be valid. Only the cut-off rows separate the two flags: they are not well formed, yet
// contain nothing invalid.
INSTANTIATE_TEST_SUITE_P(Table, Utf8Automaton,
                         ::testing::Values(Utf8Case{"Empty", "", true, true, 0},
                                           Utf8Case{"Ascii", "hello", true, true, 5},
                                           Utf8Case{"TwoByte", "\xC3\xA9", true, true, 1},
                                           Utf8Case{"ThreeByte", "\xE2\x82\xAC", true, true, 1},
                                           Utf8Case{"FourByteCountsTwo", "\xF0\x9F\x98\x80", true, true, 2},
                                           Utf8Case{"LastCodePoint", "\xF4\x8F\xBF\xBF", true, true, 2},
                                           Utf8Case{"PastLastCodePoint", "\xF4\x90\x80\x80", false, false, 0},
                                           Utf8Case{"OverlongSlash", "\xC0\xAF", false, false, 0},
                                           Utf8Case{"OverlongC1", "\xC1\xBF", false, false, 0},
                                           Utf8Case{"OverlongThreeByte", "\xE0\x80\xAF", false, false, 0},
                                           Utf8Case{"OverlongFourByte", "\xF0\x80\x80\xAF", false, false, 0},
                                           Utf8Case{"Surrogate", "\xED\xA0\x80", false, false, 0},
                                           Utf8Case{"LastBeforeSurrogates", "\xED\x9F\xBF", true, true, 1},
                                           Utf8Case{"LoneContinuation", "a\x80", false, false, 0},
                                           Utf8Case{"LeadThenAscii", "\xC3(", false, false, 0},
                                           Utf8Case{"F5NeverValid", "\xF5\x80\x80\x80", false, false, 0},
                                           Utf8Case{"FFNeverValid", "\xFF", false, false, 0},
                                           Utf8Case{"CutOffAtEnd", "ab\xE2\x82", false, true, 0},
                                           Utf8Case{"CutOffFourByte", "\xF0\x9F", false, true, 0}),
                         [](const auto &info) { return info.param.name; });

// Every one- and two-byte sequence, and every three-byte sequence with a multi-byte lead, read the same as
// ICU's strict decoder reads them.
TEST(Utf8AutomatonExhaustive, AgreesWithIcuOnShortSequences) {
    size_t disagreements = 0;
    size_t units = 0;
    for (int a = 1; a < 256; ++a) {
        std::string one(1, static_cast<char>(a));
        if (measures(one, units) != icuAccepts(one)) ++disagreements;
        for (int b = 1; b < 256; ++b) {
            std::string two{static_cast<char>(a), static_cast<char>(b)};
            if (measures(two, units) != icuAccepts(two)) ++disagreements;
        }
    }
    // Three-byte cases are limited to a multi-byte lead (0xC0 and up) followed by a continuation
    // byte, where a third byte can change the outcome. That is 64 × 64 × 255, or 1,044,480
    // sequences.
    for (int a = 0xC0; a < 256; ++a)
        for (int b = 0x80; b < 0xC0; ++b)
            for (int c = 1; c < 256; ++c) {
                std::string three{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
                if (measures(three, units) != icuAccepts(three)) ++disagreements;
            }
    EXPECT_EQ(disagreements, 0u);
}

TEST(Utf8AutomatonExhaustive, DecodesEveryCodePoint) {
    // Surrogates are skipped because they have no UTF-8 form. Every other code point is encoded by
    // ICU to UTF-16 and then to UTF-8, and the bytes are fed through utf8Step one at a time. The
    // state must end in utf8Accept with decoded holding the code point.
    for (uint32_t c = 1; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        UChar units[2];
        int32_t unitCount = 0;
        UBool failed = false;
        U16_APPEND(units, unitCount, 2, c, failed);
        ASSERT_FALSE(failed);
        char bytes[5] = {};
        int32_t byteCount = 0;
        UErrorCode error = U_ZERO_ERROR;
        // ICU is given four bytes, the longest UTF-8 sequence, while the fifth slot stays zero.
        u_strToUTF8(bytes, 4, &byteCount, units, unitCount, &error);
        // Both the state and the decoded value start fresh for each code point. utf8Step updates
        // decoded through its argument as the bytes go by.
        uint8_t state = utf8Accept;
        uint32_t decoded = 0;
        for (int32_t i = 0; i < byteCount; ++i)
            state = utf8Step(state, decoded, static_cast<uint8_t>(bytes[i]));
        ASSERT_EQ(state, utf8Accept) << std::hex << c;
        ASSERT_EQ(decoded, c);
    }
}

class MakeFromData : public ryn::test::HeapCheckedTest {};

// Creation rejects any invalid sequence but keeps one cut off by the end, following
// utf8HasNoInvalidSequence rather than full well-formedness. A null pointer or a zero size gives
// null.
TEST_F(MakeFromData, AcceptsUtf8AndRejectsMalformedBytes) {
    struct Case {
        std::vector<unsigned char> bytes;
        const char *expected;  // null: no text
    } cases[] = {
        {{0xC3, 0x28}, nullptr},          {{0xC3, 0xA9}, "\xC3\xA9"},
        {{'a', 'b', 'c'}, "abc"},         {{'a', 0, 0xFF}, "a"},  // stops at the NUL before looking further
        {{'a', 0xE2, 0x82}, "a\xE2\x82"},                         // a sequence cut off by the end is kept
        {{0xED, 0xA0, 0x80}, nullptr},
    };
    for (const Case &c : cases) {
        Held text(RynText_makeFromData(c.bytes.data(), c.bytes.size()));
        // Held's str() gives "(null)" for a null text, so that string stands for rejected input.
        EXPECT_EQ(text.str(), c.expected ? c.expected : "(null)");
    }
    EXPECT_EQ(RynText_makeFromData(nullptr, 3), nullptr);
    const unsigned char some[] = {'x'};
    EXPECT_EQ(RynText_makeFromData(some, 0), nullptr);
}

TEST_F(MakeFromData, ReadsNoFurtherThanTheSize) {
    // Exactly three bytes, no NUL after them: the text must not read a fourth.
    std::vector<unsigned char> exact{'a', 'b', 'c'};
    Held text(RynText_makeFromData(exact.data(), exact.size()));
    EXPECT_EQ(text.str(), "abc");
}

}  // namespace
