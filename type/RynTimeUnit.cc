/*
 * Maps each time-unit enumerator to a row of a fixed table by its numeric value, so the enumerator
 * order (millennium at 0 down to second at 13) must match the table's row order. JSON and text
 * conversion use the key column, summaries use the title column, and lengths use the seconds
 * column. Text parsing goes through JSON reading, and text output wraps the JSON string, so a
 * written value reads back as the same unit. Values outside 0–13 read as the millennium for JSON
 * and summaries, but as 1 second for length.
 */
#include "RynTimeUnit.h"

#include <cstdlib>
#include <cstring>

#include "RynList_RynTimeUnit.h"

extern "C" const char *const RynTimeUnit__moduleDetails =
    "{ \"title\" : \"Time Unit\", \"description\" : \"A delineation of time.\", \"keywords\" : [ ], "
    "\"version\" : \"1.0.0\", \"dependencies\" : [ \"RynList_RynTimeUnit\" ] }";

namespace {

struct UnitDescription {
    const char *key;
    const char *title;
    int64_t seconds;
};

// Must equal both the number of rows below and the number of enumerators before the sentinels;
// isUnit, the key search and getAllowedValues all bound their loops by it.
constexpr int unitCount = 14;
constexpr UnitDescription units[unitCount] = {
    {"millennium", "Millennium", 31536000000},
    {"century", "Century", 3153600000},
    {"decade", "Decade", 315360000},
    {"year", "Year", 31536000},
    {"quarter", "Quarter", 10454400},
    {"month", "Month", 2592000},
    {"week-sunday", "Week (Sunday\u2013Saturday)", 604800},
    {"week-monday", "Week (Monday\u2013Sunday)", 604800},
    {"day", "Day", 86400},
    {"hour", "Hour", 3600},
    {"half-hour", "Half Hour", 1800},
    {"quarter-hour", "Quarter Hour", 900},
    {"minute", "Minute", 60},
    {"second", "Second", 1},
};

bool isUnit(RynTimeUnit value) {
    return value >= 0 && value < unitCount;
}

/// The description of `value`, or of the millennium for values outside the enumeration.
const UnitDescription &describe(RynTimeUnit value) {
    return units[isUnit(value) ? value : 0];
}

}  // namespace

RynTimeUnit RynTimeUnit_makeFromJson(struct json_object *js) {
    if (js && json_object_is_type(js, json_type_string)) {
        const char *key = json_object_get_string(js);
        // Linear search by exact, case-sensitive key: "Day" or " day" match nothing and fall
        // through to the millennium, while "week-monday" gives index 7.
        for (int i = 0; i < unitCount; ++i)
            if (strcmp(key, units[i].key) == 0) return static_cast<RynTimeUnit>(i);
    }
    return RynTimeUnit_Millennium;
}

struct json_object *RynTimeUnit_getJson(RynTimeUnit value) {
    return json_object_new_string(describe(value).key);
}

char *RynTimeUnit_getSummary(RynTimeUnit value) {
    return strdup(describe(value).title);
}

RynTimeUnit RynTimeUnit_makeFromString(const char *str) {
    // A null text, or text that isn't valid JSON, leaves js null, which the reader turns into the
    // millennium; the key must therefore arrive quoted as a JSON string.
    struct json_object *js = str ? json_tokener_parse(str) : nullptr;
    RynTimeUnit value = RynTimeUnit_makeFromJson(js);
    json_object_put(js);
    return value;
}

char *RynTimeUnit_getString(RynTimeUnit value) {
    struct json_object *js = RynTimeUnit_getJson(value);
    // Plain output of a JSON string keeps its quotes, so the day unit gives "day" with the quotes
    // included, the form makeFromString expects.
    char *text = strdup(json_object_to_json_string_ext(js, JSON_C_TO_STRING_PLAIN));
    json_object_put(js);
    return text;
}

RynList_RynTimeUnit RynTimeUnit_getAllowedValues(void) {
    RynList_RynTimeUnit values = RynListCreate_RynTimeUnit();
    for (int i = 0; i < unitCount; ++i)
        RynListAppendValue_RynTimeUnit(values, static_cast<RynTimeUnit>(i));
    return values;
}

int64_t RynTimeUnit_getSeconds(RynTimeUnit value) {
    return isUnit(value) ? units[value].seconds : 1;
}

bool RynTimeUnit_areEqual(RynTimeUnit value1, RynTimeUnit value2) {
    return value1 == value2;
}

bool RynTimeUnit_isLessThan(RynTimeUnit value1, RynTimeUnit value2) {
    return value1 > value2;
}

void RynTimeUnit_retain(RynTimeUnit) {}
void RynTimeUnit_release(RynTimeUnit) {}
