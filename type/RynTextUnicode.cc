/*
 * Converts between UTF-8 texts and ICU UTF-16 strings, and builds the forms in which texts are
 * compared. Conversion to UTF-16 measures the text first and refuses malformed UTF-8. Conversion
 * back fails on lone surrogates, and makeRegisteredText then returns nullptr instead of a text.
 * New texts are malloc'd copies passed to RynRegister with free, while copyPlain's copies are left
 * for the caller to free.
 */
#include "RynTextUnicode.h"

#include <cstdlib>
#include <cstring>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "RynHeap.h"
#include "RynLog.h"
#include "RynTextUtf8.h"

namespace ryn::text {

const char *makeRegisteredText(const char *bytes, size_t size) {
    char *text = static_cast<char *>(malloc(size + 1));
    RynAssert(text);
    if (size) memcpy(text, bytes, size);
    text[size] = '\0';
    RynRegister(text, free);
    return text;
}

// Malformed or null text returns false and leaves out unchanged.
bool toUnicode(const char *text, icu::UnicodeString &out) {
    if (!text) return false;
    size_t units = 0;
    bool ascii = false;
    if (!utf8Measure(text, units, ascii)) return false;
    out = icu::UnicodeString::fromUTF8(icu::StringPiece(text));
    return true;
}

bool toUtf8(const icu::UnicodeString &units, std::string &out) {
    UErrorCode error = U_ZERO_ERROR;
    int32_t needed = 0;
    // The first pass only measures: with no buffer, ICU reports U_BUFFER_OVERFLOW_ERROR along with
    // the needed byte count.
    u_strToUTF8(nullptr, 0, &needed, units.getBuffer(), units.length(), &error);
    if (error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(error)) return false;
    out.assign(static_cast<size_t>(needed), '\0');
    error = U_ZERO_ERROR;
    // needed excludes the terminator, so ICU reports U_STRING_NOT_TERMINATED_WARNING, which is
    // accepted; the std::string keeps its own terminator.
    u_strToUTF8(out.data(), needed, nullptr, units.getBuffer(), units.length(), &error);
    // A lone surrogate makes ICU report U_INVALID_CHAR_FOUND.
    return U_SUCCESS(error) || error == U_STRING_NOT_TERMINATED_WARNING;
}

const char *makeRegisteredText(const icu::UnicodeString &units) {
    std::string bytes;
    if (!toUtf8(units, bytes)) return nullptr;
    return makeRegisteredText(bytes);
}

icu::UnicodeString comparisonForm(const icu::UnicodeString &text, bool foldCase) {
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(error);
    const icu::Normalizer2 *nfkd = icu::Normalizer2::getNFKDInstance(error);
    RynAssert(U_SUCCESS(error));

    // Only the width variants are folded, not every compatibility form: "ﬁ" stays apart from "fi".
    icu::UnicodeString folded;
    for (int32_t i = 0; i < text.length();) {
        UChar32 c = text.char32At(i);
        int32_t type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
        icu::UnicodeString decomposition;
        // For example, fullwidth U+FF21 becomes "A" before NFD is applied.
        if ((type == U_DT_WIDE || type == U_DT_NARROW) && nfkd->getDecomposition(c, decomposition))
            folded.append(decomposition);
        else
            folded.append(c);
        i += U16_LENGTH(c);
    }
    icu::UnicodeString form = nfd->normalize(folded, error);
    if (foldCase) {
        form.foldCase(U_FOLD_CASE_DEFAULT);
        // After case folding the text is decomposed again, so the result stays in NFD.
        form = nfd->normalize(form, error);
    }
    RynAssert(U_SUCCESS(error));
    return form;
}

// Returns false when the range starts or ends between the two halves of a surrogate pair. Ends at
// 0 or at the full length always count as whole.
bool isWholeCharacters(const icu::UnicodeString &units, int32_t start, int32_t length) {
    int32_t end = start + length;
    if (start > 0 && start < units.length() && U16_IS_TRAIL(units.charAt(start)) &&
        U16_IS_LEAD(units.charAt(start - 1)))
        return false;
    if (end > 0 && end < units.length() && U16_IS_TRAIL(units.charAt(end)) && U16_IS_LEAD(units.charAt(end - 1)))
        return false;
    return true;
}

// The copy is not registered, and the caller frees it with free.
char *copyPlain(const std::string &bytes) {
    char *text = static_cast<char *>(malloc(bytes.size() + 1));
    RynAssert(text);
    memcpy(text, bytes.c_str(), bytes.size() + 1);
    return text;
}

}  // namespace ryn::text
