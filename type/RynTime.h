/**
 * RynTime: an instant, as seconds (fractions allowed) since 2001-01-01 00:00:00 UTC; NaN is "no valid
 * time". A plain value: retain and release do nothing.
 *
 * Calendar components are in the process's local time zone. Every function is reentrant: conversions use
 * per-call storage only. Locale-dependent parsing and formatting install their locale for the calling
 * thread alone and put the thread's previous locale back.
 */
#pragma once

#include <json-c/json.h>
#include <stdbool.h>
#include <stdint.h>

#include "RynList.h"
#include "RynText.h"
#include "RynTimeUnit.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef double RynTime;

RYN_LIST_HANDLE(RynTime)

extern const char *const RynTime__moduleDetails;

/// Rounding methods of RynTime_round.
enum { RynTime_RoundNearest = 0, RynTime_RoundDown = 1, RynTime_RoundUp = 2 };

/// The JSON number as seconds; null gives 0, other kinds json-c's reading of them as a double.
RynTime RynTime_makeFromJson(struct json_object *js);
/// Returns a new JSON number that the caller puts.
struct json_object *RynTime_getJson(RynTime value);
/// Returns "YYYY-MM-DD hh:mm:ss.ss" in local time, or "Unknown", as a new block that the caller frees.
char *RynTime_getSummary(RynTime value);
RynTime RynTime_makeFromString(const char *str);
/// Returns a new block that the caller frees.
char *RynTime_getString(RynTime value);
void RynTime_retain(RynTime value);
void RynTime_release(RynTime value);

/// Splits the time into local calendar components; each output may be null. False when the time has none
/// (NaN, or too far from now for the C library).
bool RynTime_getComponents(RynTime time, int64_t *year, int64_t *dayOfYear, int64_t *month, int64_t *dayOfMonth,
                           int64_t *week, int64_t *dayOfWeek, int64_t *hour, int64_t *minute, double *second);
/// The instant of the local calendar components, normalised (day 0 is the last of the previous month).
RynTime RynTime_make(int64_t year, int64_t month, int64_t dayOfMonth, int64_t hour, int64_t minute, double second);
bool RynTime_isLeapYear(int64_t year);
/// Now, to the microsecond.
RynTime RynTime_getCurrent(void);

/// The time of the text, or NaN when the text has none of the forms.
RynTime RynTime_makeFromRFC822(const char *rfc822);
RynTime RynTime_makeFromISO8601(const char *iso8601);
RynTime RynTime_makeFromUnknownFormat(const char *str);

/// The time rounded to `unit` by `roundingMethod` (RynTime_RoundNearest, _RoundDown, _RoundUp).
RynTime RynTime_round(RynTime time, RynTimeUnit unit, int roundingMethod);

/// Returns a new registered text of the time in format `format` (0 to 11) in the current locale, or null.
RynText RynTime_format(RynTime time, int format);
/// As RynTime_format in the locale `localeIdentifier` ("de_DE", "fr_FR.UTF-8", ...).
RynText RynTime_formatWithLocale(RynTime time, int format, RynText localeIdentifier);

bool RynTime_areEqual(RynTime value1, RynTime value2);
bool RynTime_isLessThan(RynTime value1, RynTime value2);
/// Whether every time of the list is within tolerance x the unit's seconds of the earliest; false with a NaN.
bool RynTime_areEqualWithinTolerance(RynList_RynTime times, double tolerance, RynTimeUnit toleranceUnit);
/// The seconds since midnight UTC, with the time's sign (times before 2001 give a negative value).
RynTime RynTime_removeDate(RynTime time);
/// As RynTime_areEqualWithinTolerance over the times of day, closing the gap across midnight.
bool RynTime_areTimesOfDayEqualWithinTolerance(RynList_RynTime times, double tolerance, RynTimeUnit toleranceUnit);
/// Whether a's time of day comes before b's in a day that starts at startOfDay's time of day.
bool RynTime_isTimeOfDayLessThan(RynTime a, RynTime b, RynTime startOfDay);

#ifdef __cplusplus
}
#endif
