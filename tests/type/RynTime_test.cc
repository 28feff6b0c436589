// The time type: components, construction (with the fallback past the C library's years), JSON and
// summary forms, and the comparisons of lists and times of day.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "RynList_RynTime.h"
#include "RynTime.h"
#include "RynTimeCalendar.h"
#include "RynTimeTestSupport.h"

using ryn::test::ScopedTimeZone;
using ryn::test::takeText;

namespace {

// dayOfYear starts at 1, and dayOfWeek counts from Sunday as 0. week is the ISO week: 2000-12-31,
// a Sunday, is week 52, and 1969-12-31, a Wednesday, is week 1 of 1970.
struct Components {
    int64_t year, dayOfYear, month, day, week, dayOfWeek, hour, minute;
    double second;
    // Exact comparison, including the fractional second; every case uses binary-exact fractions
    // such as 0.5 and 0.75.
    bool operator==(const Components &o) const {
        return year == o.year && dayOfYear == o.dayOfYear && month == o.month && day == o.day && week == o.week &&
               dayOfWeek == o.dayOfWeek && hour == o.hour && minute == o.minute && second == o.second;
    }
};

std::ostream &operator<<(std::ostream &os, const Components &c) {
    return os << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":" << c.second
              << " (yday " << c.dayOfYear << ", week " << c.week << ", wday " << c.dayOfWeek << ")";
}

// A false return fails the test, but the zero-filled components are still returned, so the
// comparison that follows reports the mismatch too.
Components componentsOf(RynTime time) {
    Components c{};
    EXPECT_TRUE(RynTime_getComponents(time, &c.year, &c.dayOfYear, &c.month, &c.day, &c.week, &c.dayOfWeek, &c.hour,
                                      &c.minute, &c.second));
    return c;
}

// Time 0 is 2001-01-01 00:00 UTC, which in New York is 19:00 on 2000-12-31. A quarter second
// before 0 is 23:59:59.75 on the last day of 2000.
TEST(TimeComponents, SplitInTheLocalZone) {
    struct Case {
        const char *zone;
        RynTime time;
        Components expected;
    } cases[] = {
        {ryn::test::utcZone, 0, {2001, 1, 1, 1, 1, 1, 0, 0, 0}},
        {ryn::test::utcZone, 0.5, {2001, 1, 1, 1, 1, 1, 0, 0, 0.5}},
        {ryn::test::utcZone, -0.25, {2000, 366, 12, 31, 52, 0, 23, 59, 59.75}},
        {ryn::test::newYorkZone, 0, {2000, 366, 12, 31, 52, 0, 19, 0, 0}},
        // 1969-12-31 23:59:59.5 UTC: before 1970 the fraction still belongs to the second it is in.
        {ryn::test::utcZone, -978307200.5, {1969, 365, 12, 31, 1, 3, 23, 59, 59.5}},
        // 2020-05-20 13:45:10 EDT (a Wednesday, ISO week 21).
        {ryn::test::newYorkZone, 611689510, {2020, 141, 5, 20, 21, 3, 13, 45, 10}},
    };
    for (const Case &c : cases) {
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(componentsOf(c.time), c.expected) << c.zone << " " << c.time;
    }
}

// Any output pointer may be null; only the year is asked for here.
TEST(TimeComponents, OutputsAreOptionalAndBadTimesHaveNone) {
    ScopedTimeZone zone(ryn::test::utcZone);
    int64_t year = 0;
    EXPECT_TRUE(
        RynTime_getComponents(0, &year, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(year, 2001);
    // 1e17 seconds is about 3.2 billion years, more than the roughly 2.1 billion years an int can
    // count past 1900. It is rejected like NaN and the infinities.
    for (double bad : {double(NAN), double(INFINITY), -double(INFINITY), 1e300, -1e300, 1e17})
        EXPECT_FALSE(
            RynTime_getComponents(bad, &year, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
            << bad;
}

// Out-of-range components roll over. Day 0 of January 2001 is 2000-12-31, so the result is -86400
// + 0.5. Month 13 of 2000 and minute 60 of 23:00 on 2000-12-31 both land on time 0. New York
// midnight is 05:00 UTC in January and 04:00 in July, 181 days (15638400 s) later.
TEST(TimeMake, NormalisesComponentsAsLocalTime) {
    struct Case {
        const char *zone;
        int64_t year, month, day, hour, minute;
        double second;
        RynTime expected;
    } cases[] = {
        {ryn::test::utcZone, 2001, 1, 1, 0, 0, 0.5, 0.5},
        {ryn::test::utcZone, 2001, 1, 0, 0, 0, 0.5, -86400 + 0.5},
        {ryn::test::utcZone, 2000, 13, 1, 0, 0, 0, 0},
        {ryn::test::utcZone, 2000, 12, 31, 23, 60, 0, 0},
        {ryn::test::utcZone, 2001, 1, 1, 0, 0, 90, 90},
        {ryn::test::newYorkZone, 2001, 1, 1, 0, 0, 0, 5 * 3600},
        {ryn::test::newYorkZone, 2001, 7, 1, 0, 0, 0, 15638400 + 4 * 3600},  // daylight saving time
        {ryn::test::utcZone, 1900, 3, 1, 0, 0, 0, -3182198400.0},
    };
    for (const Case &c : cases) {
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(RynTime_make(c.year, c.month, c.day, c.hour, c.minute, c.second), c.expected)
            << c.zone << " " << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute;
    }
}

// The proleptic formula that stands in for the C library agrees with it wherever both work.
TEST(TimeMake, FormulaAgreesWithTheCLibrary) {
    // The 2448 combinations include year 0, negative years, and months, days and minutes that must
    // roll over. timegm counts from 1970, so the formula's results are Unix seconds in UTC. ASSERT
    // stops at the first disagreement instead of reporting thousands.
    ScopedTimeZone zone(ryn::test::utcZone);
    for (int64_t year : {-4713, -1, 0, 1, 4, 100, 1582, 1600, 1899, 1900, 1969, 1970, 1971, 2000, 2024, 2100, 9999})
        for (int64_t month : {-11, 0, 1, 2, 3, 12, 13, 25})
            for (int64_t day : {0, 1, 28, 29, 31, 400})
                for (auto [hour, minute] : {std::pair<int64_t, int64_t>{0, 0}, {23, 59}, {-5, 130}}) {
                    struct tm fields = {};
                    fields.tm_year = static_cast<int>(year - 1900);
                    fields.tm_mon = static_cast<int>(month - 1);
                    fields.tm_mday = static_cast<int>(day);
                    fields.tm_hour = static_cast<int>(hour);
                    fields.tm_min = static_cast<int>(minute);
                    double expected = static_cast<double>(timegm(&fields));
                    ASSERT_EQ(ryn::time::secondsByFormula(year, month, day, hour, minute), expected)
                        << year << "-" << month << "-" << day << " " << hour << ":" << minute;
                }
}

TEST(TimeMake, FallsBackToTheFormulaForYearsTheCLibraryCantHold) {
    ScopedTimeZone zone(ryn::test::utcZone);
    // Years whose tm_year doesn't fit an int: the C library can't convert them.
    int64_t far = static_cast<int64_t>(INT_MAX) + 1900 + 5;
    RynTime a = RynTime_make(far, 3, 1, 0, 0, 0);
    RynTime b = RynTime_make(far + 400, 3, 1, 0, 0, 0);
    ASSERT_TRUE(std::isfinite(a));
    // 400 Gregorian years are 146097 days; at this size a double keeps the seconds to within 16.
    EXPECT_NEAR(b - a, 146097.0 * 86400, 64);
    // Subtracting 978307200 turns the formula's 1970-based seconds into a RynTime, which counts
    // from 2001.
    EXPECT_NEAR(a, ryn::time::secondsByFormula(far, 3, 1, 0, 0) - 978307200, 64);
    EXPECT_LT(RynTime_make(-far, 1, 1, 0, 0, 0), -6e16);

    // Components beyond an int are no reason to fail either.
    EXPECT_EQ(RynTime_make(2001, 1, 1, 0, static_cast<int64_t>(INT_MAX) + 1, 0),
              (static_cast<double>(INT_MAX) + 1) * 60);
    // Even extreme int64 components in mixed signs give a finite time.
    EXPECT_TRUE(std::isfinite(RynTime_make(INT64_MAX, INT64_MIN, INT64_MAX, INT64_MIN, INT64_MAX, 0)));
}

// The offset is read from Berlin's current rule, so it is +3600 or +7200 depending on the season.
// The formula under Berlin must equal its UTC result minus that offset. tm_gmtoff counts seconds
// east of UTC.
TEST(TimeMake, FallbackSubtractsTheCurrentUtcOffset) {
    ScopedTimeZone zone(ryn::test::berlinZone);
    int64_t far = static_cast<int64_t>(INT_MAX) + 1900 + 1;
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    ScopedTimeZone utc(ryn::test::utcZone);
    double inUtc = ryn::time::secondsByFormula(far, 1, 1, 0, 0);
    ScopedTimeZone berlin(ryn::test::berlinZone);
    EXPECT_EQ(ryn::time::secondsByFormula(far, 1, 1, 0, 0), inUtc - static_cast<double>(local.tm_gmtoff));
}

// A year is leap if divisible by 4, except centuries not divisible by 400. Year 0 and -4 are leap,
// -100 isn't, and the rule runs back past year 1 unchanged.
TEST(TimeLeapYears, FollowTheGregorianRule) {
    struct Case {
        int64_t year;
        bool leap;
    } cases[] = {{1900, false}, {2000, true}, {2023, false}, {2024, true}, {0, true}, {-4, true}, {-100, false}};
    for (const Case &c : cases)
        EXPECT_EQ(RynTime_isLeapYear(c.year), c.leap) << c.year;
}

// The summary shows seconds to two decimals, and NaN is "Unknown". The string form reads back
// exactly, and its buffer is released with free. A quoted number is also read. Null, invalid JSON,
// a null pointer and an array each give 0.
TEST(TimeForms, SummaryJsonAndString) {
    ScopedTimeZone zone(ryn::test::utcZone);
    EXPECT_EQ(takeText(RynTime_getSummary(NAN)), "Unknown");
    EXPECT_EQ(takeText(RynTime_getSummary(0.5)), "2001-01-01 00:00:00.50");
    EXPECT_EQ(takeText(RynTime_getSummary(-0.25)), "2000-12-31 23:59:59.75");

    for (double time : {0.0, 0.5, -123456.75, 611689510.0}) {
        char *string = RynTime_getString(time);
        EXPECT_EQ(RynTime_makeFromString(string), time) << string;
        free(string);
    }
    EXPECT_EQ(RynTime_makeFromString("null"), 0);
    EXPECT_EQ(RynTime_makeFromString("\"12.5\""), 12.5);
    EXPECT_EQ(RynTime_makeFromString("not json"), 0);
    EXPECT_EQ(RynTime_makeFromString(nullptr), 0);
    EXPECT_EQ(RynTime_makeFromString("[1]"), 0);
}

// Equality is exact, so a difference of 1e-7 counts and NaN never equals itself. isLessThan is
// strict.
TEST(TimeComparisons, EqualityAndOrder) {
    EXPECT_TRUE(RynTime_areEqual(1.5, 1.5));
    EXPECT_FALSE(RynTime_areEqual(1.5, 1.5000001));
    EXPECT_FALSE(RynTime_areEqual(NAN, NAN));
    EXPECT_TRUE(RynTime_isLessThan(-1, 0));
    EXPECT_FALSE(RynTime_isLessThan(0, 0));
}

/// A list of times, retained for the test and released at its end.
class TimeList {
public:
    // The list is retained on creation and released in the destructor, so it lives exactly as long
    // as the TimeList. The given times are appended in order.
    TimeList(std::initializer_list<double> times) : list_(RynListCreate_RynTime()) {
        RynList_RynTime_retain(list_);
        for (double t : times)
            RynListAppendValue_RynTime(list_, t);
    }
    ~TimeList() { RynList_RynTime_release(list_); }
    RynList_RynTime get() const { return list_; }

private:
    RynList_RynTime list_;
};

// Tolerance times the unit's seconds is the allowed spread. {0, 59, 61} fails with one minute even
// though neighbouring gaps are 59 and 2, so the extremes decide. A NaN fails at any tolerance.
// Empty lists, single times and a null list count as equal.
TEST(TimeComparisons, ListsWithinTolerance) {
    struct Case {
        std::vector<double> times;
        double tolerance;
        RynTimeUnit unit;
        bool equal;
    } cases[] = {
        {{}, 0, RynTimeUnit_Second, true},
        {{5}, 0, RynTimeUnit_Second, true},
        {{5, NAN}, 1e9, RynTimeUnit_Second, false},
        {{0, 59, 60}, 1, RynTimeUnit_Minute, true},
        {{0, 59, 61}, 1, RynTimeUnit_Minute, false},
        {{100, 100 + 86400 * 1.5}, 2, RynTimeUnit_Day, true},
        {{100, 100 + 86400 * 1.5}, 1, RynTimeUnit_Day, false},
        {{-10, 10}, 20, static_cast<RynTimeUnit>(99), true},  // unknown units count 1 second
    };
    for (const Case &c : cases) {
        // With no default constructor, empty braces call the initializer-list constructor with no
        // times.
        TimeList list{};
        for (double t : c.times)
            RynListAppendValue_RynTime(list.get(), t);
        EXPECT_EQ(RynTime_areEqualWithinTolerance(list.get(), c.tolerance, c.unit), c.equal);
    }
    EXPECT_TRUE(RynTime_areEqualWithinTolerance(nullptr, 0, RynTimeUnit_Second));
}

// The date is removed with the sign kept, so a time before 2001 gives a negative clock time rather
// than 23:00.
TEST(TimeComparisons, TimesOfDay) {
    constexpr double day = 86400, hour = 3600;
    EXPECT_EQ(RynTime_removeDate(3 * day + 5 * hour), 5 * hour);
    EXPECT_EQ(RynTime_removeDate(-hour), -hour);  // keeps the sign

    // Clock times compare around midnight: 23:30 and 00:15 are 0.75 hours apart, within one hour,
    // while 00:45 is 1.25 away. 00:06 on a day before 2001 and 23:54 are 0.2 hours apart, within
    // 0.25.
    struct Case {
        std::vector<double> times;
        double tolerance;
        bool equal;
    } cases[] = {
        {{}, 0, true},
        {{2 * day + 10, 5 * day + 10}, 0, true},
        {{23.5 * hour, day + 0.25 * hour}, 1, true},  // across midnight
        {{23.5 * hour, day + 0.75 * hour}, 1, false},
        {{NAN, 0}, 24, false},
        // The same clock times before and after 2001.
        {{-day + 23.5 * hour, 10 * day + 23.5 * hour}, 0, true},
        {{-day + 0.1 * hour, 23.9 * hour}, 0.25, true},
    };
    for (const Case &c : cases) {
        TimeList list{};
        for (double t : c.times)
            RynListAppendValue_RynTime(list.get(), t);
        EXPECT_EQ(RynTime_areTimesOfDayEqualWithinTolerance(list.get(), c.tolerance, RynTimeUnit_Hour), c.equal)
            << c.times.size() << " times, tolerance " << c.tolerance;
    }

    // Clock times are measured from start. With a 22:00 start, 23:00 is one hour in and 01:00
    // three hours in, so 23:00 comes first. Before 2001, 01:30 is 23.5 hours after a 02:00 start,
    // so it is not less than 03:00. 02:30 is half an hour in, ahead of 01:00 at 23 hours.
    struct Order {
        double a, b, start;
        bool less;
    } orders[] = {
        {1 * hour, 2 * hour, 0, true},
        {2 * hour, 1 * hour, 0, false},
        {23 * hour, 1 * hour, 22 * hour, true},  // the day starts at 22:00
        {1 * hour, 23 * hour, 22 * hour, false},
        {5 * day + 1 * hour, 2 * hour, 0, true},
        // Before 2001 (negative times) the clock times still order from the start of the day.
        {-day + 1.5 * hour, 10 * day + 3 * hour, 2 * hour, false},
        {-day + 2.5 * hour, 10 * day + 1 * hour, 2 * hour, true},
    };
    for (const Order &o : orders)
        EXPECT_EQ(RynTime_isTimeOfDayLessThan(o.a, o.b, o.start), o.less) << o.a << " " << o.b << " " << o.start;
}

// time() truncates to whole Unix seconds and 978307200 shifts them to 2001-based seconds, so the
// current time can't be earlier. Five seconds allows for a slow machine. The current time is a
// whole number of microseconds, so multiplying by 1e6 gives an integer.
TEST(TimeCurrent, IsNowToTheMicrosecond) {
    double before = static_cast<double>(time(nullptr)) - 978307200;
    RynTime now = RynTime_getCurrent();
    EXPECT_GE(now, before);
    EXPECT_LT(now, before + 5);
    EXPECT_EQ(std::round(now * 1e6), now * 1e6);
}

// The title is read from the module's JSON details, as for the other types.
TEST(TimeModule, DescribesItself) {
    json_object *details = json_tokener_parse(RynTime__moduleDetails);
    ASSERT_NE(details, nullptr);
    json_object *title = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(details, "title", &title));
    EXPECT_STREQ(json_object_get_string(title), "Date-Time");
    json_object_put(details);
}

}  // namespace
