// The text type's construction, JSON, string and summary forms, and reference counting.
#include "RynText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unicode/ustring.h>

#include "RynHeap.h"
#include "RynLog.h"
#include "RynTextUnicode.h"
#include "RynTextUtf8.h"

using namespace ryn::text;

extern "C" const char *const RynText__moduleDetails =
    "{ \"title\" : \"Text\", \"description\" : \"A Unicode (UTF-8) text string.\", \"keywords\" : [ \"char *\", "
    "\"character\" ], \"version\" : \"1.0.0\", \"dependencies\" : [ \"Carbon.framework\", \"RynInteger\", "
    "\"RynReal\", \"RynTextCase\", \"RynList_RynInteger\" ] }";

namespace {

// The length passed to RynText_truncateWithEllipsis, beyond which a summary is cut with an
// ellipsis.
constexpr int64_t summaryMaxLength = 1024;

/// The text with each malformed UTF-8 sequence replaced by U+FFFD, so that what is shown is readable and
/// valid wherever the summary goes next.
std::string withMalformedReplaced(const char *text) {
    UErrorCode error = U_ZERO_ERROR;
    int32_t needed = 0;
    // This first pass only measures: with no buffer, ICU reports the needed UTF-16 length and sets
    // an overflow error. That error is why it is reset before the real conversion.
    u_strFromUTF8WithSub(nullptr, 0, &needed, text, -1, 0xFFFD, nullptr, &error);
    std::u16string units(static_cast<size_t>(needed), u'\0');
    error = U_ZERO_ERROR;
    // The buffer has no room for a terminator; the length is passed explicitly to UnicodeString,
    // so none is needed.
    u_strFromUTF8WithSub(units.data(), needed, nullptr, text, -1, 0xFFFD, nullptr, &error);
    std::string bytes;
    icu::UnicodeString(units.data(), needed).toUTF8String(bytes);
    return bytes;
}

void appendEscaped(std::string &out, const char *text) {
    for (const char *p = text; *p; ++p) {
        if (*p == '&')
            out += "&amp;";
        else if (*p == '<')
            out += "&lt;";
        else
            out += *p;
    }
}

/// Frees a text that this module made for its own use, once the caller is done with it.
void disposeIfNew(RynText made, RynText argument) {
    // A result that is the argument itself is left alone, since the caller of RynText_getSummary
    // owns it. A new one, registered with a count of 0, is freed by raising its count to 1 and
    // releasing it.
    if (made && made != argument) {
        RynRetain(made);
        RynRelease(made);
    }
}

}  // namespace

RynText RynText_make(const char *text) {
    // Null gives "" rather than null, unlike RynText_makeFromData and RynText_makeFromJson.
    return makeRegisteredText(text ? text : "", text ? strlen(text) : 0);
}

RynText RynText_makeWithMaxLength(const void *data, size_t maxLength) {
    if (!data) return makeRegisteredText("", 0);
    // Never look past the first NUL: the caller's buffer may end there, well before maxLength.
    return makeRegisteredText(static_cast<const char *>(data), strnlen(static_cast<const char *>(data), maxLength));
}

RynText RynText_makeFromData(const unsigned char *data, unsigned long size) {
    // Empty data gives null here, not "", and so does data with any invalid UTF-8 sequence. Valid
    // bytes with an embedded NUL keep only what comes before it: "ab\0cd" with size 5 gives "ab".
    if (!data || size == 0) return nullptr;
    if (!utf8HasNoInvalidSequence(reinterpret_cast<const char *>(data), size)) return nullptr;
    return RynText_makeWithMaxLength(data, size);
}

RynText RynText_makeFromJson(struct json_object *js) {
    if (!js || !json_object_is_type(js, json_type_string)) return nullptr;
    return RynText_make(json_object_get_string(js));
}

struct json_object *RynText_getJson(RynText text) {
    return text ? json_object_new_string(text) : nullptr;
}

RynText RynText_makeFromString(const char *str) {
    if (!str) return nullptr;
    // Unparsable text leaves js null, which RynText_makeFromJson turns into null; json-c's put
    // accepts a null object.
    struct json_object *js = json_tokener_parse(str);
    RynText text = RynText_makeFromJson(js);
    json_object_put(js);
    return text;
}

char *RynText_getString(RynText text) {
    struct json_object *js = RynText_getJson(text);
    // The null text gives a null object, which json-c prints as null. The printed text belongs to
    // js, so it is copied before js is put.
    char *string = strdup(json_object_to_json_string_ext(js, JSON_C_TO_STRING_PLAIN));
    json_object_put(js);
    return string;
}

char *RynText_getSummary(RynText text) {
    // Null and "" share one summary.
    if (!text || text[0] == '\0') return strdup("<code>&#0;</code>");

    std::string readable;
    size_t units = 0;
    bool ascii = false;
    if (!utf8Measure(text, units, ascii)) {
        readable = withMalformedReplaced(text);
        // text now points into readable, which lives until the function returns, so the truncation
        // and escaping below see only well-formed UTF-8.
        text = readable.c_str();
    }

    RynText truncated = RynText_truncateWithEllipsis(text, summaryMaxLength, 1);
    // Escaped byte by byte: every "<" and "&" byte is markup whatever follows it.
    std::string summary = "<code>";
    appendEscaped(summary, truncated);
    summary += "</code>";
    // Disposed only after appendEscaped has copied it out, since truncated may be a new text that
    // this frees.
    disposeIfNew(truncated, text);
    return copyPlain(summary);
}

char *RynText_formatv(const char *format, va_list args) {
    va_list measuring;
    // vsnprintf consumes the va_list, so the measuring pass works on a copy and args stays usable
    // for the write.
    va_copy(measuring, args);
    int size = vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    // A negative size means a formatting error; an empty block still gives the caller something to
    // free.
    if (size < 0) return strdup("");
    // One extra byte for the terminating NUL that vsnprintf writes.
    char *text = static_cast<char *>(malloc(static_cast<size_t>(size) + 1));
    RynAssert(text);
    vsnprintf(text, static_cast<size_t>(size) + 1, format, args);
    return text;
}

char *RynText_format(const char *format, ...) {
    va_list args;
    va_start(args, format);
    char *text = RynText_formatv(format, args);
    va_end(args);
    return text;
}

void RynText_retain(RynText text) {
    RynRetain(text);
}

void RynText_release(RynText text) {
    RynRelease(text);
}

size_t RynText_length(RynText text) {
    if (!text) return 0;
    size_t units = 0;
    bool ascii = false;
    // Malformed UTF-8 measures as length 0, so it acts as empty wherever positions are involved.
    return utf8Measure(text, units, ascii) ? units : 0;
}

size_t RynText_byteCount(RynText text) {
    return text ? strlen(text) : 0;
}

bool RynText_isEmpty(RynText text) {
    return !text || text[0] == '\0';
}
