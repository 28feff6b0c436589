// Private to the text type: moving texts in and out of ICU's UTF-16 strings, and the comparison form that
// equality, ordering and search share.
#pragma once

#include <cstddef>
#include <string>

#include <unicode/unistr.h>

namespace ryn::text {

/// Returns a new registered text holding `size` bytes from `bytes` and a NUL; the caller retains it.
const char *makeRegisteredText(const char *bytes, size_t size);
inline const char *makeRegisteredText(const std::string &bytes) {
    return makeRegisteredText(bytes.data(), bytes.size());
}

/// Reads `text` as UTF-16; false (and `out` untouched) for null or malformed UTF-8.
bool toUnicode(const char *text, icu::UnicodeString &out);

/// The UTF-8 form of `units`; false when they hold a lone surrogate.
bool toUtf8(const icu::UnicodeString &units, std::string &out);

/// Returns a new registered text of `units`, or null when they hold a lone surrogate.
const char *makeRegisteredText(const icu::UnicodeString &units);

/// The form in which texts are compared: full-width and half-width forms made the same, then canonically
/// decomposed (so composed and decomposed spellings meet); with `foldCase` also case-folded.
icu::UnicodeString comparisonForm(const icu::UnicodeString &text, bool foldCase);

/// Whether the code units [start, start + length) of `units` begin and end on whole characters.
bool isWholeCharacters(const icu::UnicodeString &units, int32_t start, int32_t length);

/// Returns a new block of the given bytes with a NUL, which the caller frees (not registered).
char *copyPlain(const std::string &bytes);

}  // namespace ryn::text
