// The time type's JSON, string and summary forms, calendar components, construction and comparisons.
#include "RynTime.h"

#include <sys/time.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "RynList_RynTime.h"
#include "RynTimeCalendar.h"

using namespace ryn::time;

// The text is a JSON object with the module's title, description, keywords, version and the
// modules it depends on.
extern "C" const char *const RynTime__moduleDetails =
    "{ \"title\" : \"Date-Time\", \"description\" : \"A date and time.\", \"keywords\" : [ ], "
    "\"version\" : \"1.0.0\", \"dependencies\" : [ \"RynText\", \"RynTimeUnit\", \"RynList_RynTime\" ] }";

namespace {

// 978307200 seconds is exactly 11323 such days, so a time of day taken from a time here is also
// its UTC clock time, not local time.
constexpr double secondsPerDay = 86400;

// Guards each component that RynTime_make narrows into an int field of struct tm.
bool fitsInt(int64_t value) {
    return value >= INT_MIN && value <= INT_MAX;
}

/// The time of day in [0, 86400), whatever the sign of the time.
double timeOfDay(RynTime time) {
    // Example: -3600 has fmod -3600, moved up to 82800 (23:00 of the day before).
    double day = std::fmod(time, secondsPerDay);
    return day < 0 ? day + secondsPerDay : day;
}

/// Calls `visit` with each time of a list, in order; stops and returns false when `visit` does.
template <typename Visit>
bool everyTime(RynList_RynTime times, Visit visit) {
    uint64_t count = RynListGetCount_RynTime(times);
    const RynTime *data = RynListGetData_RynTime(times);
    for (uint64_t i = 0; i < count; ++i)
        if (!visit(data[i])) return false;
    return true;
}

}  // namespace

RynTime RynTime_makeFromJson(struct json_object *js) {
    // A failed parse in RynTime_makeFromString also lands here as null, so unreadable text becomes
    // time 0.
    return js ? json_object_get_double(js) : 0;
}

struct json_object *RynTime_getJson(RynTime value) {
    return json_object_new_double(value);
}

char *RynTime_getSummary(RynTime value) {
    int64_t year, month, day, hour, minute;
    double second;
    // Both results are heap blocks, so the caller frees either one the same way.
    if (!RynTime_getComponents(value, &year, nullptr, &month, &day, nullptr, nullptr, &hour, &minute, &second))
        return strdup("Unknown");
    return RynText_format("%04lld-%02lld-%02lld %02lld:%02lld:%05.02f", static_cast<long long>(year),
                          static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(hour),
                          static_cast<long long>(minute), second);
}

RynTime RynTime_makeFromString(const char *str) {
    struct json_object *js = str ? json_tokener_parse(str) : nullptr;
    RynTime value = RynTime_makeFromJson(js);
    json_object_put(js);
    return value;
}

char *RynTime_getString(RynTime value) {
    struct json_object *js = RynTime_getJson(value);
    // The string belongs to js and goes away with json_object_put, so it is copied first.
    char *text = strdup(json_object_to_json_string_ext(js, JSON_C_TO_STRING_PLAIN));
    json_object_put(js);
    return text;
}

void RynTime_retain(RynTime) {}
void RynTime_release(RynTime) {}

bool RynTime_getComponents(RynTime time, int64_t *year, int64_t *dayOfYear, int64_t *month, int64_t *dayOfMonth,
                           int64_t *week, int64_t *dayOfWeek, int64_t *hour, int64_t *minute, double *second) {
    time_t seconds;
    struct tm fields;
    // The fields come from the floored Unix second; any fraction reaches the caller only through
    // `second`.
    if (!toUnixSeconds(time, seconds) || !localFields(seconds, fields)) return false;
    if (year) *year = static_cast<int64_t>(fields.tm_year) + 1900;
    if (dayOfYear) *dayOfYear = fields.tm_yday + 1;
    if (month) *month = fields.tm_mon + 1;
    if (dayOfMonth) *dayOfMonth = fields.tm_mday;
    if (week) {
        // Zeroed so that atoi reads 0 if strftime writes nothing; %V is the ISO 8601 week number,
        // 01 to 53.
        char isoWeek[8] = {};
        strftime(isoWeek, sizeof isoWeek, "%V", &fields);
        *week = atoi(isoWeek);
    }
    if (dayOfWeek) *dayOfWeek = fields.tm_wday;
    if (hour) *hour = fields.tm_hour;
    if (minute) *minute = fields.tm_min;
    // 978307200 is 60 × 16305120, so the remainder on the 2001 scale is the second within the
    // minute; a negative time is moved into [0, 60), so -0.5 gives 59.5.
    if (second) *second = time >= 0 ? std::fmod(time, 60) : std::fmod(60 + std::fmod(time, 60), 60);
    return true;
}

