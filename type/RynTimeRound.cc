// Rounding times to calendar units.
#include <cmath>

#include "RynTime.h"

namespace {

/// A time's local calendar components, the ones rounding looks at.
struct Components {
    int64_t year, month, day, dayOfWeek, hour, minute;
    double second;
};

/// Whether any component below the day is past its first value.
bool isPastMidnight(const Components &c) {
    // The second counts even as a fraction, so 00:00:00.5 is past midnight.
    return c.hour > 0 || c.minute > 0 || c.second > 0;
}

// Example for decades with year 2024: start 2020, remainder 4; down gives 2020, up gives 2030
// since pastStart holds, and nearest gives 2020 since 4 is not above 5. 2026 would round to 2030.
RynTime roundToYears(const Components &c, int64_t years, int method) {
    int64_t start = c.year / years * years;
    int64_t remainder = c.year % years;
    bool pastStart = remainder > 0 || c.month > 1 || c.day > 1 || isPastMidnight(c);
    bool later = method == RynTime_RoundNearest ? remainder > years / 2 : pastStart;
    return RynTime_make(method == RynTime_RoundDown || !later ? start : start + years, 1, 1, 0, 0, 0);
}

}  // namespace

RynTime RynTime_round(RynTime time, RynTimeUnit unit, int roundingMethod) {
    // Unknown methods return the time unchanged.
    if (roundingMethod < RynTime_RoundNearest || roundingMethod > RynTime_RoundUp) return time;
    if (unit == RynTimeUnit_Second) {
        // Whole seconds on the 2001 scale are whole Unix seconds, so seconds are rounded on the
        // value directly, without calendar components.
        if (roundingMethod == RynTime_RoundNearest) return std::round(time);
        return roundingMethod == RynTime_RoundDown ? std::floor(time) : std::ceil(time);
    }

    Components c;
    if (!RynTime_getComponents(time, &c.year, nullptr, &c.month, &c.day, nullptr, &c.dayOfWeek, &c.hour, &c.minute,
                               &c.second))
        return NAN;
    const bool nearest = roundingMethod == RynTime_RoundNearest, up = roundingMethod == RynTime_RoundUp;

    switch (unit) {
        case RynTimeUnit_Millennium:
            return roundToYears(c, 1000, roundingMethod);
        case RynTimeUnit_Century:
            return roundToYears(c, 100, roundingMethod);
        case RynTimeUnit_Decade:
            return roundToYears(c, 10, roundingMethod);
        case RynTimeUnit_Year: {
            bool later = nearest ? c.month > 6 : up && (c.month > 1 || c.day > 1 || isPastMidnight(c));
            return RynTime_make(c.year + (later ? 1 : 0), 1, 1, 0, 0, 0);
        }
        case RynTimeUnit_Quarter: {
            // Example: month 5 gives first 4; nearest moves later only in the quarter's last
            // month, 6, to month 7.
            int64_t first = (c.month - 1) / 3 * 3 + 1;
            bool later = nearest ? c.month == first + 2 : up && (c.month > first || c.day > 1 || isPastMidnight(c));
            return RynTime_make(c.year, first + (later ? 3 : 0), 1, 0, 0, 0);
        }
        case RynTimeUnit_Month: {
            bool later = nearest ? c.day > 15 : up && (c.day > 1 || isPastMidnight(c));
            // Month 13 or a day past the month's end are left for RynTime_make to normalise into
            // the next year or month.
            return RynTime_make(c.year, c.month + (later ? 1 : 0), 1, 0, 0, 0);
        }
        case RynTimeUnit_WeekSunday: {
            int64_t w = c.dayOfWeek;
            // dayOfWeek 0 is Sunday. On Wednesday the 10th (w 3), previous is 7 and next is 14;
            // nearest picks 7 because w < 4. Day 0 or below is normalised into the previous month.
            int64_t previous = c.day - w, next = c.day + 7 - w;
            int64_t day = nearest ? (w < 4 ? previous : next)
                          : up    ? (w > 0 || isPastMidnight(c) ? next : c.day)
                                  : previous;
            return RynTime_make(c.year, c.month, day, 0, 0, 0);
        }
        case RynTimeUnit_WeekMonday: {
            // Sunday is moved to 7 so that Monday (1) starts the week: on Monday previous equals
            // the day itself.
            int64_t w = c.dayOfWeek == 0 ? 7 : c.dayOfWeek;
            int64_t previous = c.day - w + 1, next = c.day + 8 - w;
            int64_t day = nearest ? (w < 5 ? previous : next)
                          : up    ? (w - 1 > 0 || isPastMidnight(c) ? next : c.day)
                                  : previous;
            return RynTime_make(c.year, c.month, day, 0, 0, 0);
        }
        case RynTimeUnit_Day: {
            bool later = nearest ? c.hour > 12 : up && isPastMidnight(c);
            return RynTime_make(c.year, c.month, c.day + (later ? 1 : 0), 0, 0, 0);
        }
        case RynTimeUnit_Hour: {
            bool later = nearest ? c.minute > 30 : up && (c.minute > 0 || c.second > 0);
            return RynTime_make(c.year, c.month, c.day, c.hour + (later ? 1 : 0), 0, 0);
        }
        case RynTimeUnit_HalfHour:
        case RynTimeUnit_QuarterHour: {
            int64_t minutes = unit == RynTimeUnit_HalfHour ? 30 : 15;
            int64_t threshold = unit == RynTimeUnit_HalfHour ? 15 : 7;
            int64_t start = c.minute / minutes * minutes, remainder = c.minute % minutes;
            // Example for quarter hours with minute 52: start 45 and remainder 7. Nearest needs
            // more than 7, so 52 rounds down to 45 and 53 rounds up to 60, which RynTime_make
            // carries into the next hour.
            bool later = nearest ? remainder > threshold : up && (remainder > 0 || c.second > 0);
            return RynTime_make(c.year, c.month, c.day, c.hour, start + (later ? minutes : 0), 0);
        }
        case RynTimeUnit_Minute: {
            bool later = nearest ? c.second > 30 : up && c.second > 0;
            return RynTime_make(c.year, c.month, c.day, c.hour, c.minute + (later ? 1 : 0), 0);
        }
        default:
            // Any other unit returns the time unchanged.
            return time;
    }
}
