// Reading times from text: RFC 822, ISO 8601 and the current locale's own forms.
#include <time.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "RynTime.h"
#include "RynTimeCalendar.h"

using namespace ryn::time;

namespace {

/// How the clock time read by a pattern relates to UTC.
enum class Zone {
    local,          // the text's clock time is local time
    utc,            // the pattern states UTC ("Z", "+00:00")
    numericOffset,  // the pattern reads an offset (%z) into the fields
};

struct Pattern {
    std::string text;
    Zone zone;
};

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/// Tries the patterns in order, in `locale` (installed for this thread only); the time of the first that
/// reads the whole text (white space may follow), or NaN.
RynTime makeFromPatterns(const char *text, const std::vector<Pattern> &patterns, locale_t locale) {
    if (!text || text[0] == '\0') return NAN;
    ryn::text::ScopedThreadLocale threadLocale(locale);
    for (const Pattern &pattern : patterns) {
        // A locale without such a format (no 12-hour clock, say) has an empty pattern: it reads nothing.
        if (pattern.text.empty()) continue;
        struct tm fields = {};
        const char *end = strptime(text, pattern.text.c_str(), &fields);
        if (!end) continue;
        while (isAsciiSpace(*end))
            ++end;
        if (*end != '\0') continue;

        // No year in the pattern: the year 2000.
        if (fields.tm_year == 0) fields.tm_year = 100;
        time_t seconds;
        if (pattern.zone == Zone::local) {
            // Whether daylight saving time applies is the conversion's to decide: the text doesn't say.
            fields.tm_isdst = -1;
            if (!localSecondsOf(fields, seconds)) return NAN;
            return static_cast<double>(seconds) - unixToReferenceSeconds;
        }
        long offset = pattern.zone == Zone::numericOffset ? fields.tm_gmtoff : 0;
        seconds = timegm(&fields);
        return static_cast<double>(seconds) - static_cast<double>(offset) - unixToReferenceSeconds;
    }
    return NAN;
}

locale_t cLocale() {
    // The C library's own "C" locale object: made once, never changed or freed.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

std::string withTwoDigitYears(std::string pattern) {
    for (char &c : pattern)
        if (c == 'Y') c = 'y';
    return pattern;
}

}  // namespace

RynTime RynTime_makeFromRFC822(const char *rfc822) {
    static const std::vector<Pattern> patterns = {
        {"%a, %d %b %Y %T %z", Zone::numericOffset},
        {"%a, %d %b %Y %R %Z", Zone::local},
    };
    return makeFromPatterns(rfc822, patterns, cLocale());
}

RynTime RynTime_makeFromISO8601(const char *iso8601) {
    static const std::vector<Pattern> patterns = {
        {"%Y-%m-%dT%H:%M:%SZ", Zone::utc},
        {"%Y-%m-%d %H:%M:%SZ", Zone::utc},
        {"%Y-%m-%dT%H:%M:%S+00:00", Zone::utc},
        {"%Y-%m-%d %H:%M:%S+00:00", Zone::utc},
    };
    return makeFromPatterns(iso8601, patterns, cLocale());
}

RynTime RynTime_makeFromUnknownFormat(const char *str) {
    if (!str || str[0] == '\0') return NAN;
    TimeLocale locale(currentTimeLocaleIdentifier().c_str());
    // Format numbers to try, in order; a negative number is that format with two-digit years.
    static constexpr int order[] = {0, -1, 1, -2, 2, 3, 4, 5, 6, -7, 7, 8, 9, 10, 11};
    std::vector<Pattern> patterns;
    for (int entry : order) {
        int format = entry < 0 ? -entry : entry;
        std::string pattern;
        patternOf(format, locale.get(), pattern);
        patterns.push_back({entry < 0 ? withTwoDigitYears(pattern) : pattern, format == 0 ? Zone::utc : Zone::local});
    }
    return makeFromPatterns(str, patterns, locale.get());
}
