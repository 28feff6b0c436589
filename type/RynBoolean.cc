/*
 * Reads and writes RynBoolean, a 64-bit 0-or-1 value, as JSON, text and summaries. Text goes
 * through JSON both ways: makeFromString passes the parsed text to makeFromJson, and getString
 * serializes getJson's value. The allowed values come as a new list, and retain and release do
 * nothing because the value owns no memory.
 */
#include "RynBoolean.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "RynList_RynBoolean.h"
#include "RynTypeModule.h"

const char *const RynBoolean__moduleDetails =
    "{ \"title\" : \"Boolean\", \"description\" : \"A boolean (true/false) value.\", "
    "\"keywords\" : [ \"true\", \"false\" ], \"version\" : \"1.0.0\", \"dependencies\" : [ \"RynList_RynBoolean\" ] }";

RynBoolean RynBoolean_makeFromJson(json_object *json) {
    if (json_object_is_type(json, json_type_string)) {
        // The cast to unsigned char keeps tolower defined for bytes above 127. "No" reads as false
        // and "yes" as true. An empty string's first byte is the terminator, so it falls through
        // to json-c, which reads an empty string as false.
        int first = tolower(static_cast<unsigned char>(json_object_get_string(json)[0]));
        if (first == 'f' || first == 'n') return 0;
    }
    return json_object_get_boolean(json) ? 1 : 0;
}

json_object *RynBoolean_getJson(RynBoolean value) {
    return json_object_new_boolean(value != 0);
}

char *RynBoolean_getSummary(RynBoolean value) {
    return strdup(value ? "True" : "False");
}

RynBoolean RynBoolean_makeFromString(const char *text) {
    return ryn::typemodule::makeFromString(text, RynBoolean_makeFromJson);
}

char *RynBoolean_getString(RynBoolean value) {
    return ryn::typemodule::takeJsonString(RynBoolean_getJson(value));
}

RynList_RynBoolean RynBoolean_getAllowedValues(void) {
    RynList_RynBoolean values = RynListCreate_RynBoolean();
    // False is appended first, then true, so index 0 holds 0 and index 1 holds 1.
    RynListAppendValue_RynBoolean(values, 0);
    RynListAppendValue_RynBoolean(values, 1);
    return values;
}

void RynBoolean_retain(RynBoolean) {}

void RynBoolean_release(RynBoolean) {}