RynTime RynTime_make(int64_t year, int64_t month, int64_t dayOfMonth, int64_t hour, int64_t minute, double second) {
    double unixSeconds;
    struct tm fields = {};
    time_t converted;
    // These bounds keep year - 1900 and month - 1 inside int before the casts below.
    bool fits = year >= static_cast<int64_t>(INT_MIN) + 1900 && year <= static_cast<int64_t>(INT_MAX) + 1900 &&
                month > INT_MIN && fitsInt(month) && fitsInt(dayOfMonth) && fitsInt(hour) && fitsInt(minute);
    if (fits) {
        fields.tm_year = static_cast<int>(year - 1900);
        fields.tm_mon = static_cast<int>(month - 1);
        fields.tm_mday = static_cast<int>(dayOfMonth);
        fields.tm_hour = static_cast<int>(hour);
        fields.tm_min = static_cast<int>(minute);
        // The fractional second is added after conversion rather than here, and tm_isdst -1 lets
        // mktime decide whether daylight saving applies.
        fields.tm_sec = 0;
        fields.tm_isdst = -1;
    }
    // Components too large for int, or a date mktime can't convert, go to the formula, which uses
    // today's UTC offset instead.
    if (fits && localSecondsOf(fields, converted))
        unixSeconds = static_cast<double>(converted);
    else
        unixSeconds = secondsByFormula(year, month, dayOfMonth, hour, minute);
    // Example in a zone at UTC: 2001-01-01 00:00 converts to 978307200, which gives 0 plus
    // `second`.
    return unixSeconds - unixToReferenceSeconds + second;
}

bool RynTime_isLeapYear(int64_t year) {
    // C++ gives a remainder of 0 for negative multiples too, so negative years follow the same
    // rule: -400 is leap and -100 is not.
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

RynTime RynTime_getCurrent(void) {
    struct timeval now;
    gettimeofday(&now, nullptr);
    // tv_usec counts microseconds and is added as the fraction of the second.
    return static_cast<double>(now.tv_sec) - unixToReferenceSeconds + now.tv_usec / 1e6;
}

bool RynTime_areEqual(RynTime value1, RynTime value2) {
    return value1 == value2;
}

bool RynTime_isLessThan(RynTime value1, RynTime value2) {
    return value1 < value2;
}

bool RynTime_areEqualWithinTolerance(RynList_RynTime times, double tolerance, RynTimeUnit toleranceUnit) {
    // An empty list leaves earliest infinite, the second pass visits nothing, and the result is
    // true.
    double earliest = std::numeric_limits<double>::infinity();
    if (!everyTime(times, [&](RynTime t) {
            earliest = std::fmin(earliest, t);
            // fmin skips a NaN, so the NaN is caught by this return instead.
            return !std::isnan(t);
        }))
        return false;
    // Example: tolerance 2 with a unit of 60 seconds gives a span of 120, so 10, 100 and 130 pass
    // (130 - 10 = 120) and 131 would not.
    double span = tolerance * static_cast<double>(RynTimeUnit_getSeconds(toleranceUnit));
    return everyTime(times, [&](RynTime t) { return std::fabs(t - earliest) <= span; });
}

RynTime RynTime_removeDate(RynTime time) {
    // fmod keeps the sign: -3600 gives -3600 here, where timeOfDay would give 82800.
    return std::fmod(time, secondsPerDay);
}

bool RynTime_areTimesOfDayEqualWithinTolerance(RynList_RynTime times, double tolerance, RynTimeUnit toleranceUnit) {
    // Times of day are taken in [0, 86400) whatever the sign of the time, so that a time before 2001 and one
    // after it at the same clock time are the same time of day.
    double earliest = std::numeric_limits<double>::infinity();
    if (!everyTime(times, [&](RynTime t) {
            earliest = std::fmin(earliest, timeOfDay(t));
            return !std::isnan(t);
        }))
        return false;
    double span = tolerance * static_cast<double>(RynTimeUnit_getSeconds(toleranceUnit));
    return everyTime(times, [&](RynTime t) {
        double day = timeOfDay(t);
        // earliest is the smallest time of day, so only the wrap downward across midnight needs
        // testing: 60 (00:01) and 86340 (23:59) are 86280 apart directly but 120 apart across
        // midnight.
        return std::fabs(day - earliest) <= span || std::fabs(day - secondsPerDay - earliest) <= span;
    });
}

bool RynTime_isTimeOfDayLessThan(RynTime a, RynTime b, RynTime startOfDay) {
    double start = timeOfDay(startOfDay);
    // Each time of day is shifted so that startOfDay becomes 0. With a start of 21600 (06:00),
    // 03:00 maps to 75600 and 07:00 to 3600, so 07:00 comes first.
    return std::fmod(secondsPerDay + timeOfDay(a) - start, secondsPerDay) <
           std::fmod(secondsPerDay + timeOfDay(b) - start, secondsPerDay);
}
