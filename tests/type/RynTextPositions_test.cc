// Position-based text operations: substring, insert, remove, append, truncate, trim, search, split, replace.
// Positions count UTF-16 code units from 1.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RynList_RynInteger.h"
#include "RynText.h"
#include "RynTextTestSupport.h"

using ryn::test::Held;

namespace {

// U+1F600, one character and two UTF-16 code units.
#define GRIN "\xF0\x9F\x98\x80"
// "é" composed (U+00E9) and decomposed (e + U+0301).
#define E_COMPOSED "\xC3\xA9"
#define E_DECOMPOSED "e\xCC\x81"

class TextPositions : public ryn::test::HeapCheckedTest {};

// Positions are 1-based, and the covered range is start through start+length-1, clipped to the
// text. For example, start -5 with length 8 covers -5..2, which gives "he", and start 0 with
// length 3 covers 0..2, which also gives "he". INT64_MIN with INT64_MAX ends before position 1, so
// the result is empty without overflowing. Cuts follow code units rather than characters: starting
// at the mark of E_DECOMPOSED keeps the mark on its own, and only surrogate pairs are protected.
TEST_F(TextPositions, Substring) {
    struct Case {
        const char *text;
        int64_t start, length;
        const char *expected;
    } cases[] = {
        {"hello", 0, 3, "he"},
        {"hello", 4, 10, "lo"},
        {"hello", 6, 1, ""},
        {"hello", 2, 0, ""},
        {"hello", 2, -1, ""},
        {"hello", -5, 8, "he"},
        {"hello", INT64_MIN, INT64_MAX, ""},
        {"hello", 1, INT64_MAX, "hello"},
        {"hello", INT64_MAX, 1, ""},
        {GRIN, 1, 1, ""},  // half a surrogate pair has no UTF-8 form
        {GRIN, 1, 2, GRIN},
        {"a" GRIN "b", 2, 2, GRIN},
        {"a" GRIN "b", 4, 1, "b"},
        {E_DECOMPOSED "x", 2, 2, "\xCC\x81x"},
        {"ab\xFF", 1, 2, ""},  // malformed text acts as empty
        {nullptr, 1, 2, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Held(RynText_substring(c.text, c.start, c.length)).str(), c.expected)
            << c.text << " at " << c.start << " for " << c.length;
}

// The position is clamped to 1..length+1. As a result, 10 and INT64_MAX append at the end, while
// INT64_MIN prepends.
TEST_F(TextPositions, InsertPutsTheNewTextBeforeThePosition) {
    struct Case {
        const char *text;
        int64_t position;
        const char *newText;
        const char *expected;
    } cases[] = {
        {"abc", 10, "X", "abcX"},
        {"abc", 4, "X", "abcX"},
        {"abc", 1, "X", "Xabc"},
        {"abc", 2, "X", "aXbc"},
        {"abc", INT64_MIN, "X", "Xabc"},
        {"abc", INT64_MAX, "X", "abcX"},
        {"", 1, "X", "X"},
        {GRIN "b", 3, "X", GRIN "Xb"},
        {GRIN "b", 2, "X", "X" GRIN "b"},  // inside the pair: before the whole character
        {"ab\xFF", 1, "X", "X"},           // malformed text acts as empty
    };
    for (const Case &c : cases)
        EXPECT_EQ(Held(RynText_insert(c.text, c.position, c.newText)).str(), c.expected)
            << c.text << " at " << c.position;
}

// These are pointer comparisons. With one side null, the other argument must come back as the same
// object, not as an equal copy.
TEST_F(TextPositions, InsertWithANullSideReturnsTheOtherItself) {
    Held text(RynText_make("abc"));
    EXPECT_EQ(RynText_insert(text.get(), 2, nullptr), text.get());
    EXPECT_EQ(RynText_insert(nullptr, 2, text.get()), text.get());
    EXPECT_EQ(RynText_insert(nullptr, 2, nullptr), nullptr);
}

// The removed range is start through start+count-1, clipped to the text. So start 0 with count 2
// removes only position 1 and leaves "ello", and INT64_MIN with INT64_MAX ends before 1, so
// nothing is removed. Touching either half of GRIN removes both units, so no lone surrogate is
// ever left.
TEST_F(TextPositions, RemoveAt) {
    struct Case {
        const char *text;
        int64_t start, count;
        const char *expected;
    } cases[] = {
        {"hello", 2, 2, "hlo"},
        {"hello", 2, 0, "hello"},
        {"hello", 2, -3, "hello"},
        {"hello", 0, 2, "ello"},
        {"hello", 4, 100, "hel"},
        {"hello", 6, 1, "hello"},
        {"hello", INT64_MIN, INT64_MAX, "hello"},
        {"hello", 1, INT64_MAX, ""},
        {"a" GRIN "b", 2, 1, "ab"},  // half a pair takes the whole character
        {"a" GRIN "b", 3, 1, "ab"},
        {"a" GRIN "b", 2, 2, "ab"},
        {nullptr, 1, 1, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Held(RynText_removeAt(c.text, c.start, c.count)).str(), c.expected)
            << c.text << " at " << c.start << " count " << c.count;
}

// The count bounds how much of the array is read. Null, malformed and empty entries add nothing. A
// zero count or a null array gives an empty text rather than null, since str() would print
// "(null)" for null.
TEST_F(TextPositions, AppendSkipsNullAndMalformedTexts) {
    RynText texts[] = {"a", nullptr, "b\xFF", "", E_COMPOSED, "c"};
    EXPECT_EQ(Held(RynText_append(texts, 6)).str(), "a" E_COMPOSED "c");
    EXPECT_EQ(Held(RynText_append(texts, 0)).str(), "");
    EXPECT_EQ(Held(RynText_append(nullptr, 3)).str(), "");
}

// With where 1 the start is kept and the ellipsis goes at the end; with 0 the end is kept. The
// ellipsis is added beyond the maxLength units, and a limit of 0 or less leaves only the ellipsis.
// From the end, a budget of 3 fits "b" plus both units of GRIN. A budget of 2 reaches only half
// the pair, so GRIN is dropped and only "b" is kept.
TEST_F(TextPositions, TruncateWithEllipsis) {
    struct Case {
        const char *text;
        int64_t maxLength;
        int where;
        const char *expected;
    } cases[] = {
        {"abcdef", 3, 1, "abc\u2026"},
        {"abcdef", 3, 0, "\u2026def"},
        {"abcdef", 6, 1, "abcdef"},
        {"abcdef", 0, 1, "\u2026"},
        {"abcdef", -4, 0, "\u2026"},
        {"a" GRIN "b", 2, 1, "a\u2026"},  // the pair isn't cut: it goes whole
        {"a" GRIN "b", 2, 0, "\u2026b"},
        {"a" GRIN "b", 3, 0, "\u2026" GRIN "b"},
        {nullptr, 3, 1, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Held(RynText_truncateWithEllipsis(c.text, c.maxLength, c.where)).str(), c.expected)
            << c.text << " to " << c.maxLength;

    // A text already within the limit must be returned as the same object, which is checked by
    // pointer.
    Held shortText(RynText_make("abc"));
    EXPECT_EQ(RynText_truncateWithEllipsis(shortText.get(), 3, 1), shortText.get());
}

// Only ASCII white space is stripped: space, tab, vertical tab, form feed, CR and LF, and only
// from both ends. Inner spaces stay, and a null input gives null back rather than an empty text.
TEST_F(TextPositions, TrimRemovesAsciiSpaceOnly) {
    struct Case {
        const char *text;
        const char *expected;
    } cases[] = {
        {"  a b \n", "a b"},
        {"   ", ""},
        {"", ""},
        {"x", "x"},
        {"\t\v\f\r\nx\r\n", "x"},
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},  // no-break space isn't ASCII white space
    };
    for (const Case &c : cases)
        EXPECT_EQ(Held(RynText_trim(c.text)).str(), c.expected) << c.text;
    EXPECT_EQ(RynText_trim(nullptr), nullptr);
}

// Results are 1-based UTF-16 positions, with 0 meaning not found, and a start of 0 searches from
// the beginning. An empty or null substring is found first at the start and last at length+1; for
// "abc" that is 4, and null in both gives 1. Each GRIN counts as two units, so the first "x" after
// it is at 3. A decomposed é is not found by its composed form, because the window is sized in the
// text's own units.
TEST_F(TextPositions, FindFirstAndLast) {
    struct Case {
        const char *text;
        const char *substring;
        size_t start;
        size_t first;
        size_t last;
    } cases[] = {
        {"aaa", "aa", 1, 1, 2},
        {"aaa", "aa", 2, 2, 2},
        {"aaa", "aa", 3, 0, 2},
        {"abc", "", 1, 1, 4},
        {"abc", nullptr, 1, 1, 4},
        {nullptr, "a", 1, 0, 0},
        {nullptr, nullptr, 1, 1, 1},
        {"ab", "abc", 1, 0, 0},
        {"abcabc", "c", 0, 3, 6},
        {GRIN "x" GRIN "x", "x", 1, 3, 6},
        {"caf" E_COMPOSED "!", "caf" E_COMPOSED, 1, 1, 1},
        // Equal windows ignore composition, but a window is counted in the text's own units.
        {"caf" E_DECOMPOSED "!", E_COMPOSED, 1, 0, 0},
        {"x" E_COMPOSED "y" E_COMPOSED, E_COMPOSED, 1, 2, 4},
        {"\xEF\xBC\xA1"
         "B",
         "A", 1, 1, 1},  // full-width A matches A
        {"ab\xFF", "a", 1, 0, 0},
        {"abc", "\xFF", 1, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RynText_findFirstOccurrence(c.text, c.substring, c.start), c.first)
            << (c.text ? c.text : "null") << " / " << (c.substring ? c.substring : "null");
        EXPECT_EQ(RynText_findLastOccurrence(c.text, c.substring), c.last)
            << (c.text ? c.text : "null") << " / " << (c.substring ? c.substring : "null");
    }
}

// Lists here are indexed from 1. The null rows below rely on a null list reporting count 0, which
// gives an empty vector.
std::vector<int64_t> positionsOf(RynList_RynInteger list) {
    std::vector<int64_t> positions;
    for (uint64_t i = 1; i <= RynListGetCount_RynInteger(list); ++i)
        positions.push_back(RynListGetValue_RynInteger(list, i));
    return positions;
}

// Every start is reported, overlaps included, so "aaa" searched for "aa" gives 1 and 2. A plain
// miss, such as "x" in "abc", gives an empty list. When either side is empty or null, or the
// substring is longer than the text, the result is null instead.
TEST_F(TextPositions, FindOccurrencesIncludesOverlaps) {
    struct Case {
        const char *text;
        const char *substring;
        std::vector<int64_t> positions;
        bool isNull;
    } cases[] = {
        {"aaa", "aa", {1, 2}, false},
        {"abcabc", "bc", {2, 5}, false},
        {"abc", "x", {}, false},
        {GRIN "a" GRIN "a", "a", {3, 6}, false},
        {"x" E_COMPOSED "x" E_COMPOSED, E_COMPOSED, {2, 4}, false},
        {"", "a", {}, true},
        {"a", "", {}, true},
        {nullptr, "a", {}, true},
        {"a", "ab", {}, true},
    };
    for (const Case &c : cases) {
        RynList_RynInteger found = RynText_findOccurrences(c.text, c.substring);
        RynList_RynInteger_retain(found);
        EXPECT_EQ(found == nullptr, c.isNull) << c.substring;
        EXPECT_EQ(positionsOf(found), c.positions) << c.substring;
        RynList_RynInteger_release(found);
    }
}

// The count is seeded with a sentinel so a null result can be checked for leaving it untouched. On
// success, each part is wrapped in Held and the array itself is released with free.
std::vector<std::string> split(const char *text, const char *separator, bool includeEmpty, bool *isNull = nullptr) {
    size_t count = 12345;
    RynText *parts = RynText_split(text, separator, includeEmpty, &count);
    if (isNull) *isNull = parts == nullptr;
    std::vector<std::string> result;
    if (!parts) {
        EXPECT_EQ(count, 12345u);  // untouched
        return result;
    }
    for (size_t i = 0; i < count; ++i) {
        Held part(parts[i]);
        result.push_back(part.str());
    }
    free(parts);
    return result;
}

// With includeEmpty false, empty parts are dropped, so "," yields no parts at all. An empty
// separator splits into code points, which keeps GRIN whole but gives the base and mark of
// E_DECOMPOSED separately. An empty text yields no parts even when includeEmpty is set.
TEST_F(TextPositions, Split) {
    using Parts = std::vector<std::string>;
    struct Case {
        const char *text;
        const char *separator;
        bool includeEmpty;
        Parts parts;
    } cases[] = {
        {"a,,b,", ",", false, {"a", "b"}},
        {"a,,b,", ",", true, {"a", "", "b", ""}},
        {",a", ",", true, {"", "a"}},
        {",", ",", true, {"", ""}},
        {",", ",", false, {}},
        {"abc", "", false, {"a", "b", "c"}},
        {"a" GRIN E_DECOMPOSED, "", false, {"a", GRIN, "e", "\xCC\x81"}},  // whole code points, never half pairs
        {"a::b::::c", "::", true, {"a", "b", "", "c"}},
        {"aaa", "aa", true, {"", "a"}},  // the last match doesn't end the text: no trailing empty part
        {"", ",", true, {}},
        {"abc", "x", true, {"abc"}},
        {E_COMPOSED "," E_DECOMPOSED, E_COMPOSED, true, {"", "," E_DECOMPOSED}},  // literal, not canonical
    };
    for (const Case &c : cases)
        EXPECT_EQ(split(c.text, c.separator, c.includeEmpty), c.parts) << c.text << " by " << c.separator;

    // A null or malformed text or separator must give a null array. The helper rewrites isNull on
    // every call, so each pair is checked on its own.
    bool isNull = false;
    for (auto [text, separator] :
         {std::pair<const char *, const char *>{nullptr, ","}, {"a,b", nullptr}, {"a\xFF,b", ","}, {"a,b", "\xFF"}}) {
        split(text, separator, true, &isNull);
        EXPECT_TRUE(isNull);
    }
}

// Matching is canonical over whole characters. Composed and decomposed spellings find each other,
// but a base letter is not found inside a precomposed character. Replacement runs left to right
// without overlap, so "aaaa" with "aa" gives "bb". A null replacement deletes the match, and an
// empty toFind changes nothing.
TEST_F(TextPositions, ReplaceMatchesWholeCharactersAcrossComposition) {
    struct Case {
        const char *text;
        const char *toFind;
        const char *replacement;
        const char *expected;
    } cases[] = {
        {"a-b-c", "-", "+", "a+b+c"},
        {"aaaa", "aa", "b", "bb"},
        {"aaa", "aa", "b", "ba"},  // no overlaps
        {"a-b", "-", nullptr, "ab"},
        {"abc", "x", "y", "abc"},
        {"abc", "", "y", "abc"},
        {"caf" E_COMPOSED, E_DECOMPOSED, "e", "cafe"},
        {"caf" E_DECOMPOSED, E_COMPOSED, "e", "cafe"},
        {"caf" E_COMPOSED, "e", "X", "caf" E_COMPOSED},        // "e" is not inside "é"
        {"\xE2\x89\xAE <", "<", "&lt;", "\xE2\x89\xAE &lt;"},  // nor "<" inside "≮"
        {"Abc", "a", "x", "Abc"},                              // case-sensitive
        {"a" GRIN "a", GRIN, E_COMPOSED, "a" E_COMPOSED "a"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Held(RynText_replace(c.text, c.toFind, c.replacement)).str(), c.expected)
            << c.text << " / " << c.toFind;
}

// These are pointer checks. When toFind is null or malformed, or the replacement is malformed, the
// input text object itself must come back, and a null text gives null.
TEST_F(TextPositions, ReplaceReturnsTheTextItselfForBadArguments) {
    Held text(RynText_make("abc"));
    EXPECT_EQ(RynText_replace(text.get(), nullptr, "x"), text.get());
    EXPECT_EQ(RynText_replace(text.get(), "\xFF", "x"), text.get());
    EXPECT_EQ(RynText_replace(text.get(), "b", "\xFF"), text.get());
    EXPECT_EQ(RynText_replace(nullptr, "b", "x"), nullptr);
}

}  // namespace
