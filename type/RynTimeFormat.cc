// Writing times as text in a locale's formats.
#include <time.h>

#include <mutex>
#include <string>

#include "RynLog.h"
#include "RynText.h"
#include "RynTime.h"
#include "RynTimeCalendar.h"

using namespace ryn::time;

namespace {

// Guards the one-time log of the locale in use.
std::once_flag localeLogged;

}  // namespace

// The locale is loaded again on every call, falling back as TimeLocale does; only the first call
// in the process logs the requested and loaded names.
RynText RynTime_formatWithLocale(RynTime time, int format, RynText localeIdentifier) {
    TimeLocale locale(localeIdentifier);
    std::call_once(localeLogged, [&] {
        RynLog("RynTime", __LINE__, __func__, "macOS Locale: %s",
               ryn::text::isPlainLocaleName(localeIdentifier) ? localeIdentifier : "(not a locale name)");
        RynLog("RynTime", __LINE__, __func__, "    C Locale: %s", locale.name().c_str());
    });

    std::string pattern;
    if (!patternOf(format, locale.get(), pattern)) return nullptr;
    time_t seconds;
    struct tm fields;
    if (!toUnixSeconds(time, seconds)) return nullptr;
    // Format 0's pattern ends in a literal Z, so it alone is filled from UTC fields; every other
    // format uses local fields.
    if (!(format == 0 ? utcFields(seconds, fields) : localFields(seconds, fields))) return nullptr;

    char buffer[1024];
    // strftime_l returns 0 when the result doesn't fit the 1024 bytes, so an overlong result
    // becomes an empty text.
    size_t length = strftime_l(buffer, sizeof buffer, pattern.c_str(), &fields, locale.get());
    return RynText_makeWithMaxLength(buffer, length);
}

RynText RynTime_format(RynTime time, int format) {
    // The locale is the process's LC_TIME setting from its environment.
    return RynTime_formatWithLocale(time, format, currentTimeLocaleIdentifier().c_str());
}
