// Text equality and ordering (canonical- and width-insensitive), and RynText_compare in all its modes.
#include <gtest/gtest.h>
#include <locale.h>

#include <string>

#include "RynText.h"
#include "RynTextTestSupport.h"

using ryn::test::Held;

namespace {

// The composed and decomposed spellings are canonically equivalent, so text equality must treat
// them as one text even though their bytes differ.
#define E_COMPOSED "\xC3\xA9"
#define E_DECOMPOSED "e\xCC\x81"
// The width variants are expected to compare equal to their ordinary forms: FULLWIDTH_A to "A" and
// HALFWIDTH_KA to KATAKANA_KA.
#define FULLWIDTH_A "\xEF\xBC\xA1"
#define HALFWIDTH_KA "\xEF\xBD\xB6"
#define KATAKANA_KA "\xE3\x82\xAB"

class TextCompare : public ryn::test::HeapCheckedTest {};

// Each row is checked in both argument orders, so equality must be symmetric. The null rows show
// that null equals only null, and that an empty text is never equal to null.
TEST_F(TextCompare, EqualityIgnoresCompositionAndWidthOnly) {
    struct Case {
        const char *a;
        const char *b;
        bool equal;
    } cases[] = {
        {"abc", "abc", true},
        {"abc", "abd", false},
        {"abc", "ABC", false},
        {"caf" E_COMPOSED, "caf" E_DECOMPOSED, true},
        // Marks in different order around a base letter are canonically the same.
        {"a\xCC\xA3\xCC\x87", "a\xCC\x87\xCC\xA3", true},
        {"\xE1\xB8\x8D\xCC\x87", "d\xCC\xA3\xCC\x87", true},
        {FULLWIDTH_A "B", "AB", true},
        {HALFWIDTH_KA, KATAKANA_KA, true},
        {"\xEF\xAC\x81", "fi", false},  // a ligature is a compatibility form, not a width form
        {"\xC2\xB2", "2", false},
        {"", "", true},
        {nullptr, nullptr, true},
        {nullptr, "", false},
        {"", nullptr, false},
        {"a\xFF", "a", false},
    };
    for (const Case &c : cases) {
        // Null sides are printed as "null" because streaming a null char pointer into the failure
        // message would be undefined.
        EXPECT_EQ(RynText_areEqual(c.a, c.b), c.equal) << (c.a ? c.a : "null") << " vs " << (c.b ? c.b : "null");
        EXPECT_EQ(RynText_areEqual(c.b, c.a), c.equal) << (c.b ? c.b : "null") << " vs " << (c.a ? c.a : "null");
    }
    // A malformed text equals only itself, not another with the same bytes.
    char malformed[] = "x\xFF", sameBytes[] = "x\xFF";
    // A malformed text compares equal only by pointer identity. The same pointer gives true, but a
    // separate array with identical bytes gives false, so malformed content never matches by
    // value.
    EXPECT_TRUE(RynText_areEqual(malformed, malformed));
    EXPECT_FALSE(RynText_areEqual(malformed, sameBytes));
}

// Each row gives the expected case-sensitive and case-insensitive results. "B" before "a" holds
// only when case counts, and "a" before "B" holds only when it doesn't. Null sorts after every
// text. A malformed side makes the result false in both directions, and composed and decomposed
// spellings are neither less than the other.
TEST_F(TextCompare, OrderingIsStrictAndPutsNullLast) {
    struct Case {
        const char *a;
        const char *b;
        bool less;
        bool lessIgnoringCase;
    } cases[] = {
        {"a", "b", true, true},
        {"b", "a", false, false},
        {"a", "a", false, false},
        {"B", "a", true, false},
        {"a", "B", false, true},
        {"abc", "ABD", false, true},
        {"", "a", true, true},
        {"a", nullptr, true, true},
        {nullptr, "a", false, false},
        {nullptr, nullptr, false, false},
        {"caf" E_COMPOSED, "caf" E_DECOMPOSED, false, false},
        {"caf" E_DECOMPOSED, "caf" E_COMPOSED, false, false},
        {"e", E_COMPOSED, true, true},
        {E_COMPOSED, "f", true, true},  // decomposed forms compare by their base letter first
        {"\xC3\x89", E_COMPOSED, true, false},
        {"a\xFF", "b", false, false},
        {"a", "b\xFF", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RynText_isLessThan(c.a, c.b), c.less) << (c.a ? c.a : "null") << " < " << (c.b ? c.b : "null");
        EXPECT_EQ(RynText_isLessThanCaseInsensitive(c.a, c.b), c.lessIgnoringCase)
            << (c.a ? c.a : "null") << " < " << (c.b ? c.b : "null") << " ignoring case";
    }
}

// The leading number of each text is compared, so "9 apples" comes before "10 apples", although
// byte order would put them the other way. Exponents count, so "1e3" is 1000 and is not less than
// 999. NaN is unordered against 1 both ways, and "-inf" lies below the most negative finite double
// written here.
TEST_F(TextCompare, NumericOrderReadsTheTextsAsNumbers) {
    struct Case {
        const char *a;
        const char *b;
        bool less;
    } cases[] = {
        {"9", "10", true},     {"10", "9", false},   {"-2.5", "-2", true},     {"9 apples", "10 apples", true},
        {"1e3", "999", false}, {nullptr, "1", true},  // null reads as 0
        {"abc", "1", true},                           // so does text that isn't a number
        {"nan", "1", false},   {"1", "nan", false},  {"-inf", "-1e308", true},
    };
    // Only c.a is guarded in the message because no row has a null b.
    for (const Case &c : cases)
        EXPECT_EQ(RynText_isLessThanNumeric(c.a, c.b), c.less) << (c.a ? c.a : "null") << " < " << c.b;
}

// Aggregate initialisation fixes the order of RynTextComparison's fields: type first, then the
// case flag.
RynTextComparison comparison(RynTextComparisonType type, bool caseSensitive) {
    return {type, caseSensitive};
}

// Null handling depends on the mode. For Contains, a null pattern matches and a null text fails. A
// null text matches the wildcards "" and "*", and an empty wildcard matches only an empty or null
// text. A wildcard must cover the whole text, while a regex without anchors may match anywhere.
// Type values outside the enum, such as 6 and -1, give false.
TEST_F(TextCompare, CompareInEveryMode) {
    struct Case {
        const char *text;
        const char *pattern;
        RynTextComparisonType type;
        bool caseSensitive;
        bool expected;
    } cases[] = {
        {"Hello", "hello", RynTextComparison_Equals, false, true},
        {"Hello", "hello", RynTextComparison_Equals, true, false},
        {"Hello", "ELL", RynTextComparison_Contains, false, true},
        {"Hello", "ELL", RynTextComparison_Contains, true, false},
        {"Hello", nullptr, RynTextComparison_Contains, true, true},
        {nullptr, "a", RynTextComparison_Contains, true, false},
        {"Hello", "He", RynTextComparison_BeginsWith, true, true},
        {"Hello", "he", RynTextComparison_BeginsWith, true, false},
        {"Hello", "", RynTextComparison_BeginsWith, true, true},
        {"He", "Hello", RynTextComparison_BeginsWith, true, false},
        {"Hello", "LO", RynTextComparison_EndsWith, false, true},
        {"Hello", "Hello!", RynTextComparison_EndsWith, true, false},
        {"caf" E_COMPOSED, E_COMPOSED, RynTextComparison_EndsWith, true, true},
        {"Hello", "h*o", RynTextComparison_MatchesWildcard, false, true},
        {"Hello", "h*o", RynTextComparison_MatchesWildcard, true, false},
        {"Hello", "H?llo", RynTextComparison_MatchesWildcard, true, true},
        {"Hello", "H[a-f]llo", RynTextComparison_MatchesWildcard, true, true},
        {"Hello", "ell", RynTextComparison_MatchesWildcard, true, false},           // the whole text must match
        {"caf" E_COMPOSED, "caf?", RynTextComparison_MatchesWildcard, true, true},  // ? is one character
        {"", "", RynTextComparison_MatchesWildcard, true, true},
        {nullptr, "", RynTextComparison_MatchesWildcard, true, true},
        {"a", "", RynTextComparison_MatchesWildcard, true, false},
        {nullptr, "*", RynTextComparison_MatchesWildcard, true, true},
        {"Hello", "l+", RynTextComparison_MatchesRegEx, true, true},
        {"Hello", "^ell", RynTextComparison_MatchesRegEx, true, false},
        {"Hello", "^HEL+O$", RynTextComparison_MatchesRegEx, false, true},
        {"a1b22", "[0-9]{2}", RynTextComparison_MatchesRegEx, true, true},
        {"", nullptr, RynTextComparison_MatchesRegEx, true, true},
        {"x", "", RynTextComparison_MatchesRegEx, true, false},
        {"Hello", "Hello", static_cast<RynTextComparisonType>(6), true, false},
        {"Hello", "Hello", static_cast<RynTextComparisonType>(-1), true, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RynText_compare(c.text, c.pattern, comparison(c.type, c.caseSensitive)), c.expected)
            << (c.text ? c.text : "null") << " mode " << c.type << " " << (c.pattern ? c.pattern : "null")
            << (c.caseSensitive ? " case-sensitive" : "");
}

// An unbalanced "(" cannot compile. The test expects both the fixed message and the function name
// in stderr, so changing the log wording breaks it.
TEST_F(TextCompare, RegularExpressionErrorsAreLoggedAndFalse) {
    // Capture must begin before the call and be read right after it, or the message goes to the
    // real stderr.
    testing::internal::CaptureStderr();
    bool matched = RynText_compare("(", "(", comparison(RynTextComparison_MatchesRegEx, true));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(matched);
    EXPECT_NE(log.find("Error compiling regular expression: "), std::string::npos) << log;
    EXPECT_NE(log.find("RynText_compare"), std::string::npos) << log;
}

// The check runs twice: once with whatever locale is current, and once with a thread-specific C
// locale. Both times the thread must end up on the very same locale_t object, compared by pointer.
TEST_F(TextCompare, WildcardLeavesTheThreadsLocaleAsItWas) {
    locale_t before = uselocale(nullptr);
    EXPECT_TRUE(RynText_compare("abc", "a*", comparison(RynTextComparison_MatchesWildcard, true)));
    EXPECT_EQ(uselocale(nullptr), before);

    locale_t mine = newlocale(LC_ALL_MASK, "C", nullptr);
    uselocale(mine);
    EXPECT_TRUE(RynText_compare("abc", "a*", comparison(RynTextComparison_MatchesWildcard, true)));
    EXPECT_EQ(uselocale(nullptr), mine);
    // Switching back comes before freeing, because freeing the locale that is still current for
    // the thread is not allowed.
    uselocale(before);
    freelocale(mine);
}

}  // namespace
