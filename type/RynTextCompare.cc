// Equality, ordering, search and pattern matching of texts.
#include <fnmatch.h>
#include <regex.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "RynHeap.h"
#include "RynList_RynInteger.h"
#include "RynLog.h"
#include "RynReal.h"
#include "RynText.h"
#include "RynTextLocale.h"
#include "RynTextUnicode.h"
#include "RynTextUtf8.h"

using namespace ryn::text;

namespace {

/// A text argument measured once: whether it is well-formed, ASCII, and its length in UTF-16 units.
struct Measured {
    // A null text stays not valid with length 0, so callers that check valid treat null like
    // malformed input.
    explicit Measured(const char *text) : text(text) {
        if (text) valid = utf8Measure(text, length, ascii);
    }
    const char *text;
    bool valid = false;
    bool ascii = false;
    size_t length = 0;
};

// Without ignoreCase this is strcmp's byte order. With it, each byte goes through tolower and the
// loop stops at the first differing pair or the shared terminator: "abc" against "ABD" gives 'c' -
// 'd', which is negative.
int asciiCompare(const char *a, const char *b, bool ignoreCase) {
    if (!ignoreCase) return strcmp(a, b);
    for (;; ++a, ++b) {
        int ca = tolower(static_cast<unsigned char>(*a)), cb = tolower(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0) return ca - cb;
    }
}

/// Compares two well-formed texts in their comparison forms; <0, 0 or >0.
int compareValid(const Measured &a, const Measured &b, bool ignoreCase) {
    // Two ASCII texts take the byte path. Any other pair is converted to UTF-16, and their
    // comparison forms are compared in code point order.
    if (a.ascii && b.ascii) return asciiCompare(a.text, b.text, ignoreCase);
    icu::UnicodeString ua, ub;
    toUnicode(a.text, ua);
    toUnicode(b.text, ub);
    return comparisonForm(ua, ignoreCase).compareCodePointOrder(comparisonForm(ub, ignoreCase));
}

bool isLessThan(RynText a, RynText b, bool ignoreCase) {
    // Null sorts after every text.
    if (!a || !b) return !b && a;
    Measured ma(a), mb(b);
    if (!ma.valid || !mb.valid) return false;
    return compareValid(ma, mb, ignoreCase) < 0;
}

/// Finds `substring` in `text` (both well-formed, substring non-empty) as RynText_areEqual sees windows of
/// the substring's length: the 0-based unit index of the first (or last) window at or after `from` that
/// equals it, or -1.
int64_t findWindow(const Measured &text, const Measured &substring, size_t from, bool last) {
    size_t n = text.length, m = substring.length;
    // Checking m > n first keeps n - m from wrapping. For n = 5 and m = 2 the windows start at 0
    // to 3, so from = 4 already returns -1.
    if (m > n || from > n - m) return -1;
    if (text.ascii && substring.ascii) {
        std::string_view haystack(text.text, n);
        size_t found = last ? haystack.rfind(substring.text) : haystack.find(substring.text, from);
        // Since the text is ASCII, n is also its byte count. rfind searches the whole text, so a
        // last match that starts before from is rejected here.
        return (found == std::string_view::npos || found < from) ? -1 : static_cast<int64_t>(found);
    }

    icu::UnicodeString t, s;
    toUnicode(text.text, t);
    toUnicode(substring.text, s);
    icu::UnicodeString sForm = comparisonForm(s, false);
    // Texts already in comparison form compare window by window as plain code units: every window of such
    // a text is itself in that form.
    if (sForm == s && comparisonForm(t, false) == t) {
        int32_t found = last ? t.lastIndexOf(s) : t.indexOf(s, static_cast<int32_t>(from));
        return (found < 0 || static_cast<size_t>(found) < from) ? -1 : found;
    }
    // Window starts run from 0 to n - m. With n = 5, m = 2 and from = 1, the loop visits starts 1,
    // 2, 3 going forward, or 3, 2, 1 going backward.
    int32_t count = static_cast<int32_t>(n - m) + 1;
    for (int32_t k = 0; k < count - static_cast<int32_t>(from); ++k) {
        int32_t i = last ? count - 1 - k : static_cast<int32_t>(from) + k;
        if (!isWholeCharacters(t, i, static_cast<int32_t>(m))) continue;
        // Each window is brought to comparison form on its own, so a composed window can match a
        // decomposed substring.
        if (comparisonForm(t.tempSubString(i, static_cast<int32_t>(m)), false) == sForm) return i;
    }
    return -1;
}

/// The C locale in which wildcards are matched, loaded once for the process and never changed.
locale_t wildcardLocale() {
    // The locale is set up only once, even with several threads calling. If neither locale loads,
    // loaded is null, and ScopedThreadLocale then leaves the thread's locale unchanged.
    static const locale_t locale = [] {
        locale_t loaded = newlocale(LC_ALL_MASK, "en_US.UTF-8", nullptr);
        if (!loaded) {
            RynLog("RynText", __LINE__, "RynText_compare",
                   "Warning: The locale en_US.UTF-8 isn't installed; matching wildcards in C.UTF-8 instead.");
            loaded = newlocale(LC_ALL_MASK, "C.UTF-8", nullptr);
        }
        return loaded;
    }();
    return locale;
}

bool matchesRegularExpression(const char *text, const char *pattern) {
    regex_t expression;
    // Uses extended POSIX syntax. REG_NOSUB is enough because only whether the text matches is
    // needed.
    int status = regcomp(&expression, pattern, REG_EXTENDED | REG_NOSUB);
    if (status != 0) {
        char message[256];
        regerror(status, &expression, message, sizeof message);
        RynLog("RynText", __LINE__, "RynText_compare", "Error compiling regular expression: %s", message);
        return false;
    }
    status = regexec(&expression, text, 0, nullptr, 0);
    bool matches = status == 0;
    // REG_NOMATCH is a plain no. Any other non-zero status is logged and also counts as no match.
    if (status != 0 && status != REG_NOMATCH) {
        char message[256];
        regerror(status, &expression, message, sizeof message);
        RynLog("RynText", __LINE__, "RynText_compare", "Error executing regular expression: %s", message);
    }
    regfree(&expression);
    return matches;
}

/// Holds a text that RynText_compare made for itself, and frees it at the end.
class OwnedText {
public:
    // Retains the text for the holder's scope and releases it once in the destructor. Copying is
    // deleted so that the release is never doubled.
    explicit OwnedText(RynText text) : text_(text) { RynRetain(text_); }
    ~OwnedText() { RynRelease(text_); }
    OwnedText(const OwnedText &) = delete;
    OwnedText &operator=(const OwnedText &) = delete;
    RynText get() const { return text_; }

private:
    RynText text_;
};

}  // namespace

