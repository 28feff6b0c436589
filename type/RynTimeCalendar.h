// Private to the time type: conversions between times and calendar fields that are safe for any double
// and any component, and use per-call storage only.
#pragma once

#include <time.h>

#include <cstdint>
#include <memory>
#include <string>

#include "RynTextLocale.h"

namespace ryn::time {

/// Seconds between 1970-01-01 and 2001-01-01, UTC.
constexpr double unixToReferenceSeconds = 978307200;

/// The whole Unix second that `time` falls in (rounded toward minus infinity, so that the fraction is
/// always a positive part of the second); false for NaN, infinities and times too far out to convert.
bool toUnixSeconds(double time, time_t &seconds);

/// Local and UTC calendar fields of a Unix second; false when the C library can't represent them.
bool localFields(time_t seconds, struct tm &fields);
bool utcFields(time_t seconds, struct tm &fields);

/// Converts local calendar fields (normalising them in place) to Unix seconds; false when the C library
/// can't, which a result of -1 alone doesn't tell.
bool localSecondsOf(struct tm &fields, time_t &seconds);

/// The Unix seconds of a local date and time counted on the proleptic Gregorian calendar, with the UTC
/// offset in force now. For years the C library can't convert; any component may be out of its range.
double secondsByFormula(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute);

/// The process's current locale for dates and times, from its locale environment.
std::string currentTimeLocaleIdentifier();

/// Loads a C locale for dates and times: `identifier` as it is, else with ".UTF-8" added, else "C" (logged
/// as a warning once per process).
class TimeLocale {
public:
    explicit TimeLocale(const char *identifier);
    locale_t get() const { return locale_->get(); }
    std::string name() const { return locale_->name(); }

private:
    std::unique_ptr<ryn::text::CLocale> locale_;
};

/// The strftime/strptime pattern of format number `format` (0 to 11) in `locale`; false for other numbers.
bool patternOf(int format, locale_t locale, std::string &pattern);

}  // namespace ryn::time
