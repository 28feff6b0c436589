// Case changes of texts in the current locale.
#include <memory>
#include <string>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>

#include "RynLog.h"
#include "RynText.h"
#include "RynTextLocale.h"
#include "RynTextUnicode.h"

using namespace ryn::text;

namespace {

bool isAscii(const char *text) {
    for (const char *p = text; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) return false;
    return true;
}

/// The text with each code point uppercased on its own: unlike full uppercasing ("ß" to "SS") it keeps every
/// character at its position, so that boundaries found in it are boundaries of `text`.
icu::UnicodeString uppercasedInPlace(const icu::UnicodeString &text) {
    icu::UnicodeString upper;
    for (int32_t i = 0; i < text.length();) {
        UChar32 c = text.char32At(i);
        upper.append(u_toupper(c));
        i += U16_LENGTH(c);
    }
    return upper;
}

/// Lowercases `text`, then capitalizes the first letter of each sentence.
icu::UnicodeString sentenceCase(const icu::UnicodeString &text, const icu::Locale &locale) {
    icu::UnicodeString lower(text);
    lower.toLower(locale);

    // Sentences are found in an uppercased copy: in lowercase, "x. y" doesn't end a sentence at the period.
    icu::UnicodeString upper = uppercasedInPlace(lower);
    const icu::UnicodeString &scanned = upper.length() == lower.length() ? upper : lower;
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> sentences(icu::BreakIterator::createSentenceInstance(locale, error));
    if (U_FAILURE(error) || !sentences) return lower;
    sentences->setText(scanned);

    std::vector<std::pair<int32_t, int32_t>> ranges;
    for (int32_t start = sentences->first(), end = sentences->next(); end != icu::BreakIterator::DONE;
         start = end, end = sentences->next())
        if (end > start) ranges.emplace_back(start, end);

    // From the last sentence back, so that a capital of another length doesn't move the sentences before it.
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
        // Leading spaces and punctuation (an opening quote, say) don't take the capital; the first letter does.
        int32_t at = range->first;
        while (at < range->second && (u_isUWhiteSpace(lower.char32At(at)) || u_ispunct(lower.char32At(at))))
            at += U16_LENGTH(lower.char32At(at));
        if (at >= range->second) continue;
        UChar32 c = lower.char32At(at);
        icu::UnicodeString capital(c);
        capital.toTitle(nullptr, locale, U_TITLECASE_NO_LOWERCASE | U_TITLECASE_NO_BREAK_ADJUSTMENT);
        lower.replace(at, U16_LENGTH(c), capital);
    }
    return lower;
}

}  // namespace

RynText RynText_changeCase(RynText text, RynTextCase textCase) {
    if (!text) return nullptr;
    icu::Locale locale = icuLocaleFor(environmentLocaleIdentifier(LC_CTYPE));

    if (textCase == RynTextCase_LowercaseAll && isAscii(text) && !lowercasesAsciiSpecially(locale)) {
        std::string lower(text);
        for (char &c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return makeRegisteredText(lower);
    }

    icu::UnicodeString units;
    // Malformed text has no characters to change; it comes back as it was.
    if (!toUnicode(text, units)) return RynText_make(text);
    switch (textCase) {
        case RynTextCase_LowercaseAll:
            units.toLower(locale);
            break;
        case RynTextCase_UppercaseAll:
            units.toUpper(locale);
            break;
        case RynTextCase_UppercaseFirstLetterWord:
            units.toTitle(nullptr, locale);
            break;
        case RynTextCase_UppercaseFirstLetterSentence:
            units = sentenceCase(units, locale);
            break;
        default:
            break;
    }
    RynText result = makeRegisteredText(units);
    return result ? result : RynText_make(text);
}
