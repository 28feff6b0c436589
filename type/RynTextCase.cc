/*
 * Converts the four text-case styles to and from JSON strings, display text and a list of allowed
 * values. The JSON names "lower", "upper" and "word" map to the first three styles. Everything
 * else, including out-of-range enumeration values, falls to sentence case in both directions, so a
 * round trip through RynTextCase_getString and RynTextCase_makeFromString always yields one of the
 * four. The string forms go through json-c: they parse or print a JSON string object and put it
 * afterwards.
 */
#include "RynTextCase.h"

#include "RynList_RynTextCase.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern "C" const char *const RynTextCase__moduleDetails =
    "{ \"title\" : \"Text Case\", \"description\" : \"Describes text casing styles.\", \"keywords\" : [ ], "
    "\"version\" : \"1.0.0\", \"dependencies\" : [ \"RynList_RynTextCase\" ] }";

RynTextCase RynTextCase_makeFromJson(struct json_object *js) {
    if (js && json_object_is_type(js, json_type_string)) {
        const char *key = json_object_get_string(js);
        // strcmp is case-sensitive, so "Lower" falls through to sentence case.
        if (strcmp(key, "lower") == 0) return RynTextCase_LowercaseAll;
        if (strcmp(key, "upper") == 0) return RynTextCase_UppercaseAll;
        if (strcmp(key, "word") == 0) return RynTextCase_UppercaseFirstLetterWord;
    }
    return RynTextCase_UppercaseFirstLetterSentence;
}

struct json_object *RynTextCase_getJson(RynTextCase value) {
    switch (value) {
        case RynTextCase_LowercaseAll:
            return json_object_new_string("lower");
        case RynTextCase_UppercaseAll:
            return json_object_new_string("upper");
        case RynTextCase_UppercaseFirstLetterWord:
            return json_object_new_string("word");
        // Any int outside the first three values is written as "sentence", not just
        // RynTextCase_UppercaseFirstLetterSentence.
        default:
            return json_object_new_string("sentence");
    }
}

char *RynTextCase_getSummary(RynTextCase value) {
    switch (value) {
        case RynTextCase_LowercaseAll:
            return strdup("Lowercase all");
        case RynTextCase_UppercaseAll:
            return strdup("Uppercase all");
        case RynTextCase_UppercaseFirstLetterWord:
            return strdup("Uppercase first letter of each word");
        default:
            return strdup("Uppercase first letter of each sentence");
    }
}

RynList_RynTextCase RynTextCase_getAllowedValues(void) {
    RynList_RynTextCase values = RynListCreate_RynTextCase();
    // The list follows the enumeration's order, 0 to 3, matching the header's promise of the four
    // cases in order.
    for (RynTextCase value : {RynTextCase_LowercaseAll, RynTextCase_UppercaseAll, RynTextCase_UppercaseFirstLetterWord,
                              RynTextCase_UppercaseFirstLetterSentence})
        RynListAppendValue_RynTextCase(values, value);
    return values;
}

RynTextCase RynTextCase_makeFromString(const char *str) {
    // Null or unparsable input leaves js null, which RynTextCase_makeFromJson reads as sentence
    // case.
    struct json_object *js = str ? json_tokener_parse(str) : nullptr;
    RynTextCase value = RynTextCase_makeFromJson(js);
    json_object_put(js);
    return value;
}

char *RynTextCase_getString(RynTextCase value) {
    struct json_object *js = RynTextCase_getJson(value);
    // The printed text belongs to the JSON object, so it is copied before the put.
    char *text = strdup(json_object_to_json_string_ext(js, JSON_C_TO_STRING_PLAIN));
    json_object_put(js);
    return text;
}

// Nothing is counted: the values are plain integers with no storage behind them.
void RynTextCase_retain(RynTextCase) {}
void RynTextCase_release(RynTextCase) {}
