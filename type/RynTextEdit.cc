// Position-based editing of texts: substring, insert, remove, append, truncate, trim.
#include <cstring>
#include <string>

#include "RynText.h"
#include "RynTextUnicode.h"

using namespace ryn::text;

namespace {

// Position arithmetic is done in 128 bits: the signed 64-bit arguments may be anywhere in their range.
using Wide = __int128;

/// A text as UTF-16 code units; a null or malformed text has none.
icu::UnicodeString unitsOf(RynText text) {
    icu::UnicodeString units;
    toUnicode(text, units);
    return units;
}

/// Returns a new registered text of the units [start, start + length), both within the units.
RynText makePart(const icu::UnicodeString &units, int32_t start, int32_t length) {
    return makeRegisteredText(units.tempSubString(start, length));
}

/// Moves a cut at code unit `index` off the middle of a surrogate pair: back before the pair when
/// `backward`, else forward past it.
int32_t snapToCharacter(const icu::UnicodeString &units, int32_t index, bool backward) {
    if (index > 0 && index < units.length() && U16_IS_TRAIL(units.charAt(index)) &&
        U16_IS_LEAD(units.charAt(index - 1)))
        return backward ? index - 1 : index + 1;
    return index;
}

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

RynText RynText_substring(RynText text, int64_t startIndex, int64_t length) {
    if (!text) return RynText_make("");
    icu::UnicodeString units = unitsOf(text);
    Wide n = units.length(), start = startIndex, count = length;
    if (n < start) return RynText_make("");
    if (start <= 0) {
        count -= 1 - start;
        start = 1;
    }
    if (count < 0) return RynText_make("");
    if (start + count - 1 > n) count = n - start + 1;
    // A part that splits a surrogate pair has no UTF-8 form.
    RynText part = makePart(units, static_cast<int32_t>(start - 1), static_cast<int32_t>(count));
    return part ? part : RynText_make("");
}

RynText RynText_append(RynText *texts, size_t textsCount) {
    std::string joined;
    for (size_t i = 0; texts && i < textsCount; ++i)
        if (RynText_length(texts[i]) > 0) joined += texts[i];
    return makeRegisteredText(joined);
}

RynText RynText_insert(RynText text, int64_t startIndex, RynText newText) {
    if (!newText) return text;
    if (!text) return newText;
    // Malformed texts act as empty ones.
    icu::UnicodeString units = unitsOf(text), inserted = unitsOf(newText);
    Wide n = units.length(), position = startIndex;
    icu::UnicodeString result;
    if (position > n) {
        result = units + inserted;
    } else if (position > 1) {
        // Inside a surrogate pair, the new text goes before the pair.
        int32_t cut = snapToCharacter(units, static_cast<int32_t>(position - 1), true);
        result = units.tempSubString(0, cut) + inserted + units.tempSubString(cut);
    } else {
        result = inserted + units;
    }
    return makeRegisteredText(result);
}

RynText RynText_removeAt(RynText text, int64_t startIndex, int64_t length) {
    icu::UnicodeString units = unitsOf(text);
    Wide n = units.length(), start = startIndex, count = length;
    if (start <= 0) {
        count -= 1 - start;
        start = 1;
    }
    if (n < start || count <= 0) return RynText_make(text);
    Wide end = start - 1 + count;
    if (end > n) end = n;
    // A removal that reaches into a surrogate pair takes the whole character.
    int32_t from = snapToCharacter(units, static_cast<int32_t>(start - 1), true);
    int32_t to = snapToCharacter(units, static_cast<int32_t>(end), false);
    return makeRegisteredText(units.tempSubString(0, from) + units.tempSubString(to));
}

RynText RynText_truncateWithEllipsis(RynText text, int64_t maxLength, int where) {
    if (!text) return RynText_make("");
    icu::UnicodeString units = unitsOf(text);
    Wide n = units.length();
    if (n <= maxLength) return text;
    int32_t keep = maxLength < 0 ? 0 : static_cast<int32_t>(maxLength);
    icu::UnicodeString ellipsis(static_cast<UChar32>(0x2026));
    if (where == 1) {
        // Keep whole characters: a pair cut in half at the end is dropped.
        int32_t end = snapToCharacter(units, keep, true);
        return makeRegisteredText(units.tempSubString(0, end) + ellipsis);
    }
    int32_t start = snapToCharacter(units, static_cast<int32_t>(n - keep), false);
    return makeRegisteredText(ellipsis + units.tempSubString(start));
}

RynText RynText_trim(RynText text) {
    if (!text) return nullptr;
    const char *first = text;
    while (*first && isAsciiSpace(*first))
        ++first;
    if (*first == '\0') return RynText_make("");
    const char *end = first + strlen(first);
    while (end > first + 1 && isAsciiSpace(end[-1]))
        --end;
    return makeRegisteredText(first, static_cast<size_t>(end - first));
}
