// Rounding times to every unit by every method, around boundaries, in several time zones.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "RynTime.h"
#include "RynTimeTestSupport.h"

using ryn::test::ScopedTimeZone;

namespace {

// Moment holds local calendar components. time() converts them with RynTime_make in whatever zone
// is current, so both ends of each rounding row are re-read in every zone the suite runs under.
struct Moment {
    int64_t year, month, day, hour, minute;
    double second;
    RynTime time() const { return RynTime_make(year, month, day, hour, minute, second); }
};

// Prints a Moment in failure messages, so that a failing row can be found in the table.
std::ostream &operator<<(std::ostream &os, const Moment &m) {
    return os << m.year << "-" << m.month << "-" << m.day << " " << m.hour << ":" << m.minute << ":" << m.second;
}

// One row of the table: a starting moment, the unit, the method, and the moment rounding must
// produce. The method is an int because the out-of-range cases below pass values outside the three
// methods.
struct Rounding {
    Moment from;
    RynTimeUnit unit;
    int method;
    Moment to;
};

// Short names so the table rows fit on one line.
constexpr int nearest = RynTime_RoundNearest, down = RynTime_RoundDown, up = RynTime_RoundUp;

// Local calendar times; 2020-05-20 is a Wednesday.
const Rounding roundings[] = {
    {{2020, 5, 20, 13, 45, 10}, RynTimeUnit_Day, nearest, {2020, 5, 21, 0, 0, 0}},
    {{2020, 5, 20, 13, 45, 10}, RynTimeUnit_Day, down, {2020, 5, 20, 0, 0, 0}},
    {{2020, 5, 20, 13, 45, 10}, RynTimeUnit_Day, up, {2020, 5, 21, 0, 0, 0}},
    {{2020, 5, 20, 12, 59, 0}, RynTimeUnit_Day, nearest, {2020, 5, 20, 0, 0, 0}},  // whole hours decide
    {{2020, 5, 31, 23, 0, 0}, RynTimeUnit_Day, up, {2020, 6, 1, 0, 0, 0}},
    {{2020, 5, 20, 13, 45, 10}, RynTimeUnit_Hour, nearest, {2020, 5, 20, 14, 0, 0}},
    {{2020, 5, 20, 13, 30, 59}, RynTimeUnit_Hour, nearest, {2020, 5, 20, 13, 0, 0}},
    {{2020, 5, 20, 13, 0, 0}, RynTimeUnit_Hour, up, {2020, 5, 20, 13, 0, 0}},
    {{2020, 5, 20, 13, 0, 0.5}, RynTimeUnit_Hour, up, {2020, 5, 20, 14, 0, 0}},
    {{2020, 12, 31, 23, 10, 0}, RynTimeUnit_Hour, up, {2021, 1, 1, 0, 0, 0}},
    {{2020, 5, 20, 13, 45, 10}, RynTimeUnit_QuarterHour, nearest, {2020, 5, 20, 13, 45, 0}},
    {{2020, 5, 20, 13, 45, 10}, RynTimeUnit_QuarterHour, up, {2020, 5, 20, 14, 0, 0}},
    {{2020, 5, 20, 13, 52, 0}, RynTimeUnit_QuarterHour, nearest, {2020, 5, 20, 13, 45, 0}},
    {{2020, 5, 20, 13, 53, 0}, RynTimeUnit_QuarterHour, nearest, {2020, 5, 20, 14, 0, 0}},
    {{2020, 5, 20, 13, 59, 59}, RynTimeUnit_QuarterHour, down, {2020, 5, 20, 13, 45, 0}},
    {{2020, 5, 20, 13, 45, 10}, RynTimeUnit_HalfHour, nearest, {2020, 5, 20, 13, 30, 0}},
    {{2020, 5, 20, 13, 46, 0}, RynTimeUnit_HalfHour, nearest, {2020, 5, 20, 14, 0, 0}},
    {{2020, 5, 20, 13, 30, 0}, RynTimeUnit_HalfHour, up, {2020, 5, 20, 13, 30, 0}},
    {{2020, 5, 20, 13, 30, 1}, RynTimeUnit_HalfHour, up, {2020, 5, 20, 14, 0, 0}},
    {{2020, 5, 20, 13, 45, 30}, RynTimeUnit_Minute, nearest, {2020, 5, 20, 13, 45, 0}},
    {{2020, 5, 20, 13, 45, 30.5}, RynTimeUnit_Minute, nearest, {2020, 5, 20, 13, 46, 0}},
    {{2020, 5, 20, 13, 45, 0}, RynTimeUnit_Minute, up, {2020, 5, 20, 13, 45, 0}},
    {{2020, 5, 20, 13, 45, 0.25}, RynTimeUnit_Minute, up, {2020, 5, 20, 13, 46, 0}},
    {{2020, 5, 20, 13, 45, 59.75}, RynTimeUnit_Minute, down, {2020, 5, 20, 13, 45, 0}},
    // Weeks from Sunday: Wednesday goes back, Thursday forward.
    {{2020, 5, 20, 13, 0, 0}, RynTimeUnit_WeekSunday, nearest, {2020, 5, 17, 0, 0, 0}},
    {{2020, 5, 21, 1, 0, 0}, RynTimeUnit_WeekSunday, nearest, {2020, 5, 24, 0, 0, 0}},
    {{2020, 5, 20, 13, 0, 0}, RynTimeUnit_WeekSunday, down, {2020, 5, 17, 0, 0, 0}},
    {{2020, 5, 17, 0, 0, 0}, RynTimeUnit_WeekSunday, up, {2020, 5, 17, 0, 0, 0}},
    {{2020, 5, 17, 0, 0, 1}, RynTimeUnit_WeekSunday, up, {2020, 5, 24, 0, 0, 0}},
    {{2020, 5, 30, 8, 0, 0}, RynTimeUnit_WeekSunday, up, {2020, 5, 31, 0, 0, 0}},
    // Weeks from Monday: Friday goes forward; Sunday is the week's last day.
    {{2020, 5, 20, 13, 0, 0}, RynTimeUnit_WeekMonday, nearest, {2020, 5, 18, 0, 0, 0}},
    {{2020, 5, 22, 0, 0, 0}, RynTimeUnit_WeekMonday, nearest, {2020, 5, 25, 0, 0, 0}},
    {{2020, 5, 24, 23, 0, 0}, RynTimeUnit_WeekMonday, down, {2020, 5, 18, 0, 0, 0}},
    {{2020, 5, 18, 0, 0, 0}, RynTimeUnit_WeekMonday, up, {2020, 5, 18, 0, 0, 0}},
    {{2020, 5, 18, 0, 0, 1}, RynTimeUnit_WeekMonday, up, {2020, 5, 25, 0, 0, 0}},
    {{2020, 5, 2, 0, 0, 0}, RynTimeUnit_WeekMonday, down, {2020, 4, 27, 0, 0, 0}},
    // Months, quarters, years: whole components decide "nearest"; "up" leaves a boundary where it is.
    {{2020, 5, 16, 0, 0, 0}, RynTimeUnit_Month, nearest, {2020, 6, 1, 0, 0, 0}},
    {{2020, 5, 15, 23, 59, 0}, RynTimeUnit_Month, nearest, {2020, 5, 1, 0, 0, 0}},
    {{2020, 12, 2, 0, 0, 0}, RynTimeUnit_Month, up, {2021, 1, 1, 0, 0, 0}},
    {{2020, 5, 20, 0, 0, 0}, RynTimeUnit_Quarter, down, {2020, 4, 1, 0, 0, 0}},
    {{2020, 5, 20, 0, 0, 0}, RynTimeUnit_Quarter, nearest, {2020, 4, 1, 0, 0, 0}},
    {{2020, 6, 1, 0, 0, 0}, RynTimeUnit_Quarter, nearest, {2020, 7, 1, 0, 0, 0}},
    {{2020, 4, 1, 0, 0, 0}, RynTimeUnit_Quarter, up, {2020, 4, 1, 0, 0, 0}},
    {{2020, 4, 1, 0, 0, 1}, RynTimeUnit_Quarter, up, {2020, 7, 1, 0, 0, 0}},
    {{2020, 11, 15, 0, 0, 0}, RynTimeUnit_Quarter, up, {2021, 1, 1, 0, 0, 0}},
    {{2020, 7, 1, 0, 0, 0}, RynTimeUnit_Year, nearest, {2021, 1, 1, 0, 0, 0}},
    {{2020, 6, 30, 23, 0, 0}, RynTimeUnit_Year, nearest, {2020, 1, 1, 0, 0, 0}},
    {{2020, 1, 1, 0, 0, 0.5}, RynTimeUnit_Year, up, {2021, 1, 1, 0, 0, 0}},
    {{2020, 1, 1, 0, 0, 0}, RynTimeUnit_Year, up, {2020, 1, 1, 0, 0, 0}},
    {{2020, 1, 1, 0, 0, 0}, RynTimeUnit_Month, up, {2020, 1, 1, 0, 0, 0}},
    {{2020, 1, 1, 0, 0, 0}, RynTimeUnit_Quarter, up, {2020, 1, 1, 0, 0, 0}},
    {{2020, 1, 1, 0, 0, 0}, RynTimeUnit_Day, up, {2020, 1, 1, 0, 0, 0}},
    {{2025, 3, 1, 0, 0, 0}, RynTimeUnit_Decade, nearest, {2020, 1, 1, 0, 0, 0}},
    {{2026, 1, 1, 0, 0, 0}, RynTimeUnit_Decade, nearest, {2030, 1, 1, 0, 0, 0}},
    {{2029, 12, 31, 0, 0, 0}, RynTimeUnit_Decade, down, {2020, 1, 1, 0, 0, 0}},
    {{2020, 1, 1, 0, 0, 0}, RynTimeUnit_Decade, up, {2020, 1, 1, 0, 0, 0}},
    {{2020, 1, 1, 0, 1, 0}, RynTimeUnit_Decade, up, {2030, 1, 1, 0, 0, 0}},
    {{2050, 6, 1, 0, 0, 0}, RynTimeUnit_Century, nearest, {2000, 1, 1, 0, 0, 0}},
    {{2051, 1, 1, 0, 0, 0}, RynTimeUnit_Century, nearest, {2100, 1, 1, 0, 0, 0}},
    {{2501, 1, 1, 0, 0, 0}, RynTimeUnit_Millennium, nearest, {3000, 1, 1, 0, 0, 0}},
    {{2999, 12, 31, 0, 0, 0}, RynTimeUnit_Millennium, down, {2000, 1, 1, 0, 0, 0}},
    {{2000, 1, 1, 0, 0, 0}, RynTimeUnit_Millennium, up, {2000, 1, 1, 0, 0, 0}},
    // Across the change to daylight saving time (in the zones that have it on that day).
    {{2020, 3, 8, 12, 0, 0}, RynTimeUnit_Day, down, {2020, 3, 8, 0, 0, 0}},
    {{2020, 3, 29, 3, 30, 0}, RynTimeUnit_Hour, down, {2020, 3, 29, 3, 0, 0}},
};

// Parameterised by a POSIX zone rule string, so every table row runs once per zone.
class TimeRound : public ::testing::TestWithParam<const char *> {};

// The zone stays set for the whole loop, so each comparison is between local times. In the rows,
// "nearest" rounds up only when the whole count of the next smaller component is past half. Day
// rounding keeps 12:59 but moves 13:45 forward; the hour keeps 13:30:59; the month keeps the 15th
// but moves the 16th forward; the decade keeps 2025 but moves 2026 forward. "Up" leaves an exact
// boundary in place.
TEST_P(TimeRound, EveryUnitAndMethod) {
    ScopedTimeZone zone(GetParam());
    // Across the change to daylight saving time, New York noon on 2020-03-08 is only 11 elapsed
    // hours after local midnight, and Berlin's 03:30 on 2020-03-29 follows a skipped hour. The
    // expected results are still local midnight and local 03:00.
    for (const Rounding &r : roundings)
        EXPECT_EQ(RynTime_round(r.from.time(), r.unit, r.method), r.to.time())
            << r.from << " unit " << r.unit << " method " << r.method << " should give " << r.to;
}

// Test names use the index because gtest allows only letters, digits and underscores, and the rule
// strings contain commas and dots. Index 0 is UTC, 1 is New York and 2 is Berlin.
INSTANTIATE_TEST_SUITE_P(Zones, TimeRound,
                         ::testing::Values(ryn::test::utcZone, ryn::test::newYorkZone, ryn::test::berlinZone),
                         [](const auto &info) { return std::to_string(info.index); });

TEST(TimeRoundSeconds, RoundTheValueItself) {
    struct Case {
        RynTime time;
        int method;
        RynTime expected;
    } cases[] = {
        {10.5, nearest, 11}, {-10.5, nearest, -11}, {10.4, nearest, 10}, {10.5, down, 10},        {-10.5, down, -11},
        {10.2, up, 11},      {-10.5, up, -10},      {7, up, 7},          {1e300, nearest, 1e300},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RynTime_round(c.time, RynTimeUnit_Second, c.method), c.expected) << c.time;
}

// Unit 14 is one past the last enumerator and -1 one before the first; methods 3 and -1 lie
// outside the three. Each returns the time untouched, and NaN stays NaN for both calendar and
// second units.
TEST(TimeRoundSeconds, OtherUnitsMethodsAndTimesAreLeftAlone) {
    ScopedTimeZone zone(ryn::test::utcZone);
    EXPECT_EQ(RynTime_round(1234.5, static_cast<RynTimeUnit>(14), nearest), 1234.5);
    EXPECT_EQ(RynTime_round(1234.5, static_cast<RynTimeUnit>(-1), nearest), 1234.5);
    EXPECT_EQ(RynTime_round(1234.5, RynTimeUnit_Day, 3), 1234.5);
    EXPECT_EQ(RynTime_round(1234.5, RynTimeUnit_Day, -1), 1234.5);
    EXPECT_TRUE(std::isnan(RynTime_round(NAN, RynTimeUnit_Day, nearest)));
    EXPECT_TRUE(std::isnan(RynTime_round(NAN, RynTimeUnit_Second, nearest)));
}

}  // namespace
