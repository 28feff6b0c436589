// The time unit enumeration: keys, titles, seconds, order and its list.
#include <gtest/gtest.h>

#include <string>

#include "RynList_RynTimeUnit.h"
#include "RynTextTestSupport.h"
#include "RynTimeUnit.h"

using ryn::test::takeText;

namespace {

// Seconds are fixed lengths: a year is 365 days (31536000), a month 30 days and a quarter 121 days
// (10454400). Decade, century and millennium are 10, 100 and 1000 such years. Values 14 and -3
// borrow the millennium's key and title but count one second.
TEST(TimeUnit, KeysTitlesAndSeconds) {
    struct Case {
        RynTimeUnit unit;
        const char *key;
        const char *title;
        int64_t seconds;
    } cases[] = {
        {RynTimeUnit_Millennium, "millennium", "Millennium", 31536000000},
        {RynTimeUnit_Century, "century", "Century", 3153600000},
        {RynTimeUnit_Decade, "decade", "Decade", 315360000},
        {RynTimeUnit_Year, "year", "Year", 31536000},
        {RynTimeUnit_Quarter, "quarter", "Quarter", 10454400},
        {RynTimeUnit_Month, "month", "Month", 2592000},
        {RynTimeUnit_WeekSunday, "week-sunday", "Week (Sunday\xE2\x80\x93Saturday)", 604800},
        {RynTimeUnit_WeekMonday, "week-monday", "Week (Monday\xE2\x80\x93Sunday)", 604800},
        {RynTimeUnit_Day, "day", "Day", 86400},
        {RynTimeUnit_Hour, "hour", "Hour", 3600},
        {RynTimeUnit_HalfHour, "half-hour", "Half Hour", 1800},
        {RynTimeUnit_QuarterHour, "quarter-hour", "Quarter Hour", 900},
        {RynTimeUnit_Minute, "minute", "Minute", 60},
        {RynTimeUnit_Second, "second", "Second", 1},
        // Outside the enumeration: the millennium's key and title, one second.
        {static_cast<RynTimeUnit>(14), "millennium", "Millennium", 1},
        {static_cast<RynTimeUnit>(-3), "millennium", "Millennium", 1},
    };
    // getString gives the key as a JSON string, quotes included.
    for (const Case &c : cases) {
        std::string string = takeText(RynTimeUnit_getString(c.unit));
        EXPECT_EQ(string, std::string("\"") + c.key + "\"") << c.unit;
        EXPECT_EQ(takeText(RynTimeUnit_getSummary(c.unit)), c.title) << c.unit;
        EXPECT_EQ(RynTimeUnit_getSeconds(c.unit), c.seconds) << c.unit;
        // Only enumerators 0 to 13 round-trip, because the out-of-range values print as
        // "millennium" and read back as the millennium.
        if (c.unit >= 0 && c.unit <= 13) {
            EXPECT_EQ(RynTimeUnit_makeFromString(string.c_str()), c.unit);
        }
    }
}

// The inputs are an unknown key, a key with the wrong case, a number, null, empty input, broken
// JSON and a null pointer. Each falls back to the millennium rather than failing.
TEST(TimeUnit, UnknownKeysAndKindsGiveTheMillennium) {
    const char *inputs[] = {"\"fortnight\"", "\"Second\"", "13", "null", "", "[", nullptr};
    for (const char *input : inputs)
        EXPECT_EQ(RynTimeUnit_makeFromString(input), RynTimeUnit_Millennium) << (input ? input : "null");
}

// Order follows length, shorter first, and is strict: a unit is not less than itself.
TEST(TimeUnit, ShorterUnitsOrderFirst) {
    EXPECT_TRUE(RynTimeUnit_isLessThan(RynTimeUnit_Second, RynTimeUnit_Minute));
    EXPECT_FALSE(RynTimeUnit_isLessThan(RynTimeUnit_Minute, RynTimeUnit_Second));
    EXPECT_FALSE(RynTimeUnit_isLessThan(RynTimeUnit_Day, RynTimeUnit_Day));
    EXPECT_TRUE(RynTimeUnit_areEqual(RynTimeUnit_Day, RynTimeUnit_Day));
    EXPECT_FALSE(RynTimeUnit_areEqual(RynTimeUnit_Day, RynTimeUnit_Hour));
}

// The list's indices start at 1 and hold all 14 values in enumeration order. It is retained here
// and released at the end, and the heap count must return to where it started.
TEST(TimeUnit, AllowedValuesAndTheirList) {
    unsigned long before = RynHeap_countRegistered();
    RynList_RynTimeUnit units = RynTimeUnit_getAllowedValues();
    RynList_RynTimeUnit_retain(units);
    ASSERT_EQ(RynListGetCount_RynTimeUnit(units), 14u);
    for (uint64_t i = 1; i <= 14; ++i)
        EXPECT_EQ(RynListGetValue_RynTimeUnit(units, i), static_cast<RynTimeUnit>(i - 1));

    // Sorting puts the shorter units first.
    RynListSort_RynTimeUnit(units);
    EXPECT_EQ(RynListGetValue_RynTimeUnit(units, 1), RynTimeUnit_Second);
    EXPECT_EQ(RynListGetValue_RynTimeUnit(units, 14), RynTimeUnit_Millennium);

    // "fortnight" parses to the millennium like any unknown key, so it writes back as
    // "millennium".
    RynList_RynTimeUnit back = RynList_RynTimeUnit_makeFromString("[\"day\",\"fortnight\",\"second\"]");
    RynList_RynTimeUnit_retain(back);
    EXPECT_EQ(takeText(RynList_RynTimeUnit_getString(back)), "[\"day\",\"millennium\",\"second\"]");
    RynList_RynTimeUnit_release(back);
    RynList_RynTimeUnit_release(units);
    EXPECT_EQ(RynHeap_countRegistered(), before);
}

TEST(TimeUnitModule, DescribesItself) {
    json_object *details = json_tokener_parse(RynTimeUnit__moduleDetails);
    ASSERT_NE(details, nullptr);
    json_object *title = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(details, "title", &title));
    EXPECT_STREQ(json_object_get_string(title), "Time Unit");
    json_object_put(details);
}

}  // namespace
