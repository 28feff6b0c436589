#include "RynTimeCalendar.h"

#include <langinfo.h>

#include <atomic>
#include <cmath>
#include <cstring>

#include "RynLog.h"

namespace ryn::time {

namespace {

using Wide = __int128;

Wide floorDivide(Wide a, Wide b) {
    Wide quotient = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? quotient - 1 : quotient;
}

/// Leap years before `year` counted from a fixed origin; differences of it count leap years between years.
Wide leapYearsBefore(Wide year) {
    return floorDivide(year - 1, 4) - floorDivide(year - 1, 100) + floorDivide(year - 1, 400);
}

bool isLeap(Wide year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

long currentUtcOffset() {
    time_t now = ::time(nullptr);
    struct tm fields;
    return localtime_r(&now, &fields) ? fields.tm_gmtoff : 0;
}

// Set once the "couldn't load a locale" warning has been logged; the warning is logged at most once.
std::atomic<bool> localeWarningLogged{false};

}  // namespace

bool toUnixSeconds(double time, time_t &seconds) {
    double unix = std::floor(time + unixToReferenceSeconds);
    // Far past any calendar the C library keeps (and any time_t), so never converted.
    if (!(std::fabs(unix) < 1e17)) return false;
    seconds = static_cast<time_t>(unix);
    return true;
}

bool localFields(time_t seconds, struct tm &fields) {
    return localtime_r(&seconds, &fields) != nullptr;
}

bool utcFields(time_t seconds, struct tm &fields) {
    return gmtime_r(&seconds, &fields) != nullptr;
}

bool localSecondsOf(struct tm &fields, time_t &seconds) {
    struct tm converted = fields;
    seconds = mktime(&converted);
    if (seconds == static_cast<time_t>(-1)) {
        // -1 is also the instant 1969-12-31 23:59:59 UTC: it is a success when it reads back as the fields.
        struct tm check;
        if (!localtime_r(&seconds, &check) || check.tm_year != converted.tm_year ||
            check.tm_yday != converted.tm_yday || check.tm_hour != converted.tm_hour ||
            check.tm_min != converted.tm_min || check.tm_sec != converted.tm_sec)
            return false;
    }
    fields = converted;
    return true;
}

double secondsByFormula(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute) {
    // The month table has twelve entries: months outside 1..12 move the year first.
    static constexpr int daysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    Wide monthIndex = static_cast<Wide>(month) - 1;
    Wide fullYear = static_cast<Wide>(year) + floorDivide(monthIndex, 12);
    monthIndex -= floorDivide(monthIndex, 12) * 12;

    Wide dayOfYear = daysBeforeMonth[static_cast<int>(monthIndex)] + static_cast<Wide>(day);
    Wide leapDays = leapYearsBefore(1970) - leapYearsBefore(fullYear);
    // The table counts a 28-day February; months after it in a leap year start a day later. (Days past the
    // end of a month are a plain count and need no such correction: February 29 is day 60 as it is.)
    if (isLeap(fullYear) && monthIndex > 1) leapDays -= 1;
    Wide days = (fullYear - 1970) * 365 + dayOfYear - 1 - leapDays;
    Wide seconds = days * 86400 + static_cast<Wide>(hour) * 3600 + static_cast<Wide>(minute) * 60;
    return static_cast<double>(seconds) - static_cast<double>(currentUtcOffset());
}

std::string currentTimeLocaleIdentifier() {
    return ryn::text::environmentLocaleIdentifier(LC_TIME);
}

TimeLocale::TimeLocale(const char *identifier) : locale_(std::make_unique<ryn::text::CLocale>(identifier)) {
    if (locale_->isLoaded()) return;
    if (identifier && !strchr(identifier, '.')) {
        locale_ = std::make_unique<ryn::text::CLocale>((std::string(identifier) + ".UTF-8").c_str());
        if (locale_->isLoaded()) return;
    }
    if (!localeWarningLogged.exchange(true))
        RynLog("RynTime", __LINE__, __func__, "Warning: Couldn't load the locale \"%s\"; using C instead.",
               ryn::text::isPlainLocaleName(identifier) ? identifier : "(not a locale name)");
    locale_ = std::make_unique<ryn::text::CLocale>("C");
}

bool patternOf(int format, locale_t locale, std::string &pattern) {
    std::string date = nl_langinfo_l(D_FMT, locale);
    std::string time = nl_langinfo_l(T_FMT, locale);
    std::string time12 = nl_langinfo_l(T_FMT_AMPM, locale);
    switch (format) {
        case 0:
            pattern = "%Y-%m-%d %H:%M:%SZ";
            return true;
        case 1:
            pattern = date + " " + time12;
            return true;
        case 2:
            pattern = date + " " + time;
            return true;
        case 3:
            pattern = "%b %e, %Y " + time12;
            return true;
        case 4:
            pattern = "%b %e, %Y " + time;
            return true;
        case 5:
            pattern = "%A, %B %e, %Y " + time12;
            return true;
        case 6:
            pattern = "%A, %B %e, %Y " + time;
            return true;
        case 7:
            pattern = date;
            return true;
        case 8:
            pattern = "%b %e, %Y";
            return true;
        case 9:
            pattern = "%A, %B %e, %Y";
            return true;
        case 10:
            pattern = time12;
            return true;
        case 11:
            pattern = time;
            return true;
        default:
            return false;
    }
}

}  // namespace ryn::time