bool RynText_areEqual(RynText text1, RynText text2) {
    // Identical pointers, including two nulls, are equal without measuring. Two distinct copies of
    // the same malformed bytes are unequal.
    if (text1 == text2) return true;
    if (!text1 || !text2) return false;
    Measured a(text1), b(text2);
    if (!a.valid || !b.valid) return false;
    return compareValid(a, b, false) == 0;
}

bool RynText_isLessThan(RynText text1, RynText text2) {
    return isLessThan(text1, text2, false);
}

bool RynText_isLessThanCaseInsensitive(RynText text1, RynText text2) {
    return isLessThan(text1, text2, true);
}

bool RynText_isLessThanNumeric(RynText text1, RynText text2) {
    auto numberOf = [](RynText text) {
        char *string = RynText_getString(text);
        RynReal number = RynReal_makeFromString(string);
        free(string);
        return number;
    };
    return numberOf(text1) < numberOf(text2);
}

size_t RynText_findFirstOccurrence(RynText text, RynText substring, size_t startIndex) {
    // Results are 1-based, with 0 for not found. An empty or null substring is found at 1 even in
    // a null text. For "abcabc", "bc" and startIndex 3, from is 2, findWindow gives 4 and the
    // result is 5.
    if (!substring || substring[0] == '\0') return 1;
    if (!text) return 0;
    Measured t(text), s(substring);
    if (!s.valid) return 0;
    if (!t.valid) return 0;
    size_t from = startIndex < 1 ? 0 : startIndex - 1;
    int64_t found = findWindow(t, s, from, false);
    return found < 0 ? 0 : static_cast<size_t>(found) + 1;
}

