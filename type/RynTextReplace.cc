// Find-and-replace over whole characters, ignoring the difference between composed and decomposed forms.
#include <string>
#include <vector>

#include <unicode/normalizer2.h>

#include "RynLog.h"
#include "RynText.h"
#include "RynTextUnicode.h"
#include "RynTextUtf8.h"

using namespace ryn::text;

namespace {

// The text is ASCII only when none of its bytes is 0x80 or above.
bool isAscii(const char *text) {
    for (const char *p = text; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) return false;
    return true;
}

// Matches are found left to right and never overlap: "aaaa" with "aa" replaced by "b" gives "bb".
// toFind must be non-empty, or find keeps matching at the same position; RynText_replace ensures
// this.
std::string replaceBytes(const std::string &text, const std::string &toFind, const std::string &replacement) {
    std::string result;
    size_t from = 0;
    for (size_t found; (found = text.find(toFind, from)) != std::string::npos; from = found + toFind.size()) {
        result.append(text, from, found - from);
        result += replacement;
    }
    result.append(text, from, std::string::npos);
    return result;
}

/// Replaces every occurrence of `toFind` in `text` that covers whole canonical segments (a starter and the
/// marks that follow it), comparing decomposed forms. So "é" and "e\u0301" find each other, but "e" is
/// not found inside "é", nor "<" inside "≮".
icu::UnicodeString replaceSegments(const icu::UnicodeString &text, const icu::UnicodeString &toFind,
                                   const icu::UnicodeString &replacement) {
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(error);
    RynAssert(U_SUCCESS(error));
    icu::UnicodeString target = nfd->normalize(toFind, error);

    std::vector<int32_t> bounds{0};
    for (int32_t i = 0; i < text.length();) {
        UChar32 c = text.char32At(i);
        if (i > 0 && nfd->hasBoundaryBefore(c)) bounds.push_back(i);
        i += U16_LENGTH(c);
    }
    bounds.push_back(text.length());
    size_t segments = bounds.size() - 1;
    std::vector<icu::UnicodeString> decomposed(segments);
    for (size_t s = 0; s < segments; ++s)
        decomposed[s] = nfd->normalize(text.tempSubString(bounds[s], bounds[s + 1] - bounds[s]), error);
    RynAssert(U_SUCCESS(error));

    icu::UnicodeString result;
    for (size_t s = 0; s < segments;) {
        icu::UnicodeString covered;
        size_t next = s;
        // Whole segments are added while their decomposed forms stay a prefix of the target,
        // stopping once the target's length is reached.
        while (next < segments && covered.length() < target.length()) {
            covered += decomposed[next++];
            if (!target.startsWith(covered)) break;
        }
        // Only an exact cover counts, so a match never ends partway into a segment. Otherwise one
        // segment is copied in its original, undecomposed form and the search moves on by one.
        if (covered == target) {
            result += replacement;
            s = next;
        } else {
            result += text.tempSubString(bounds[s], bounds[s + 1] - bounds[s]);
            ++s;
        }
    }
    return result;
}

}  // namespace

RynText RynText_replace(RynText text, RynText stringToFind, RynText replacement) {
    // Null or malformed inputs give back text itself, while an empty toFind gives a new copy. A
    // null replacement removes every match.
    if (!text || !stringToFind) return text;
    icu::UnicodeString units, toFind, with;
    if (!toUnicode(text, units) || !toUnicode(stringToFind, toFind)) return text;
    if (replacement && !toUnicode(replacement, with)) return text;
    if (toFind.isEmpty()) return RynText_make(text);

    // In an ASCII text every segment is a single byte with no marks, so byte replacement gives the
    // same result as the segment path. The replacement itself may be any text.
    if (isAscii(text) && isAscii(stringToFind))
        return makeRegisteredText(replaceBytes(text, stringToFind, replacement ? replacement : ""));
    RynText result = makeRegisteredText(replaceSegments(units, toFind, with));
    return result ? result : RynText_make(text);
}
