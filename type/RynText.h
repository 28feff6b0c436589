/**
 * RynText: the text type, a reference-counted, NUL-terminated UTF-8 string. The null pointer is "no text"
 * and differs from "". Positions and lengths count UTF-16 code units and positions start at 1; a text that
 * is not well-formed UTF-8 has length 0 and acts as empty wherever positions are involved.
 *
 * Texts made here are registered with the heap facility with a count of 0: whoever keeps one retains it.
 * Some functions hand back one of their arguments instead of a new text (each says so), so callers retain
 * every result and release it when done. The texts of RynText_format, RynText_getSummary and
 * RynText_getString are plain malloc blocks that the caller frees.
 *
 * All functions are reentrant and take no locks; texts never change once made.
 */
#pragma once

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <json-c/json.h>

#include "RynList_RynInteger.h"
#include "RynTextCase.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef const char *RynText;

/// How RynText_compare matches a text against a pattern.
typedef enum {
    RynTextComparison_Equals = 0,
    RynTextComparison_Contains = 1,
    RynTextComparison_BeginsWith = 2,
    RynTextComparison_EndsWith = 3,
    RynTextComparison_MatchesWildcard = 4,
    RynTextComparison_MatchesRegEx = 5,
    // Keep every int a valid value of the type: values arrive from outside unchecked.
    RynTextComparison__lowest = -0x7fffffff - 1,
    RynTextComparison__highest = 0x7fffffff,
} RynTextComparisonType;

typedef struct {
    RynTextComparisonType type;
    bool isCaseSensitive;
} RynTextComparison;

extern const char *const RynText__moduleDetails;

// Construction and conversion. Unless a line says otherwise, the result is a new registered text.

/// A copy of `text`; null gives "".
RynText RynText_make(const char *text);
/// A copy of at most `maxLength` bytes of `data`, stopping at the first NUL; null gives "".
RynText RynText_makeWithMaxLength(const void *data, size_t maxLength);
/// The text of `size` bytes (or up to their first NUL) if they hold no invalid UTF-8 sequence, else null.
RynText RynText_makeFromData(const unsigned char *data, unsigned long size);
/// The text of `count` little-endian code points; "?" stands for what can't be represented.
RynText RynText_makeFromUtf32(const uint32_t *points, size_t count);
/// Returns a new array of code points in host order that the caller frees, or null (count 0) for none.
uint32_t *RynText_getUtf32Values(RynText text, size_t *outUtf32Count);
/// The text of NUL-terminated Mac OS Roman bytes; null gives null.
RynText RynText_makeFromMacRoman(const char *macRoman);

/// The JSON string's text, or null when `js` is not a JSON string.
RynText RynText_makeFromJson(struct json_object *js);
/// Returns a new JSON string that the caller puts; the null text gives null (JSON null).
struct json_object *RynText_getJson(RynText text);
/// Parses JSON text and reads it as RynText_makeFromJson does.
RynText RynText_makeFromString(const char *str);
/// Returns the JSON text of `text` as a new block that the caller frees.
char *RynText_getString(RynText text);
/// Returns an HTML summary as a new block that the caller frees.
char *RynText_getSummary(RynText text);
/// Returns the printf-formatted text as a new block of exactly its size that the caller frees.
char *RynText_format(const char *format, ...) __attribute__((format(printf, 1, 2)));
/// As RynText_format, over a va_list.
char *RynText_formatv(const char *format, va_list args) __attribute__((format(printf, 1, 0)));

void RynText_retain(RynText text);
void RynText_release(RynText text);

// Inspection and comparison.

size_t RynText_length(RynText text);
size_t RynText_byteCount(RynText text);
bool RynText_isEmpty(RynText text);
bool RynText_areEqual(RynText text1, RynText text2);
bool RynText_isLessThan(RynText text1, RynText text2);
bool RynText_isLessThanCaseInsensitive(RynText text1, RynText text2);
/// Compares the numbers that the texts read as (RynReal's reading of their JSON strings; null reads as 0).
bool RynText_isLessThanNumeric(RynText text1, RynText text2);
bool RynText_compare(RynText text, RynText pattern, RynTextComparison comparison);
size_t RynText_findFirstOccurrence(RynText text, RynText substring, size_t startIndex);
size_t RynText_findLastOccurrence(RynText text, RynText substring);
/// Returns a new list (count 0) of every position where `substring` starts, overlaps included; null when either
/// is null or empty or the substring is longer.
RynList_RynInteger RynText_findOccurrences(RynText text, RynText substring);

// Editing. Results are new registered texts unless a line says otherwise.

RynText RynText_substring(RynText text, int64_t startIndex, int64_t length);
RynText RynText_append(RynText *texts, size_t textsCount);
/// May return `text` or `newText` itself (when the other is null).
RynText RynText_insert(RynText text, int64_t startIndex, RynText newText);
RynText RynText_removeAt(RynText text, int64_t startIndex, int64_t length);
/// May return `text` itself (null or invalid arguments).
RynText RynText_replace(RynText text, RynText stringToFind, RynText replacement);
/// Returns a new array, freed by the caller with free, of new registered texts; null for null arguments.
RynText *RynText_split(RynText text, RynText separator, bool includeEmptyParts, size_t *partsCount);
/// Null gives null.
RynText RynText_changeCase(RynText text, RynTextCase textCase);
/// Null gives null.
RynText RynText_trim(RynText text);
/// May return `text` itself (when it is short enough).
RynText RynText_truncateWithEllipsis(RynText text, int64_t maxLength, int where);

#ifdef __cplusplus
}
#endif