size_t RynText_findLastOccurrence(RynText text, RynText substring) {
    // An empty substring is reported just past the end: 4 for "abc".
    if (!substring || substring[0] == '\0') return RynText_length(text) + 1;
    if (!text) return 0;
    Measured t(text), s(substring);
    if (!s.valid || !t.valid) return 0;
    int64_t found = findWindow(t, s, 0, true);
    return found < 0 ? 0 : static_cast<size_t>(found) + 1;
}

RynList_RynInteger RynText_findOccurrences(RynText text, RynText substring) {
    if (RynText_isEmpty(text) || RynText_isEmpty(substring)) return nullptr;
    Measured t(text), s(substring);
    if (!t.valid || !s.valid || s.length == 0 || s.length > t.length) return nullptr;
    RynList_RynInteger positions = RynListCreate_RynInteger();
    // Each search resumes one unit after the previous start, so overlapping matches all count:
    // "aa" in "aaa" gives 1 and 2. Inputs that cannot match give nullptr, while a search that
    // finds nothing gives an empty list.
    for (int64_t found = findWindow(t, s, 0, false); found >= 0; found = findWindow(t, s, found + 1, false))
        RynListAppendValue_RynInteger(positions, found + 1);
    return positions;
}

bool RynText_compare(RynText text, RynText pattern, RynTextComparison comparison) {
    // The lowercased copies are this function's own; they are freed on return.
    OwnedText lowerText(comparison.isCaseSensitive ? nullptr : RynText_changeCase(text, RynTextCase_LowercaseAll));
    OwnedText lowerPattern(comparison.isCaseSensitive ? nullptr
                                                      : RynText_changeCase(pattern, RynTextCase_LowercaseAll));
    if (!comparison.isCaseSensitive) {
        text = lowerText.get();
        pattern = lowerPattern.get();
    }

    switch (comparison.type) {
        case RynTextComparison_Equals:
            return RynText_areEqual(text, pattern);
        case RynTextComparison_Contains:
            return RynText_findFirstOccurrence(text, pattern, 1) != 0;
        case RynTextComparison_BeginsWith:
        case RynTextComparison_EndsWith: {
            size_t patternLength = RynText_length(pattern);
            if (patternLength == 0) return true;
            // For EndsWith the part starts pattern-length units before the end: "hello" and "llo"
            // give start 3. A longer pattern gives a start of 0 or below, which RynText_substring
            // clamps; "lo" against "hello" gives start -2 and the part "lo", which is not equal.
            int64_t start = comparison.type == RynTextComparison_BeginsWith
                                ? 1
                                : static_cast<int64_t>(RynText_length(text)) - static_cast<int64_t>(patternLength) + 1;
            OwnedText part(RynText_substring(text, start, static_cast<int64_t>(patternLength)));
            return RynText_areEqual(part.get(), pattern);
        }
        case RynTextComparison_MatchesWildcard: {
            // An empty pattern matches only an empty text. With flags 0, "*" and "?" also match
            // "/" and a leading ".".
            if (RynText_isEmpty(pattern)) return RynText_isEmpty(text);
            // The wildcard locale is installed for this thread only while fnmatch runs, and the
            // previous locale is put back on return.
            ScopedThreadLocale threadLocale(wildcardLocale());
            return fnmatch(pattern, text ? text : "", 0) == 0;
        }
        case RynTextComparison_MatchesRegEx:
            if (RynText_isEmpty(pattern)) return RynText_isEmpty(text);
            return matchesRegularExpression(text ? text : "", pattern);
        default:
            return false;
    }
}
