/**
 * RynTimeUnit: the calendar units, from millennium down to second, that times are rounded to and compared
 * within. A plain enumeration; retain and release do nothing.
 */
#pragma once

#include <json-c/json.h>
#include <stdbool.h>
#include <stdint.h>

#include "RynList.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    RynTimeUnit_Millennium = 0,
    RynTimeUnit_Century = 1,
    RynTimeUnit_Decade = 2,
    RynTimeUnit_Year = 3,
    RynTimeUnit_Quarter = 4,
    RynTimeUnit_Month = 5,
    RynTimeUnit_WeekSunday = 6,
    RynTimeUnit_WeekMonday = 7,
    RynTimeUnit_Day = 8,
    RynTimeUnit_Hour = 9,
    RynTimeUnit_HalfHour = 10,
    RynTimeUnit_QuarterHour = 11,
    RynTimeUnit_Minute = 12,
    RynTimeUnit_Second = 13,
    // Keep the type 4 bytes wide and every int a valid value of it: values arrive from outside unchecked.
    RynTimeUnit__lowest = -0x7fffffff - 1,
    RynTimeUnit__highest = 0x7fffffff,
} RynTimeUnit;

RYN_LIST_HANDLE(RynTimeUnit)

extern const char *const RynTimeUnit__moduleDetails;

/// The unit whose key the JSON string is; anything else gives the millennium.
RynTimeUnit RynTimeUnit_makeFromJson(struct json_object *js);
/// Returns a new JSON string that the caller puts; values outside the enumeration give "millennium".
struct json_object *RynTimeUnit_getJson(RynTimeUnit value);
/// Returns the unit's title as a new block that the caller frees.
char *RynTimeUnit_getSummary(RynTimeUnit value);
RynTimeUnit RynTimeUnit_makeFromString(const char *str);
/// Returns a new block that the caller frees.
char *RynTimeUnit_getString(RynTimeUnit value);
/// Returns a new list of every unit in order (count 0: the caller retains it).
RynList_RynTimeUnit RynTimeUnit_getAllowedValues(void);
/// The unit's nominal length in seconds (a year of 365 days, a quarter of 121, a month of 30); 1 for others.
int64_t RynTimeUnit_getSeconds(RynTimeUnit value);
bool RynTimeUnit_areEqual(RynTimeUnit value1, RynTimeUnit value2);
/// True when `value1` is the shorter unit (the larger number).
bool RynTimeUnit_isLessThan(RynTimeUnit value1, RynTimeUnit value2);
void RynTimeUnit_retain(RynTimeUnit value);
void RynTimeUnit_release(RynTimeUnit value);

#ifdef __cplusplus
}
#endif
